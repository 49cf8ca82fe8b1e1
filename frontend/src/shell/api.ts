// The page's one road to the back end. Every other module imports this file,
// never the raw bridge, so unit tests can replace it as a whole.

interface Bridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): number;
  unlisten(id: number): void;
}

declare global {
  interface Window {
    __MORVANE__?: Bridge;
  }
}

function bridge(): Bridge {
  const b = window.__MORVANE__;
  if (!b) throw 'Masaüstü köprüsü yok';
  return b;
}

/** Calls a back-end command; rejects with the command's error text. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().invoke(cmd, args) as Promise<T>;
  } catch (e) {
    return Promise.reject(e);
  }
}

/** Calls a built-in command of the shell (`group|command`). */
function builtin<T = unknown>(group: string, command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(`${group}|${command}`, args);
}

export type UnlistenFn = () => void;

/** Listens to an event the back end emits to this window. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<UnlistenFn> {
  await builtin('event', 'listen', { event });
  const id = bridge().listen(event, handler as (p: unknown) => void);
  return () => {
    bridge().unlisten(id);
    void builtin('event', 'unlisten', { event }).catch(() => {});
  };
}

export const appWindow = {
  minimize: () => builtin<null>('window', 'minimize'),
  maximize: () => builtin<null>('window', 'maximize'),
  unmaximize: () => builtin<null>('window', 'unmaximize'),
  toggleMaximize: () => builtin<null>('window', 'toggle_maximize'),
  isMaximized: () => builtin<boolean>('window', 'is_maximized'),
  isFullscreen: () => builtin<boolean>('window', 'is_fullscreen'),
  setFullscreen: (fullscreen: boolean) => builtin<null>('window', 'set_fullscreen', { value: fullscreen }),
  isFocused: () => builtin<boolean>('window', 'is_focused'),
  requestUserAttention: () => builtin<null>('window', 'request_user_attention', { value: 'informational' }),
  startDragging: () => builtin<null>('window', 'start_dragging'),
  innerSize: () => builtin<{ width: number; height: number }>('window', 'inner_size'),
  close: () => builtin<null>('window', 'close'),
};

export const getVersion = () => builtin<string>('app', 'version');
export const getName = () => builtin<string>('app', 'name');

/** Opens an address with the system's default handler (http, https, mailto, tel). */
export const openUrl = (url: string) => builtin<null>('opener', 'open_url', { url });

export type NotificationPermission = 'granted' | 'denied' | 'default';
export const notification = {
  isPermissionGranted: () => builtin<boolean>('notification', 'is_permission_granted'),
  requestPermission: () => builtin<NotificationPermission>('notification', 'request_permission'),
  sendNotification: (options: { title: string; body?: string }) =>
    builtin<null>('notification', 'notify', { options }),
};

/** Restarts the program (the page may not end it). */
export const relaunch = () => builtin<null>('process', 'restart');

/** An update the back end found; `rid` names it in the download and the install. */
export interface Update {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
}

/** What a download reports while it runs; other events may come and are ignored. */
export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data: Record<string, never> };

const DOWNLOAD_EVENT = 'updater://download';

/** The self-update facility: the back end checks every package's signature before it is installed. */
export const updater = {
  /** null when the running version is current. */
  check: () => builtin<Update | null>('updater', 'check'),
  /** Resolves when the whole package is downloaded and verified. */
  async download(update: Update, onEvent: (e: DownloadEvent) => void): Promise<void> {
    const unlisten = await listen<DownloadEvent & { rid: number }>(DOWNLOAD_EVENT, (p) => {
      if (p && p.rid === update.rid) onEvent(p);
    });
    try {
      await builtin<null>('updater', 'download', { rid: update.rid });
    } finally {
      unlisten();
    }
  },
  /** Replaces the program file with the downloaded package. */
  install: (update: Update) => builtin<null>('updater', 'install', { rid: update.rid }),
  /** The update is not wanted (now): the back end forgets it and removes its package. */
  close: (update: Update) => builtin<null>('resources', 'close', { rid: update.rid }),
};
