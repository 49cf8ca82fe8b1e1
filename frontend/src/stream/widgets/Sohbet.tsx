// Dashboard widget `sohbet`: the chat panel inside the dashboard.
import { ChatPanel } from '../../chat/views/ChatPanel';
import type { WidgetProps } from './ortak';

export function Sohbet(_: WidgetProps) {
  return (
    <div className="ymp-sohbet">
      <ChatPanel />
    </div>
  );
}
