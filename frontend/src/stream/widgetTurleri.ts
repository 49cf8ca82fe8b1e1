// The widget registry: widget key to component, in the catalogue's order.
// A widget that is not built yet stays null here, and its frame shows the
// "not in this version" note; a widget lands by replacing its null with the
// component (one line, plus its import). The widgets' props live in
// widgets/ortak.ts, so no widget imports this registry back.
import type { ComponentType } from 'react';
import { RaporWidget } from './RaporKarti';
import { Denetim } from './widgets/Denetim';
import { Istatistik } from './widgets/Istatistik';
import { KanalEylem } from './widgets/KanalEylem';
import { Klipler } from './widgets/Klipler';
import { Liderlik } from './widgets/Liderlik';
import { Muzik } from './widgets/Muzik';
import { Nabiz } from './widgets/Nabiz';
import { Olaylar } from './widgets/Olaylar';
import { Onizleme } from './widgets/Onizleme';
import type { WidgetProps } from './widgets/ortak';
import { Sohbet } from './widgets/Sohbet';
import { Talepler } from './widgets/Talepler';
import { YayinBilgi } from './widgets/YayinBilgi';

export type WidgetBileseni = ComponentType<WidgetProps>;

export const widgetTurleri: Record<string, WidgetBileseni | null> = {
  istatistik: Istatistik,
  onizleme: Onizleme,
  yayinBilgi: YayinBilgi,
  sohbet: Sohbet,
  olaylar: Olaylar,
  denetim: Denetim,
  kanalEylem: KanalEylem,
  nabiz: Nabiz,
  liderlik: Liderlik,
  muzik: Muzik,
  klipler: Klipler,
  talepler: Talepler,
  rapor: RaporWidget,
};

/** The component for a key, or none when this build lacks it. */
export function widgetBileseni(tur: string): WidgetBileseni | null {
  return Object.hasOwn(widgetTurleri, tur) ? widgetTurleri[tur] : null;
}
