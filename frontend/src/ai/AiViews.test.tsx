import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../shell/commands', () => ({ commands: {} }));

import { chatStore } from '../chatStore';
import i18n from '../i18n';
import { defaultSettings } from '../shell/settings';
import { AiTab } from './AiTab';
import { ModalErrorBoundary } from './AiParts';
import { ResearchDialog } from './ResearchDialog';
import type { AiAnalysis, AiChat } from './store/aiSlice';

const actions = () => ({
  runAiAnalysis: vi.fn(() => Promise.resolve()),
  generateTopicStrategy: vi.fn(() => Promise.resolve()),
  sendTopicChatMessage: vi.fn(() => Promise.resolve()),
  startCustomResearch: vi.fn(() => Promise.resolve()),
  sendCustomResearchMessage: vi.fn(() => Promise.resolve()),
});
let a: ReturnType<typeof actions>;

function analysis(id: number, extra: Partial<AiAnalysis> = {}): AiAnalysis {
  return { id, timestamp: id, customQuery: null, newsData: '', questions: [], topics: [], technicalIssues: [], ...extra };
}

beforeEach(async () => {
  await i18n.changeLanguage('tr');
  a = actions();
  chatStore.setState({
    settings: { ...defaultSettings, aiAnalysisInterval: 42 },
    aiAnalyses: [],
    isAnalyzing: false,
    topicChats: {},
    customResearchChats: {},
    ...a,
  });
});
afterEach(cleanup);

const set = (patch: object) => act(() => chatStore.setState(patch));

describe('AiTab', () => {
  it('shows the empty state, the spinner while analysing, and starts analyses with the time filter', () => {
    render(<AiTab />);
    expect(screen.getByText('Otomatik güncelleme: 42 dakikada bir.')).toBeInTheDocument();
    expect(screen.getByText('Bekleniyor...')).toBeInTheDocument();

    const analyze = screen.getByRole('button', { name: 'Analiz Et' });
    fireEvent.change(screen.getByPlaceholderText("Özel analiz iste (örn: 'İzleyiciler ne istiyor?')"), { target: { value: '   ' } });
    expect(analyze).toBeDisabled();
    fireEvent.change(screen.getByRole('combobox'), { target: { value: '3d' } });
    fireEvent.click(screen.getByRole('button', { name: 'Şimdi Yenile' }));
    expect(a.runAiAnalysis).toHaveBeenLastCalledWith(null, '3d');
    fireEvent.change(screen.getByPlaceholderText("Özel analiz iste (örn: 'İzleyiciler ne istiyor?')"), { target: { value: '  GTA 6 ' } });
    fireEvent.click(analyze);
    expect(a.runAiAnalysis).toHaveBeenLastCalledWith('GTA 6', '3d');
    expect(screen.getByPlaceholderText("Özel analiz iste (örn: 'İzleyiciler ne istiyor?')")).toHaveValue('  GTA 6 ');

    set({ isAnalyzing: true });
    expect(screen.queryByText('Bekleniyor...')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Şimdi Yenile' })).toBeNull();
    expect(document.querySelector('.btn-primary .spinner')).not.toBeNull();
    expect(analyze).toBeDisabled();
  });

  it('survives model output of the wrong types and shows markup as text', () => {
    set({
      aiAnalyses: [
        analysis(7, {
          questions: 'tek soru <img src=x onerror="window.__pwned=1">',
          topics: { konu: 'nesne' },
          technicalIssues: 12,
          news_summary: { ozet: ['a', 1] },
        }),
        ...[6, 5, 4, 3, 2, 1].map((id) => analysis(id, { topics: id === 6 ? [{ x: 1 }] : id === 5 ? [] : [`konu ${id}`] })),
      ],
    });
    render(<AiTab />);
    const box = (title: string) => screen.getByText(title).closest('.ai-section-box') as HTMLElement;
    expect(within(box('Gözden Kaçan Sorular')).getByText('tek soru <img src=x onerror="window.__pwned=1">')).toBeInTheDocument();
    expect(document.querySelector('img')).toBeNull();
    expect(within(box('Gündem / Konu Başlıkları')).getByText('Chat şu an sakin, belirgin bir gündem yok.')).toBeInTheDocument();
    expect(within(box('Teknik Durum')).getByText('Yayında donma veya kasma şikayeti bulunmuyor.')).toBeInTheDocument();
    expect(screen.getByText('{"ozet":["a",1]}')).toBeInTheDocument();
    expect(screen.getByText('📡 ANLIK İNTERNET GÜNDEMİ (KISA)')).toBeInTheDocument();

    // Entries 2 to 6 only; a topic of another type in its text form, none → the no-summary text.
    const rows = [...document.querySelectorAll('.ai-history-row em')].map((e) => e.textContent);
    expect(rows).toEqual(['{"x":1}', 'Özet bulunamadı', 'konu 4', 'konu 3', 'konu 2']);
  });

  it('cuts texts longer than 120 characters and opens the whole text', () => {
    const long = 'a'.repeat(120) + 'SON';
    set({ aiAnalyses: [analysis(1, { questions: ['b'.repeat(120), long] })] });
    render(<AiTab />);
    expect(screen.getByText('b'.repeat(120))).toBeInTheDocument();
    expect(screen.getAllByText('Detayları Oku')).toHaveLength(1);
    expect(screen.queryByText(long)).toBeNull();
    fireEvent.click(screen.getByText('Detayları Oku'));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Detaylı Yapay Zeka Analizi')).toBeInTheDocument();
    expect(within(dialog).getByText(long)).toBeInTheDocument();
    fireEvent.click(dialog);
    expect(screen.getByRole('dialog')).toBeInTheDocument();
    fireEvent.click(dialog.parentElement!);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('lists the news topics, starts a topic chat once, and reopens on the list', () => {
    const newsData = 'Deprem uyarısı (https://haber.example/x):::<b>Kandilli</b> açıkladı\nkısa\nMaç sonucu:::3-1';
    set({ aiAnalyses: [analysis(100, { newsData })] });
    render(<AiTab />);
    fireEvent.click(screen.getByRole('button', { name: 'Haberleri İncele & Taktik Al' }));
    expect(screen.getByText('Gündem Başlıkları (Analiz İçin Seçin)')).toBeInTheDocument();
    expect(screen.getByText('Kandilli açıkladı...')).toBeInTheDocument();
    expect(screen.getByText('3-1...')).toBeInTheDocument();

    fireEvent.click(screen.getByText('Deprem uyarısı'));
    expect(a.generateTopicStrategy).toHaveBeenCalledWith(100, { title: 'Deprem uyarısı', desc: 'Kandilli açıkladı' });
    set({ topicChats: { '100_Deprem uyarısı': { isGenerating: true } as AiChat } });
    expect(screen.getByText('Strateji Üretiliyor...')).toBeInTheDocument();
    set({
      topicChats: { '100_Deprem uyarısı': { isGenerating: false, chatHistory: [{ role: 'assistant', content: 'Strateji metni' }] } },
    });
    expect(screen.getByText('⚡ ANA STRATEJİ')).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText('Bu haberle ilgili bir şey sor...'), { target: { value: ' soru ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Gönder' }));
    expect(a.sendTopicChatMessage).toHaveBeenCalledWith(100, { title: 'Deprem uyarısı', desc: 'Kandilli açıkladı' }, ' soru ');

    // Back to the list, then the same topic again: no second start.
    fireEvent.click(screen.getByText('Geri'));
    fireEvent.click(screen.getByText('Deprem uyarısı'));
    expect(a.generateTopicStrategy).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByLabelText('Kapat'));
    fireEvent.click(screen.getByRole('button', { name: 'Haberleri İncele & Taktik Al' }));
    expect(screen.getByText('Gündem Başlıkları (Analiz İçin Seçin)')).toBeInTheDocument();
  });

  it('a failed news feed gives one topic with an empty description', () => {
    set({ aiAnalyses: [analysis(1, { newsData: 'Gündem bulunamadı.' })] });
    render(<AiTab />);
    fireEvent.click(screen.getByRole('button', { name: 'Haberleri İncele & Taktik Al' }));
    const items = document.querySelectorAll('.ai-news-item');
    expect(items).toHaveLength(1);
    expect(items[0].textContent).toBe('Gündem bulunamadı....');
  });
});

describe('ModalErrorBoundary', () => {
  it('contains a failure and shows the content again after "Kapat"', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let fail = true;
    const Child = () => {
      if (fail) throw new Error('kırıldı');
      return <div>içerik</div>;
    };
    render(
      <div>
        <span>dışarıda</span>
        <ModalErrorBoundary>
          <Child />
        </ModalErrorBoundary>
      </div>,
    );
    expect(screen.getByText('Modal Çöktü!')).toBeInTheDocument();
    expect(screen.getByText('kırıldı')).toBeInTheDocument();
    expect(screen.getByText('dışarıda')).toBeInTheDocument();
    fail = false;
    fireEvent.click(screen.getByRole('button', { name: 'Kapat' }));
    expect(screen.getByText('içerik')).toBeInTheDocument();
    vi.restoreAllMocks();
  });
});

describe('ResearchDialog', () => {
  function Harness() {
    return <ResearchDialog isOpen={open} onClose={onClose} />;
  }
  let open = true;
  const onClose = vi.fn(() => (open = false));

  beforeEach(() => {
    open = true;
    onClose.mockClear();
  });

  const input = () => screen.getByPlaceholderText('Örn: GTA 6 ne zaman çıkacak?');
  const search = (q: string) => {
    fireEvent.change(input(), { target: { value: q } });
    fireEvent.click(screen.getByRole('button', { name: 'Araştır' }));
  };

  it('ignores blanks, trims the query and never starts a conversation twice', () => {
    const { rerender } = render(<Harness />);
    expect(input()).toHaveFocus();
    search('   ');
    expect(screen.getByText('Ne Araştırmak İstiyorsunuz?')).toBeInTheDocument();
    expect(a.startCustomResearch).not.toHaveBeenCalled();

    search('  GTA 6 ');
    expect(a.startCustomResearch).toHaveBeenCalledWith('GTA 6');
    set({ customResearchChats: { 'GTA 6': { isGenerating: true, chatHistory: [], context: '' } } });
    expect(screen.getByText('İnternet taranıyor ve strateji üretiliyor...')).toBeInTheDocument();

    // Closing forgets the selection; reopening and asking again shows the running request.
    open = false;
    rerender(<Harness />);
    expect(screen.queryByRole('dialog')).toBeNull();
    open = true;
    rerender(<Harness />);
    expect(input()).toHaveValue('');
    search('GTA 6');
    expect(screen.getByText('İnternet taranıyor ve strateji üretiliyor...')).toBeInTheDocument();
    expect(a.startCustomResearch).toHaveBeenCalledTimes(1);

    set({
      customResearchChats: {
        'GTA 6': { isGenerating: false, context: 'c', chatHistory: [{ role: 'assistant', content: '<b>Cevap</b>' }] },
      },
    });
    expect(screen.getByText('⚡ ARAŞTIRMA SONUCU')).toBeInTheDocument();
    expect(screen.getByText('<b>Cevap</b>')).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText('Bu konu hakkında daha derin bir soru sor...'), { target: { value: 'Ne zaman?' } });
    fireEvent.click(screen.getByRole('button', { name: 'Sor' }));
    expect(a.sendCustomResearchMessage).toHaveBeenCalledWith('GTA 6', 'Ne zaman?');
    set({
      customResearchChats: {
        'GTA 6': {
          isGenerating: true,
          context: 'c',
          chatHistory: [
            { role: 'assistant', content: 'Cevap' },
            { role: 'user', content: 'Ne zaman?' },
          ],
        },
      },
    });
    expect(screen.getByText('Araştırılıyor...')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Bu konu hakkında daha derin bir soru sor...')).toBeDisabled();

    // Back keeps the typed query; a new query is a second conversation.
    fireEvent.click(screen.getByText('Geri'));
    expect(input()).toHaveValue('GTA 6');
    search('constructor');
    expect(a.startCustomResearch).toHaveBeenLastCalledWith('constructor');
  });

  it('a failed start shows an empty conversation whose form stays usable', () => {
    set({ customResearchChats: { x: { isGenerating: false, context: 'c', chatHistory: [], strategy: 'Yazı üretilirken hata oluştu.' } } });
    render(<Harness />);
    search('x');
    expect(a.startCustomResearch).not.toHaveBeenCalled();
    expect(screen.getByText('Yazı üretilirken hata oluştu.')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Bu konu hakkında daha derin bir soru sor...')).toBeEnabled();
  });

  it('closes on the darkened area and on ✕, not inside the card', () => {
    render(<Harness />);
    fireEvent.click(screen.getByRole('dialog'));
    fireEvent.click(screen.getByText('Ne Araştırmak İstiyorsunuz?'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('dialog').parentElement!);
    fireEvent.click(screen.getByLabelText('Kapat'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});
