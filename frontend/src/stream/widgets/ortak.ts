// The props every dashboard widget receives, and the small readers and the
// load hook that several widgets share.
import { useEffect, useState } from 'react';
import type { AkisDegeri } from '../pano';

/** What the dashboard hands every widget: the live feed. */
export interface WidgetProps {
  akis: AkisDegeri;
}

/** Any value as text; nothing (undefined, null) as an empty text. */
export const metin = (v: unknown) => (v === undefined || v === null ? '' : String(v));

/** A number, or a numeric text, as a number; anything else as 0. */
export const sayiya = (v: unknown) => {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
};

/** A list from outside; none when it is no list. */
export const liste = <T>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

/** Runs a load once on mount; a late answer after unmounting is dropped, a failure is an empty list. */
export function useBirKezYukle<T>(yukle: () => Promise<T[]>): T[] | null {
  const [veri, setVeri] = useState<T[] | null>(null);
  useEffect(() => {
    let bitti = false;
    yukle().then(
      (v) => !bitti && setVeri(v),
      () => !bitti && setVeri([]),
    );
    return () => {
      bitti = true;
    };
    // Loaded once per mount by design.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return veri;
}
