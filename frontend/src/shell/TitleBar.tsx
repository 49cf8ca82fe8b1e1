// The window's own title bar (the window has no system frame). The bar
// element itself is the drag region; its children are not.
import { appWindow } from './api';

interface Props {
  subtitle?: string;
  onOpenSettings: () => void;
  onOpenResearch: () => void;
}

const svg = { width: 14, height: 14, viewBox: '0 0 16 16', fill: 'none', stroke: 'currentColor', strokeWidth: 1.5 } as const;

const Icons = {
  search: (
    <svg {...svg}>
      <circle cx="7" cy="7" r="4.5" />
      <path d="M10.5 10.5 14 14" />
    </svg>
  ),
  gear: (
    <svg {...svg}>
      <circle cx="8" cy="8" r="2.2" />
      <path d="M8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4" />
    </svg>
  ),
  minimise: (
    <svg {...svg}>
      <path d="M3 8h10" />
    </svg>
  ),
  fullscreen: (
    <svg {...svg}>
      <path d="M2 6V2h4M10 2h4v4M14 10v4h-4M6 14H2v-4" />
    </svg>
  ),
  maximise: (
    <svg {...svg}>
      <rect x="3" y="3" width="10" height="10" />
    </svg>
  ),
  close: (
    <svg {...svg}>
      <path d="M3.5 3.5l9 9M12.5 3.5l-9 9" />
    </svg>
  ),
};

function minimise() {
  appWindow.minimize().catch((e) => console.error(e));
}

function toggleFullscreen() {
  appWindow
    .isFullscreen()
    .then((tam) => appWindow.setFullscreen(!tam))
    .catch((e) => console.error('Fullscreen error:', e));
}

function toggleMaximise() {
  appWindow
    .isMaximized()
    .then((buyuk) => (buyuk ? appWindow.unmaximize() : appWindow.maximize()))
    .catch((e) => console.error('Maximize error:', e));
}

function closeWindow() {
  appWindow.close().catch((e) => console.error(e));
}

export function TitleBar({ subtitle, onOpenSettings, onOpenResearch }: Props) {
  return (
    <div className="titlebar" data-morvane-drag-region="true">
      <div className="titlebar-left">
        <img className="titlebar-logo" src="/logo.png" alt="Logo" />
        <span className="titlebar-name">MorvAne</span>
        {subtitle ? (
          <>
            <span className="titlebar-sep" aria-hidden="true">
              |
            </span>
            <span className="titlebar-subtitle">{subtitle}</span>
          </>
        ) : null}
      </div>
      <div className="titlebar-right">
        <div className="titlebar-research" title="Araştırma Yap" onClick={onOpenResearch}>
          {Icons.search}
        </div>
        <button id="settings-btn" className="btn-icon" title="Ayarlar" onClick={onOpenSettings}>
          {Icons.gear}
        </button>
        <button className="btn-icon" title="Küçült" onClick={minimise}>
          {Icons.minimise}
        </button>
        <button className="btn-icon" title="Tam Ekran (F11)" onClick={toggleFullscreen}>
          {Icons.fullscreen}
        </button>
        <button className="btn-icon" title="Büyüt/Küçült" onClick={toggleMaximise}>
          {Icons.maximise}
        </button>
        <button id="window-close-btn" className="btn-icon" title="Kapat" onClick={closeWindow}>
          {Icons.close}
        </button>
      </div>
    </div>
  );
}
