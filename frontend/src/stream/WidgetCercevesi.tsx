// One widget on the dashboard: a head with its title (the drag handle in edit
// mode) and a body with the registered component.
import { memo } from 'react';
import type { PanoOgesi } from '../shell/hesapServisi';
import type { AkisDegeri, KatalogOgesi } from './pano';
import { widgetBileseni } from './widgetTurleri';

export interface WidgetCercevesiProps {
  oge: PanoOgesi;
  katalogItem?: KatalogOgesi;
  akis: AkisDegeri;
  duzenleme: boolean;
  onCikar: (i: string) => void;
}

export const WidgetCercevesi = memo(function WidgetCercevesi({ oge, katalogItem, akis, duzenleme, onCikar }: WidgetCercevesiProps) {
  const Bilesen = widgetBileseni(oge.tur);
  return (
    <div className={duzenleme ? 'ymp-widget duzen' : 'ymp-widget'} data-tur={oge.tur}>
      <div className={duzenleme ? 'ymp-bas tut' : 'ymp-bas'}>
        {duzenleme && (
          <span className="ymp-grip" aria-hidden="true">
            ⠿
          </span>
        )}
        <span className="ymp-ad">{katalogItem?.ad || oge.tur}</span>
        {duzenleme && (
          <button
            type="button"
            className="ymp-cikar"
            title="Widget'ı çıkar"
            aria-label="Widget'ı çıkar"
            onClick={() => onCikar(oge.i)}
          >
            ×
          </button>
        )}
      </div>
      <div className="ymp-govde">
        {Bilesen ? <Bilesen akis={akis} /> : <div className="ymp-bos">Bu widget bu sürümde yok. Uygulamayı güncelle.</div>}
      </div>
    </div>
  );
});
