// One switch row of the bot card: a click anywhere on the row toggles it.
export interface AyarAnahtariProps {
  ad: string;
  aciklama: string;
  acik: boolean;
  islemde: boolean;
  onDegis: (acik: boolean) => void;
}

export function AyarAnahtari({ ad, aciklama, acik, islemde, onDegis }: AyarAnahtariProps) {
  return (
    <label className="ym-anahtar">
      <input type="checkbox" checked={acik} disabled={islemde} onChange={(e) => onDegis(e.target.checked)} />
      <span className="ym-anahtar-metin">
        <span className="ym-anahtar-ad">{ad}</span>
        <small className="ym-anahtar-aciklama">{aciklama}</small>
      </span>
      {islemde && <span className="spinner" role="status" aria-label="Kaydediliyor" />}
    </label>
  );
}
