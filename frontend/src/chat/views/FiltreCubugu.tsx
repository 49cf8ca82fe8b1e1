// The filter bar over the chat list: the filter text and how many messages match it.
import { chatStore, useChatStore } from '../../chatStore';
import { aktifListe, filterMessages } from './activeTab';

export function FiltreCubugu({ onKapat }: { onKapat: () => void }) {
  const filterText = useChatStore((s) => s.filterText);
  const sonuc = useChatStore((s) => (s.filterText ? filterMessages(aktifListe(s), s.filterText).length : 0));
  return (
    <div className="chat-filter-bar">
      <FiltreIkon />
      <input
        className="chat-filter-input"
        data-testid="chat-filter-input"
        value={filterText}
        placeholder="Kullanıcı adı veya mesaj filtrele..."
        autoFocus
        spellCheck={false}
        onChange={(e) => chatStore.getState().setFilterText(e.target.value)}
      />
      {filterText !== '' && <span className="chat-filter-count">{sonuc} sonuç</span>}
      <button
        type="button"
        className="btn-icon"
        title="Filtreyi kapat"
        aria-label="Filtreyi kapat"
        onClick={() => {
          chatStore.getState().setFilterText('');
          onKapat();
        }}
      >
        ×
      </button>
    </div>
  );
}

export function FiltreIkon() {
  return (
    <svg viewBox="0 0 24 24" width="13" height="13" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="2">
      <path d="M3 5h18l-7 8v6l-4 2v-8z" strokeLinejoin="round" />
    </svg>
  );
}
