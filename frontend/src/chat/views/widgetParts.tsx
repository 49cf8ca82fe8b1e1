// Stand-ins for the dashboard's shared widget boxes and clock text, with the
// same names and props, so the moderation widgets render on their own. When
// the dashboard's own formatters are in the tree, import those instead and
// remove this file.

export function Yukleniyor() {
  return (
    <div className="ymp-yukle">
      <div className="spinner" />
    </div>
  );
}

export function BosKutu({ metin }: { metin: string }) {
  return <div className="ymp-bos">{metin}</div>;
}

/** The local time of day as "HH:MM"; an empty text for an unreadable time. */
export function saatDakika(v: unknown): string {
  if (typeof v !== 'number' && typeof v !== 'string') return '';
  if (typeof v === 'string' && v.trim() === '') return '';
  const d = new Date(v);
  if (!Number.isFinite(d.getTime())) return '';
  const iki = (n: number) => String(n).padStart(2, '0');
  return `${iki(d.getHours())}:${iki(d.getMinutes())}`;
}
