// The pieces the assistant's views are built from: the overlay, the section
// box, the list, the long-text cut with its detail overlay and the error
// boundary of the news modal. Model output reaches the page only as text.
import { Component, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { errorText } from '../shell/text';
import { Icon } from './icons';
import './ai.css';

/** The text form of anything a model returned: texts as they are, other values as JSON. */
export function metinHali(v: unknown): string {
  if (v === undefined || v === null) return '';
  if (typeof v === 'string') return v;
  if (typeof v === 'object') {
    try {
      return JSON.stringify(v) ?? '';
    } catch {
      return String(v);
    }
  }
  return String(v);
}

/** A list field as a list: a list unchanged, a single text as one item, anything else as nothing. */
export function listeHali(items: unknown): unknown[] {
  if (Array.isArray(items)) return items;
  if (typeof items === 'string') return [items];
  return [];
}

/**
 * A darkened layer over the whole window centring one card. A click on the
 * layer outside the card closes it; clicks inside the card do not.
 */
export function AiOverlay({
  onClose,
  width,
  fixedHeight = false,
  className = '',
  children,
}: {
  onClose: () => void;
  width: number;
  fixedHeight?: boolean;
  className?: string;
  children: ReactNode;
}) {
  return createPortal(
    <div
      className="ai-overlay"
      onClick={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div
        className={`ai-overlay-card ${fixedHeight ? 'fixed-height' : ''} ${className}`}
        style={{ maxWidth: width }}
        role="dialog"
        aria-modal="true"
      >
        <button className="ai-overlay-close" onClick={onClose} aria-label="Kapat">
          ✕
        </button>
        {children}
      </div>
    </div>,
    document.body,
  );
}

export function AiSectionBox({
  title,
  icon,
  color = 'var(--text-primary)',
  className = '',
  children,
}: {
  title: string;
  icon: ReactNode;
  color?: string;
  className?: string;
  children?: ReactNode;
}) {
  return (
    <div className={`ai-section-box ${className}`}>
      <div className="ai-section-head" style={{ color }}>
        {icon}
        <span>{title}</span>
      </div>
      <div className="ai-section-body">{children}</div>
    </div>
  );
}

export function AiItemList({ items, emptyText }: { items: unknown; emptyText: string }) {
  const list = listeHali(items);
  if (list.length === 0) return <div className="ai-empty-text">{emptyText}</div>;
  return (
    <ul className="ai-item-list">
      {list.map((item, i) => (
        <li key={i}>
          <ExpandableText text={item} />
        </li>
      ))}
    </ul>
  );
}

export const KESIM = 120;

export function ExpandableText({ text }: { text: unknown }) {
  const [open, setOpen] = useState(false);
  const full = metinHali(text);
  if (full.length <= KESIM) return <span>{full}</span>;
  return (
    <span>
      {full.slice(0, KESIM)}...{' '}
      <button className="ai-link-btn" onClick={() => setOpen(true)}>
        Detayları Oku
      </button>
      <AiDetailModal isOpen={open} onClose={() => setOpen(false)} content={full} />
    </span>
  );
}

export function AiDetailModal({ isOpen, onClose, content }: { isOpen: boolean; onClose: () => void; content: unknown }) {
  if (!isOpen) return null;
  return (
    <AiOverlay onClose={onClose} width={650} className="ai-detail-card">
      <div className="ai-detail-head">
        {Icon.trend(18)}
        <span>Detaylı Yapay Zeka Analizi</span>
      </div>
      <div className="ai-detail-text">{metinHali(content)}</div>
    </AiOverlay>
  );
}

interface BoundaryState {
  error: unknown;
  hasError: boolean;
}

/** Contains a failure while the news modal renders: the rest of the view keeps working. */
export class ModalErrorBoundary extends Component<{ children?: ReactNode }, BoundaryState> {
  state: BoundaryState = { error: null, hasError: false };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { error, hasError: true };
  }

  componentDidCatch(error: unknown) {
    console.error('Modal Çöktü!', error);
  }

  render() {
    if (!this.state.hasError) return this.props.children;
    const e = this.state.error;
    return (
      <div className="ai-modal-crash" role="alert">
        <h3>Modal Çöktü!</h3>
        <p>{errorText(e)}</p>
        <button className="ai-btn" onClick={() => this.setState({ error: null, hasError: false })}>
          Kapat
        </button>
      </div>
    );
  }
}
