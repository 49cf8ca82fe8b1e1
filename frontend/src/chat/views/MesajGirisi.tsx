// The message input: sending to the account service, with the slash-command popup.
import { useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { chatStore, useChatStore } from '../../chatStore';
import { hesapServisi } from '../../shell/hesapServisi';
import { foldCase, trimText } from '../../shell/text';
import { sendErrorText } from './chatUiText';
import { aboneEngeli, aktifSekmeyiTemizle, canWrite, hedefKanal } from './activeTab';

export const INPUT_LIMIT = 500;

export interface SlashCommand {
  komut: string;
  argumanlar: string;
  aciklama: string;
}

export const slashCommands: readonly SlashCommand[] = [
  { komut: '/clear', argumanlar: '', aciklama: 'Ekrandaki sohbeti temizle' },
];

export function MesajGirisi() {
  const { t } = useTranslation();
  const yazilabilir = useChatStore(canWrite);
  const subscribersMode = useChatStore((s) => s.subscribersMode);
  const engelli = useChatStore(aboneEngeli);
  const [metin, setMetin] = useState('');
  const [gonderiliyor, setGonderiliyor] = useState(false);
  const [popup, setPopup] = useState<readonly SlashCommand[]>([]);
  const [secim, setSecim] = useState(0);
  const gonderiyor = useRef(false);

  const popupAcik = popup.length > 0;

  const degisti = (deger: string) => {
    setMetin(deger);
    if (deger.startsWith('/') && !/\s/.test(deger)) {
      const kucuk = foldCase(deger);
      const eslesen = slashCommands.filter((k) => k.komut.startsWith(kucuk));
      setPopup(eslesen);
      setSecim(0);
    } else setPopup([]);
  };

  const uygula = (k: SlashCommand) => {
    setMetin(k.argumanlar ? `${k.komut} ` : k.komut);
    setPopup([]);
  };

  const gonder = async (e?: FormEvent) => {
    e?.preventDefault();
    if (popupAcik && popup[secim]) {
      uygula(popup[secim]);
      return;
    }
    const yazi = trimText(metin);
    const s = chatStore.getState();
    if (!yazi || !s.chatroomId || gonderiyor.current) return;
    if (foldCase(yazi) === '/clear') {
      aktifSekmeyiTemizle();
      setMetin('');
      return;
    }
    if (yazi.startsWith('/')) {
      s.addToast('Bu komut desteklenmiyor', 'warning');
      return;
    }
    gonderiyor.current = true;
    setGonderiliyor(true);
    try {
      await hesapServisi.sohbetGonder(hedefKanal(s), yazi);
      setMetin('');
    } catch (err) {
      chatStore.getState().addToast(sendErrorText(err), 'error');
    } finally {
      gonderiyor.current = false;
      setGonderiliyor(false);
    }
  };

  const tus = (e: KeyboardEvent<HTMLInputElement>) => {
    if (!popupAcik) return;
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setSecim((i) => Math.min(popup.length - 1, i + 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setSecim((i) => Math.max(0, i - 1));
    } else if (e.key === 'Tab' || e.key === 'Enter') {
      e.preventDefault();
      if (popup[secim]) uygula(popup[secim]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      setPopup([]);
    }
  };

  const sinif = ['chat-input'];
  if (subscribersMode) sinif.push('sub-mode');
  if (engelli) sinif.push('blocked');

  return (
    <form className="chat-input-form" onSubmit={(e) => void gonder(e)}>
      {popupAcik && (
        <div className="slash-popup" role="listbox">
          <div className="slash-popup-help">⌨️ ↑↓ ile seç · Tab/Enter ile uygula · Esc ile kapat</div>
          {popup.map((k, i) => (
            <div
              key={k.komut}
              role="option"
              aria-selected={i === secim}
              className={i === secim ? 'slash-entry selected' : 'slash-entry'}
              onMouseEnter={() => setSecim(i)}
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => uygula(k)}
            >
              <span className="slash-command">{k.komut}</span>
              {k.argumanlar && <span className="slash-args"> {k.argumanlar}</span>}
              <span className="slash-desc">{k.aciklama}</span>
            </div>
          ))}
        </div>
      )}
      <input
        className={sinif.join(' ')}
        data-testid="chat-input"
        value={metin}
        maxLength={INPUT_LIMIT}
        placeholder={t('chat.placeholder', 'Mesaj gönder... (Komutlar için / yazın)')}
        disabled={!yazilabilir}
        spellCheck={false}
        autoComplete="off"
        onChange={(e) => degisti(e.target.value)}
        onKeyDown={tus}
      />
      <button
        type="submit"
        className="chat-send"
        data-testid="chat-send"
        disabled={trimText(metin) === '' || !yazilabilir || gonderiliyor}
      >
        {gonderiliyor ? <span className="mini-spinner" aria-hidden="true" /> : t('chat.send', 'Gönder')}
      </button>
    </form>
  );
}
