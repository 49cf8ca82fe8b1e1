export interface FakeConnection {
  key: string;
  subscriptions: Set<string>;
  closed: boolean;
}
export interface FakePusher {
  port: number;
  connections: FakeConnection[];
  refuse: Set<string>;
  open(): FakeConnection[];
  send(channel: string, event: string, payload: unknown): void;
  refuseOpen(conn: FakeConnection, code?: number): void;
  close(): Promise<void>;
}
export function startFakePusher(): Promise<FakePusher>;
