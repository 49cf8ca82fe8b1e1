// The start view, drawn as a terminal window: connect to a channel by name, or
// by its chat-room id when the platform refuses the lookup. It also hosts the
// account pairing panel and the AI block.
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { chatStore, useChatStore } from '../../chatStore';
import { getVersion } from '../../shell/api';
import { errorText, foldCase, sameName, trimText } from '../../shell/text';
import { fetchChannelInfo, type ChannelInfo } from '../platform/channel';
import { readManualId } from './chatUiText';
import { siteHost } from '../platform/kickPlatform';
import { chatUiSlots } from './uiSlots';
import { CONNECT_INPUT_LIMIT, MANUAL_ID_LIMIT, cutToConnectLimit } from './connectInput';
import './chat-ui.css';

export interface ConnectScreenProps {
  onConnected: (kendiKanalim: boolean) => void;
}


// The input of the connect screen that index.html draws: it takes typing from
// the first paint on, before the front end runs.
const STATIC_INPUT = '#root [data-static] input.connect-input';

export function ConnectScreen({ onConnected }: ConnectScreenProps) {
  const { t } = useTranslation();
  const morvaneKullanici = useChatStore((s) => s.morvaneKullanici);

  const [slug, setSlug] = useState('');
  // Found while the first render runs, when the static screen is still in the
  // document; its commit replaces that screen.
  const [statikGiris] = useState(() => document.querySelector<HTMLInputElement>(STATIC_INPUT));
  const girisRef = useRef<HTMLInputElement>(null);
  const formRef = useRef<HTMLFormElement>(null);
  const [bekleyenEnter, setBekleyenEnter] = useState(false);
  const [mesgul, setMesgul] = useState(false);
  const [hata, setHata] = useState('');
  const [manuel, setManuel] = useState(false);
  const [manuelAd, setManuelAd] = useState('');
  const [manuelId, setManuelId] = useState('');
  const [surum, setSurum] = useState('');
  const [manuelKurulum, setManuelKurulum] = useState(false);

  const slugRef = useRef(slug);
  slugRef.current = slug;
  const canli = useRef(true);
  useEffect(() => {
    canli.current = true;
    return () => {
      canli.current = false;
    };
  }, []);

  useEffect(() => {
    getVersion().then(
      (v) => {
        if (canli.current && typeof v === 'string') setSurum(v);
      },
      () => {},
    );
  }, []);

  // The static input's text, caret and focus go over to this screen's input
  // in the commit that removed it, before anything is painted or any further
  // key is handled: no key is lost and no empty field shows. An Enter pressed
  // there (index.html marks it) is acted on as one pressed here.
  useLayoutEffect(() => {
    const giris = girisRef.current;
    if (!statikGiris || !giris) return;
    // The page's input has this one's limit, but a script may set any text
    // there: what comes over is cut to the limit, as typing here would be.
    const text = cutToConnectLimit(statikGiris.value);
    const { selectionStart, selectionEnd, selectionDirection } = statikGiris;
    const within = (n: number | null) => Math.min(n ?? text.length, text.length);
    // The field holds the text before React renders it again with the same
    // value, which then leaves the caret where it is set here.
    giris.value = text;
    giris.focus();
    giris.setSelectionRange(within(selectionStart), within(selectionEnd), selectionDirection ?? 'none');
    setSlug(text);
    if (statikGiris.hasAttribute('data-enter')) setBekleyenEnter(true);
  }, [statikGiris]);

  useEffect(() => {
    if (!bekleyenEnter) return;
    setBekleyenEnter(false);
    formRef.current?.requestSubmit();
  }, [bekleyenEnter]);

  const onGiris = (ad: string | null) => {
    chatStore.getState().setMorvaneKullanici(ad);
    if (ad && slugRef.current === '') setSlug(foldCase(ad));
  };

  const slugBaglan = async (e?: FormEvent) => {
    e?.preventDefault();
    const s = foldCase(trimText(slug));
    if (!s || mesgul) return;
    setMesgul(true);
    setHata('');
    try {
      let info: ChannelInfo | null = null;
      try {
        info = await fetchChannelInfo(s);
      } catch (err) {
        const metin = errorText(err);
        if (!canli.current) return;
        if (metin.includes('(404)')) setHata(`"${s}" adında kanal bulunamadı.`);
        else if (metin.includes('(403)') || metin.includes('engelledi')) {
          setManuel(true);
          // Set by script, so the field's limit does not apply, and folding
          // the case may have lengthened the name ("İ" is two units folded).
          setManuelAd(cutToConnectLimit(s));
          setHata("API erişimi engellendi. Chatroom ID'yi manuel girin.");
        } else setHata(metin);
        return;
      }
      if (!canli.current) return;
      const chatroomId = info?.chatroom?.id;
      if (!info || !chatroomId) {
        setHata('Kanal bilgisi alınamadı.');
        return;
      }
      const st = chatStore.getState();
      const kendi = sameName(s, st.morvaneKullanici);
      st.setChannelSlug(s);
      st.setChannelInfo(info);
      st.connectPusher(chatroomId, { botAktif: kendi });
      st.refreshModStatus();
      st.addToast(`${info.user?.username || s} kanalına bağlanılıyor...`, 'success');
      onConnected(kendi);
    } finally {
      if (canli.current) setMesgul(false);
    }
  };

  const idBaglan = (e?: FormEvent) => {
    e?.preventDefault();
    if (trimText(manuelId) === '') return;
    const id = readManualId(manuelId);
    if (id === null) {
      setHata('Geçerli bir sayısal Chatroom ID girin.');
      return;
    }
    const ad = trimText(manuelAd) || `kanal-${id}`;
    const st = chatStore.getState();
    const kendi = sameName(ad, st.morvaneKullanici);
    const stub: ChannelInfo = { chatroom: { id, subscribers_mode: false }, user: { username: trimText(manuelAd) } };
    st.setChannelSlug(ad);
    st.setChannelInfo(stub);
    st.connectPusher(id, { botAktif: kendi });
    st.addToast(`Chatroom ${id} bağlanılıyor...`, 'success');
    onConnected(kendi);
  };

  const ipucu =
    morvaneKullanici && trimText(slug) !== ''
      ? sameName(trimText(slug), morvaneKullanici)
        ? '→ Kendi kanalın: bot senin için çalışacak (komutlar, XP, oyunlar).'
        : '→ Başkasının kanalı: yalnız izlenir, bot chat\'e yazmaz.'
      : null;

  const hataSatiri = hata ? <div className="connect-error">✗ {hata}</div> : null;
  const { HesapEslestirme, ConnectAiBlock, OllamaManualDialog: ManuelKurulumDialog } = chatUiSlots;

  return (
    <div className="connect-screen">
      <div className="connect-window">
        <div className="connect-titlebar">
          <span className="connect-dot" style={{ background: '#ff4757' }} />
          <span className="connect-dot" style={{ background: '#ffa502' }} />
          <span className="connect-dot" style={{ background: 'var(--kick-green)' }} />
          <span className="connect-title">{t('connect.cli_title', 'morvane — kick chat moderation cli')}</span>
        </div>
        {!manuel ? (
          <div className="connect-body">
            <div className="connect-banner">
              MORVANE{surum ? ` v${surum}` : ''}
            </div>
            <div className="connect-comment">
              {t('connect.instruction', "# yayıncı adını yaz ve Enter'a bas, chat'e bağlan")}
            </div>
            {HesapEslestirme && <HesapEslestirme onGiris={onGiris} />}
            <div className="connect-spacer" />
            <form className="connect-form" ref={formRef} onSubmit={(e) => void slugBaglan(e)}>
              <label className="terminal-prompt">
                <span className="terminal-ps1">morvane:~$</span>
                <input
                  ref={girisRef}
                  className="terminal-input connect-input"
                  data-testid="connect-slug"
                  value={slug}
                  maxLength={CONNECT_INPUT_LIMIT}
                  placeholder={t('connect.prompt_placeholder', 'connect <yayıncı>')}
                  autoFocus
                  spellCheck={false}
                  autoComplete="off"
                  autoCorrect="off"
                  autoCapitalize="off"
                  onChange={(e) => {
                    setSlug(e.target.value);
                    setHata('');
                  }}
                />
              </label>
              {hataSatiri}
              {ipucu && <div className="connect-hint">{ipucu}</div>}
              <button
                type="submit"
                className="terminal-btn primary full"
                data-testid="connect-button"
                disabled={mesgul || trimText(slug) === ''}
              >
                {mesgul ? t('connect.connecting', '… bağlanıyor') : t('connect.btn_connect', 'connect ↵')}
              </button>
            </form>
            <div className="connect-spacer" />
            <div className="connect-comment">{t('connect.other_commands', '# diğer komutlar')}</div>
            <button
              type="button"
              className="terminal-btn ghost"
              data-testid="connect-manual-toggle"
              onClick={() => {
                setManuel(true);
                setHata('');
              }}
            >
              --manual-id
            </button>
            <div className="connect-spacer" />
            {ConnectAiBlock && <ConnectAiBlock onManualOpen={() => setManuelKurulum(true)} />}
          </div>
        ) : (
          <form className="connect-body" onSubmit={idBaglan}>
            <div className="connect-banner">morvane --manual-id</div>
            <div className="connect-comment">{t('connect.find_id_desc', '# Chatroom ID nasıl bulunur:')}</div>
            <div className="connect-hint">
              {siteHost}/{trimText(manuelAd) || 'kanal'} → F12 → Network → api/v2/channels → chatroom.id
            </div>
            <div className="connect-spacer" />
            <label className="terminal-prompt">
              <span className="terminal-ps1">name:</span>
              <input
                className="terminal-input connect-input"
                data-testid="connect-manual-name"
                value={manuelAd}
                maxLength={CONNECT_INPUT_LIMIT}
                placeholder={t('connect.manual_name_placeholder', 'yayıncı adı (görüntüleme)')}
                spellCheck={false}
                autoComplete="off"
                onChange={(e) => setManuelAd(e.target.value)}
              />
            </label>
            <label className="terminal-prompt">
              <span className="terminal-ps1">id:{'\u00a0\u00a0'}</span>
              <input
                className="terminal-input connect-input"
                data-testid="connect-manual-id"
                value={manuelId}
                maxLength={MANUAL_ID_LIMIT}
                inputMode="numeric"
                placeholder={t('connect.manual_id_placeholder', 'chatroom id (örn: 1234567)')}
                autoFocus
                spellCheck={false}
                autoComplete="off"
                onChange={(e) => {
                  setManuelId(e.target.value);
                  setHata('');
                }}
              />
            </label>
            {hataSatiri}
            <div className="connect-buttons">
              <button
                type="button"
                className="terminal-btn ghost"
                onClick={() => {
                  setManuel(false);
                  setHata('');
                }}
              >
                {t('connect.btn_back', '← geri')}
              </button>
              <button
                type="submit"
                className="terminal-btn primary"
                data-testid="connect-manual-button"
                disabled={trimText(manuelId) === ''}
              >
                {t('connect.btn_connect', 'connect ↵')}
              </button>
            </div>
          </form>
        )}
      </div>
      {manuelKurulum && ManuelKurulumDialog && <ManuelKurulumDialog onClose={() => setManuelKurulum(false)} />}
    </div>
  );
}
