// Dashboard widget `sohbet`: the chat panel inside the dashboard.
import { ChatPanel } from '../../chat/views/ChatPanel';
import type { WidgetProps } from '../widgetTurleri';

export function Sohbet(_: WidgetProps) {
  return (
    <div className="ymp-sohbet">
      <ChatPanel />
    </div>
  );
}
