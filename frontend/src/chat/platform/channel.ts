// The platform's channel record as the page reads it, and the lookup that
// asks the back end first and the platform directly when the back end fails.
import { commands } from '../../shell/commands';
import { errorText } from '../../shell/text';
import { channelApiUrl } from './kickPlatform';

/** One subscriber badge image of a channel, valid from `months` on. */
export interface SubscriberBadge {
  months?: number;
  badge_image?: { src?: string; srcset?: string } | null;
}

/**
 * The platform's channel record exactly as sent; only the members below are
 * read and any of them may be missing. The manual chat-room mode builds a
 * stub with just `chatroom` and `user.username` (no channel `id`).
 */
export interface ChannelInfo {
  id?: number;
  chatroom?: { id?: number; subscribers_mode?: boolean; [k: string]: unknown } | null;
  subscriber_badges?: SubscriberBadge[] | null;
  user?: {
    username?: string;
    profile_pic?: string | null;
    bio?: string | null;
    is_banned?: boolean;
    [k: string]: unknown;
  } | null;
  livestream?: { is_live?: boolean; viewer_count?: number; [k: string]: unknown } | null;
  followers_count?: number;
  is_affiliate?: boolean;
  [k: string]: unknown;
}

/** A lookup failure; reads as its bare text both as `message` and as a string. */
export class ChannelLookupError extends Error {
  override toString(): string {
    return this.message;
  }
}


async function fetchFromPage(slug: string): Promise<ChannelInfo> {
  const res = await fetch(channelApiUrl(slug), { headers: { Accept: 'application/json' } });
  if (res.status === 404) throw new ChannelLookupError('Kanal bulunamadı (404)');
  if (!res.ok) throw new ChannelLookupError(`Kick erişimi engelledi (${res.status})`);
  return (await res.json()) as ChannelInfo;
}

/**
 * Looks a channel up by name. A back-end failure other than "(404)" is retried
 * once from the page itself; when that fails too, the back end's text wins
 * unless the page learnt that the channel does not exist.
 */
export async function fetchChannelInfo(slug: string): Promise<ChannelInfo> {
  let backendText: string;
  try {
    return await commands.getUserInfo<ChannelInfo>(slug);
  } catch (e) {
    backendText = errorText(e);
    if (backendText.includes('(404)')) throw new ChannelLookupError(backendText);
  }
  try {
    return await fetchFromPage(slug);
  } catch (e) {
    const pageText = errorText(e);
    if (pageText.includes('(404)')) throw new ChannelLookupError(pageText);
    throw new ChannelLookupError(backendText);
  }
}
