import { useChatStore } from '../chatStore';
import type { ToastType } from '../shell/toasts';

const MARK: Record<ToastType, string | null> = { success: '✓', error: '✕', warning: '⚠', info: null };

export function ToastStack() {
  const toasts = useChatStore((s) => s.toasts);
  if (toasts.length === 0) return null;
  return (
    <div className="toast-container">
      {toasts.map((t) => (
        <div key={t.id} className={`toast ${t.type}${t.eylemler?.length ? ' eylemli' : ''}`} role="status">
          {MARK[t.type] && <span className={`toast-mark ${t.type}`}>{MARK[t.type]}</span>}
          <span className="toast-message">{t.message}</span>
          {t.eylemler?.map((e) => (
            <button key={e.etiket} className="btn-icon" onClick={() => e.fn(t.id)}>
              {e.etiket}
            </button>
          ))}
        </div>
      ))}
    </div>
  );
}
