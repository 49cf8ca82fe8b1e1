// The chat view: tabs of the main and the watched channels, the add form, the
// pinned strip, the filter, the message list that follows its newest message,
// the footer and the message input with its slash-command popup.
import { useState } from 'react';
import { useChatStore } from '../../chatStore';
import { Altbilgi } from './Altbilgi';
import { FiltreCubugu } from './FiltreCubugu';
import { KanalSekmeleri } from './KanalSekmeleri';
import { MesajGirisi } from './MesajGirisi';
import { MessageList } from './MessageList';
import { PinnedTicker } from './PinnedTicker';
import { RowDialogHost } from './rowDialogs';
import './chat-ui.css';

export function ChatPanel() {
  const anaSekme = useChatStore((s) => s.aktifIzleme === '');
  const [filtreAcik, setFiltreAcik] = useState(false);
  return (
    <div className="chat-panel" data-testid="chat-panel">
      <KanalSekmeleri />
      {anaSekme && <PinnedTicker />}
      {filtreAcik && <FiltreCubugu onKapat={() => setFiltreAcik(false)} />}
      <RowDialogHost>
        <MessageList />
      </RowDialogHost>
      <Altbilgi filtreAcik={filtreAcik} onFiltre={() => setFiltreAcik((v) => !v)} />
      <MesajGirisi />
    </div>
  );
}
