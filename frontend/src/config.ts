// The build profile's outside addresses, fixed at build time.
export const hosts: MorvaneHosts = __MORVANE_HOSTS__;
