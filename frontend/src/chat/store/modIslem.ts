// The moderation request: ban, timeout and message deletion carried out by the
// account service as the paired account. It resolves when the service has
// done it and rejects with the proxy's error text; nothing is kept locally.
import { hesapServisi, type ModAction, type ModerasyonIstegi } from '../../shell/hesapServisi';

export interface ModTarget {
  kanal: string;
  hedef: string;
  /** Timeout length in whole minutes ("timeout" only). */
  dakika?: number;
  /** Message id ("mesaj-sil" only). */
  mesajId?: string;
}

export async function modIslem(islem: ModAction, veri: ModTarget): Promise<void> {
  const govde: ModerasyonIstegi = { islem, kanal: veri.kanal, hedef: veri.hedef };
  if (islem === 'timeout') govde.dakika = veri.dakika;
  if (islem === 'mesaj-sil') govde.mesajId = veri.mesajId;
  await hesapServisi.moderasyon(govde);
}
