// Catches a rendering failure anywhere below it and replaces the page with a
// crash panel; a reload is the only way out.
import { Component, type ErrorInfo, type ReactNode } from 'react';

interface State {
  hasError: boolean;
  error: unknown;
  componentStack: string | null;
}

export class ErrorBoundary extends Component<{ children?: ReactNode }, State> {
  state: State = { hasError: false, error: null, componentStack: null };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { hasError: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    this.setState({ componentStack: info.componentStack ?? null });
    console.error('ErrorBoundary caught an error', error, info.componentStack);
  }

  render() {
    if (!this.state.hasError) return this.props.children;
    return (
      <div className="crash-panel" role="alert">
        <h2>React Crash (ErrorBoundary)</h2>
        <pre>{String(this.state.error)}</pre>
        {this.state.componentStack && <pre className="stack">{this.state.componentStack}</pre>}
        <button onClick={() => window.location.reload()}>Reload</button>
      </div>
    );
  }
}
