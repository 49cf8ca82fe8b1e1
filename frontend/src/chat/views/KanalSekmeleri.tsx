// The channel tabs above the chat list: the main channel, the watched ones
// (with their unread counts and a close button) and the form that adds one.
import { useState, type FormEvent } from 'react';
import { chatStore, useChatStore } from '../../chatStore';
import { MAX_WATCHED } from '../store/chatSlice';
import { siteHost } from '../platform/kickPlatform';
import { CONNECT_INPUT_LIMIT } from './connectInput';

export function KanalSekmeleri() {
  const channelSlug = useChatStore((s) => s.channelSlug);
  const izlenenler = useChatStore((s) => s.izlenenler);
  const aktifIzleme = useChatStore((s) => s.aktifIzleme);
  const [formAcik, setFormAcik] = useState(false);
  const [metin, setMetin] = useState('');
  const [ekleniyor, setEkleniyor] = useState(false);

  const ekle = async (e: FormEvent) => {
    e.preventDefault();
    if (ekleniyor) return;
    setEkleniyor(true);
    try {
      const sonuc = await chatStore.getState().izlemeEkle(metin);
      if (sonuc.ok) {
        setMetin('');
        setFormAcik(false);
      } else chatStore.getState().addToast(sonuc.hata || 'Kanal eklenemedi', 'error');
    } catch {
      chatStore.getState().addToast('Kanal eklenemedi', 'error');
    } finally {
      setEkleniyor(false);
    }
  };

  return (
    <>
      <div className="chat-tabs" role="tablist" aria-label="İzlenen kanallar">
        <button
          type="button"
          role="tab"
          aria-selected={aktifIzleme === ''}
          className={aktifIzleme === '' ? 'chat-tab active' : 'chat-tab'}
          title={channelSlug}
          data-testid="watch-tab-main"
          onClick={() => chatStore.getState().izlemeSec('')}
        >
          <span className="chat-tab-label">{channelSlug || 'ana kanal'}</span>
        </button>
        {izlenenler.map((k) => {
          const aktif = k.slug === aktifIzleme;
          return (
            <div key={k.slug} className={aktif ? 'chat-tab watched active' : 'chat-tab watched'}>
              <button
                type="button"
                role="tab"
                aria-selected={aktif}
                className="chat-tab-select"
                title={k.slug}
                data-testid="watch-tab"
                data-slug={k.slug}
                onClick={() => chatStore.getState().izlemeSec(k.slug)}
              >
                <span className="chat-tab-label">{k.slug}</span>
                {k.okunmamis > 0 && !aktif && (
                  <span className="chat-tab-unread" data-testid="watch-unread">
                    {k.okunmamis}
                  </span>
                )}
              </button>
              <button
                type="button"
                className="chat-tab-close"
                title={`${k.slug} izlemeyi bırak`}
                aria-label={`${k.slug} izlemeyi bırak`}
                data-testid="watch-tab-close"
                onClick={() => chatStore.getState().izlemeKaldir(k.slug)}
              >
                ×
              </button>
            </div>
          );
        })}
        {izlenenler.length < MAX_WATCHED && (
          <button
            type="button"
            className={formAcik ? 'chat-tab-add active' : 'chat-tab-add'}
            title="Başka bir kanalın sohbetini de izle"
            aria-label="Başka bir kanalın sohbetini de izle"
            data-testid="watch-add-toggle"
            onClick={() => setFormAcik((v) => !v)}
          >
            +
          </button>
        )}
      </div>
      {formAcik && (
        <form className="watch-add-form" onSubmit={(e) => void ekle(e)}>
          <input
            className="terminal-input"
            data-testid="watch-add-input"
            value={metin}
            placeholder={`kanal adı ya da ${siteHost} linki`}
            maxLength={CONNECT_INPUT_LIMIT}
            autoFocus
            spellCheck={false}
            autoComplete="off"
            onChange={(e) => setMetin(e.target.value)}
          />
          <button type="submit" className="terminal-btn primary" data-testid="watch-add-button" disabled={ekleniyor}>
            {ekleniyor ? '…' : 'İzle'}
          </button>
        </form>
      )}
    </>
  );
}
