interface MorvaneHosts {
  profile: string;
  site: string;
  webApi: string;
  media: string;
  player: string;
  realtimeHost: string;
  realtimePort: string;
  realtimeKey: string;
  realtimeCluster: string;
  serviceOrigin: string;
  customAiDefault: string;
  fontCssHost: string;
  ollamaDownloadPage: string;
}
declare const __MORVANE_HOSTS__: MorvaneHosts;
