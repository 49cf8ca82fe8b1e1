// The root's views and the props of the bar that switches them: the words the
// page's composition (app/) and the channel views share. Kept on the ground
// floor so the views can use them without importing the composition.
export type AppView = 'connect' | 'yayin' | 'chat' | 'analysis';

export interface ModBarProps {
  view: AppView;
  onViewChange: (view: AppView) => void;
  onDisconnect: () => void;
  kendiKanalim: boolean;
}
