import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { aiAnahtariniTasi } from './ai/anahtarTasima';
import { App } from './shell/App';
import { ErrorBoundary } from './shell/ErrorBoundary';
import './shell/base.css';

// A key left in the settings record by an older version moves to the keyring.
void aiAnahtariniTasi();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ErrorBoundary>
      <App />
    </ErrorBoundary>
  </StrictMode>,
);
