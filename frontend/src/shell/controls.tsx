// The settings popover's rows, shared with the AI settings.
import { useState } from 'react';
import { languages } from '../i18n';
import { isLightSwatch, themes } from './themes';

interface SliderRowProps {
  label: string;
  value: number;
  min: number;
  max: number;
  step: number;
  unit?: string;
  onChange: (value: number) => void;
}

/** Reads a typed value: the minimum when it is no number, held to [min, max]. */
export function typedSliderValue(text: string, min: number, max: number): number {
  const n = parseFloat(text);
  return Math.min(max, Math.max(min, Number.isNaN(n) ? min : n));
}

export function SliderRow({ label, value, min, max, step, unit = '', onChange }: SliderRowProps) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');

  const finish = () => {
    setEditing(false);
    onChange(typedSliderValue(draft, min, max));
  };

  return (
    <div className="setting-row-slider">
      <div className="setting-label">
        <span>{label}</span>
        {editing ? (
          <span className="setting-value-edit">
            <input
              className="terminal-input"
              type="number"
              min={min}
              max={max}
              step={step}
              value={draft}
              autoFocus
              aria-label={label}
              onChange={(e) => setDraft(e.target.value)}
              onBlur={finish}
              onKeyDown={(e) => {
                if (e.key === 'Enter') e.currentTarget.blur();
              }}
            />
            {unit}
          </span>
        ) : (
          <span
            className="setting-value"
            title="Değiştirmek için tıkla"
            onClick={() => {
              setDraft(String(value));
              setEditing(true);
            }}
          >
            {value}
            {unit}
          </span>
        )}
      </div>
      <input
        className="setting-slider"
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        aria-label={label}
        onChange={(e) => onChange(Number(e.target.value))}
      />
    </div>
  );
}

interface ToggleRowProps {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}

export function ToggleRow({ label, checked, onChange }: ToggleRowProps) {
  return (
    <button
      type="button"
      className={`setting-toggle${checked ? ' on' : ''}`}
      aria-pressed={checked}
      onClick={() => onChange(!checked)}
    >
      <span className="setting-toggle-text">{label}</span>
      <span className="setting-switch">
        <span className="setting-knob" />
      </span>
    </button>
  );
}

export function ThemeGrid({ value, onChange }: { value: string; onChange: (id: (typeof themes)[number]['id']) => void }) {
  return (
    <div className="theme-grid">
      {themes.map((th) => {
        const active = th.id === value;
        return (
          <button
            key={th.id}
            type="button"
            className={`theme-swatch${active ? ' active' : ''}`}
            style={{ background: th.bg }}
            title={th.name}
            onClick={() => onChange(th.id)}
          >
            <span className="theme-swatch-accent" style={{ background: th.accent }} />
            {active && <span className="theme-swatch-check">●</span>}
            <span className="theme-swatch-name" style={{ color: isLightSwatch(th.bg) ? '#333' : '#ddd' }}>
              {th.name}
            </span>
          </button>
        );
      })}
    </div>
  );
}

export function LanguagePicker({ value, onChange }: { value: string; onChange: (id: string) => void }) {
  return (
    <div className="language-picker">
      {languages.map((l) => (
        <button
          key={l.id}
          type="button"
          className={`terminal-btn ${value.startsWith(l.id) ? 'primary' : 'ghost'}`}
          title={l.title}
          onClick={() => onChange(l.id)}
        >
          {l.label}
        </button>
      ))}
    </div>
  );
}
