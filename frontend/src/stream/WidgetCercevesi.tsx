// One widget on the dashboard: a head with its title (the drag handle in edit
// mode) and a body with the registered component.
import { Component, memo, type ReactNode } from 'react';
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

/**
 * Keeps a widget that fails while it draws (a value of the service's answer
 * that is not what the widget reads) to its own frame: without it, one bad
 * value would take the whole window down with it.
 */
class WidgetHataSiniri extends Component<{ children?: ReactNode }, { hata: boolean }> {
  state = { hata: false };

  static getDerivedStateFromError() {
    return { hata: true };
  }

  componentDidCatch(error: unknown) {
    console.error('Widget gösterilemedi:', error);
  }

  render() {
    return this.state.hata ? <div className="ymp-hata">Bu widget'ın verisi gösterilemedi.</div> : this.props.children;
  }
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
        {Bilesen ? (
          <WidgetHataSiniri>
            <Bilesen akis={akis} />
          </WidgetHataSiniri>
        ) : <div className="ymp-bos">Bu widget bu sürümde yok. Uygulamayı güncelle.</div>}
      </div>
    </div>
  );
});
