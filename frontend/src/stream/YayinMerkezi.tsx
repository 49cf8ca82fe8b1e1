// The stream centre: the paired account's own stream as a dashboard of
// widgets, gated on the stream status.
import { useEffect } from 'react';
import { chatStore, useChatStore } from '../chatStore';
import { hosts } from '../config';
import { PanoDuzenleyici } from './PanoDuzenleyici';
import './yayin.css';

export const oturumYokMu = (hata: string) => hata.includes('Giriş yapılmamış') || hata.includes('Oturum süresi doldu');

function servisSitesi(): string {
  try {
    return new URL(hosts.serviceOrigin).hostname;
  } catch {
    return hosts.serviceOrigin;
  }
}

function BosDurum({ baslik, metin }: { baslik: string; metin: string }) {
  return (
    <div className="empty-state">
      <div className="empty-state-title">{baslik}</div>
      <div className="empty-state-desc">{metin}</div>
    </div>
  );
}

export function YayinMerkezi() {
  const yayinDurumu = useChatStore((s) => s.yayinDurumu);
  const yayinHata = useChatStore((s) => s.yayinHata);

  useEffect(() => {
    void chatStore.getState().yayinDurumYenile();
  }, []);

  if (yayinHata && oturumYokMu(yayinHata))
    return (
      <BosDurum
        baslik="Morvane girişi gerekiyor"
        metin="Yayın Merkezi kendi kanalının verisini gösteriyor. Bağlan ekranından Morvane hesabınla eşleş, sonra buraya dön."
      />
    );
  if (!yayinDurumu) {
    if (yayinHata) return <BosDurum baslik="Yayın bilgisi alınamadı" metin={yayinHata} />;
    return (
      <div className="empty-state">
        <div className="spinner" />
      </div>
    );
  }
  if (yayinDurumu.yetki !== true)
    return (
      <BosDurum
        baslik="Kanal bağlı değil"
        metin={
          typeof yayinDurumu.yetki === 'string'
            ? yayinDurumu.yetki
            : `${servisSitesi()} üzerinden Kick kanalını bağlaman gerekiyor.`
        }
      />
    );
  // A failed refresh while a status is held keeps the dashboard (and its
  // unsaved edits) and says so above it; the widgets show the last values.
  return (
    <div className="yayin-merkezi">
      {yayinHata && (
        <div className="ymp-durum-hata" role="status">
          <strong>Yayın bilgisi alınamadı</strong>
          <span>{yayinHata}</span>
        </div>
      )}
      <PanoDuzenleyici />
    </div>
  );
}
