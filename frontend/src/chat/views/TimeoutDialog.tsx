// The timeout length dialog of a message row: six presets or custom minutes.
import { useState } from 'react';
import { TIMEOUT_INVALID_TEXT, TIMEOUT_MAX_DAKIKA, TIMEOUT_PRESETS, timeoutSeconds } from './moderationText';
import './moderation.css';

export interface TimeoutDialogProps {
  username: string;
  onConfirm: (saniye: number) => void;
  onClose: () => void;
}

export function SaatIkon() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
      <circle cx="12" cy="12" r="9" fill="none" stroke="currentColor" strokeWidth="2" />
      <path d="M12 7v5l3 3" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
    </svg>
  );
}

export function TimeoutDialog({ username, onConfirm, onClose }: TimeoutDialogProps) {
  const [secili, setSecili] = useState<number | null>(null);
  const [ozel, setOzel] = useState('');
  const [hata, setHata] = useState('');

  const ver = () => {
    const saniye = timeoutSeconds(secili, ozel);
    if (saniye === null) {
      setHata(TIMEOUT_INVALID_TEXT);
      return;
    }
    onConfirm(saniye);
  };

  return (
    <div className="mod-backdrop" data-testid="timeout-dialog" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div className="mod-dialog" role="dialog" aria-modal="true" aria-labelledby="timeout-baslik">
        <div className="mod-dialog-head">
          <span className="mod-dialog-icon timeout">
            <SaatIkon />
          </span>
          <div>
            <div className="mod-dialog-title" id="timeout-baslik">
              Timeout
            </div>
            <div className="mod-dialog-sub">{`${username} için süre seçin`}</div>
          </div>
        </div>
        <div className="timeout-presets">
          {TIMEOUT_PRESETS.map((p) => (
            <button
              key={p.saniye}
              type="button"
              className={secili === p.saniye ? 'terminal-btn timeout-preset selected' : 'terminal-btn timeout-preset'}
              aria-pressed={secili === p.saniye}
              onClick={() => {
                setSecili(p.saniye);
                setOzel('');
                setHata('');
              }}
            >
              {p.label}
            </button>
          ))}
        </div>
        <label className="settings-label" htmlFor="timeout-ozel">
          Özel Süre (dakika)
        </label>
        <input
          id="timeout-ozel"
          className="terminal-input"
          data-testid="timeout-custom"
          type="number"
          min={1}
          max={TIMEOUT_MAX_DAKIKA}
          step={1}
          placeholder="Dakika girin..."
          value={ozel}
          onChange={(e) => {
            setOzel(e.target.value);
            setSecili(null);
            setHata('');
          }}
        />
        {hata && (
          <div className="mod-error" role="alert">
            {hata}
          </div>
        )}
        <div className="mod-dialog-buttons">
          <button type="button" className="terminal-btn ghost" onClick={onClose}>
            İptal
          </button>
          <button
            type="button"
            className="terminal-btn primary"
            data-testid="timeout-confirm"
            disabled={secili === null && ozel === ''}
            onClick={ver}
          >
            Timeout Ver
          </button>
        </div>
      </div>
    </div>
  );
}
