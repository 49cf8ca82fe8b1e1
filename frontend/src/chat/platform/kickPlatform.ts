// Every address of the streaming platform that the page itself uses, built
// from the build profile's hosts. Nothing else in the page spells a platform
// host or path.
import { hosts } from '../../config';

const enc = encodeURIComponent;

function origin(base: string): string {
  return base.replace(/\/+$/, '');
}

/** The platform site's origin, e.g. https://kick.com. */
export const siteOrigin = origin(hosts.site);

/** Channel record of the site's API (the page's own fallback lookup). */
export function channelApiUrl(slug: string): string {
  return `${siteOrigin}/api/v2/channels/${enc(slug)}`;
}

/** Chat history of a channel on the web-API host. */
export function chatHistoryUrl(channelId: number | string): string {
  return `${origin(hosts.webApi)}/api/v1/chat/${enc(String(channelId))}/history`;
}

/** Full-size emote image on the media host. */
export function emoteImageUrl(emoteId: number | string): string {
  return `${origin(hosts.media)}/emotes/${enc(String(emoteId))}/fullsize`;
}

/** A channel's (or a user's profile) page on the site. */
export function channelPageUrl(slug: string): string {
  return `${siteOrigin}/${enc(slug)}`;
}

/** Embedded player of a channel. */
export function playerUrl(slug: string): string {
  return `${origin(hosts.player)}/${enc(slug)}?muted=true&autoplay=true`;
}

/** Video page of a recording, opened at a second offset. */
export function videoPageUrl(slug: string, videoId: string | number, seconds: number | string): string {
  return `${siteOrigin}/${enc(slug)}/videos/${enc(String(videoId))}?t=${enc(String(seconds))}`;
}

/** The site's host as it appears in pasted channel addresses (no scheme). */
export const siteHost = siteOrigin.replace(/^[a-z][a-z0-9+.-]*:\/\//i, '').toLowerCase();

/** Built-in realtime key, used when the credential command fails and nothing is cached. */
export const defaultRealtimeKey: { app_key: string; cluster: string } = Object.freeze({
  app_key: hosts.realtimeKey,
  cluster: hosts.realtimeCluster,
});

export interface RealtimeEndpoint {
  wsHost: string;
  wsPort: number;
  wssPort: number;
  forceTLS: boolean;
}

/** WebSocket endpoint of the realtime service for a cluster (TLS always). */
export function realtimeEndpoint(cluster: string): RealtimeEndpoint {
  const port = Number(hosts.realtimePort) || 443;
  return {
    wsHost: hosts.realtimeHost.split('{cluster}').join(cluster),
    wsPort: port,
    wssPort: port,
    forceTLS: true,
  };
}
