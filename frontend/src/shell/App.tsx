// Minimal root until the full shell lands: shows the product and the version.
import { useEffect, useState } from 'react';
import { getVersion } from './api';

export function App() {
  const [version, setVersion] = useState('');
  useEffect(() => {
    getVersion().then(setVersion, () => setVersion(''));
  }, []);
  return (
    <main className="app-root" data-testid="app-root">
      <h1>MORVANE</h1>
      {version && <p className="app-version">v{version}</p>}
    </main>
  );
}
