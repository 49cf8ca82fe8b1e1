import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { migrateAiAnahtar } from './ai/keyMigration';
import { App } from './shell/App';
import { ErrorBoundary } from './shell/ErrorBoundary';
import './shell/base.css';

// A key left in the settings record by an older version moves to the keyring.
void migrateAiAnahtar();

const root = document.getElementById('root')!;
// index.html drew the connect screen already; the first render replaces it.
if (root.querySelector('[data-static]')) document.documentElement.classList.add('static-start');

createRoot(root).render(
  <StrictMode>
    <ErrorBoundary>
      <App />
    </ErrorBoundary>
  </StrictMode>,
);
