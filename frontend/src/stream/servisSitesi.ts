// The account service's site as the page shows it: the origin that overlay
// links start with and the host name named in the cards' notes. Both come
// from the same build setting as the back end's service origin.
import { hosts } from '../config';

export const servisKokeni = hosts.serviceOrigin.replace(/\/+$/, '');
export const servisSitesi = new URL(servisKokeni).hostname;
