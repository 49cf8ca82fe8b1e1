// The front end proper: loaded by main.tsx once the page has been painted.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { migrateAiAnahtar } from '../ai/store/keyMigration';
import { App } from './App';
import { ErrorBoundary } from '../shell/ErrorBoundary';
import '../shell/base.css';

// A key left in the settings record by an older version moves to the keyring.
void migrateAiAnahtar();

// index.html drew the connect screen already; the first render replaces it.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <App />
    </ErrorBoundary>
  </StrictMode>,
);
