// A message text drawn as text nodes, links and emote images.
import { memo, useMemo } from 'react';
import { emoteImageUrl } from '../platform/kickPlatform';
import { messagePieces, openExternal } from './linkify';

/** `links` false draws web addresses as plain text (quotes of replies). */
export const MessageText = memo(function MessageText({ content, links = true }: { content: string; links?: boolean }) {
  const parcalar = useMemo(() => messagePieces(content, links), [content, links]);
  if (parcalar.length === 0) return null;
  return (
    <>
      {parcalar.map((p, i) => {
        // Text goes in as bare text: a busy list draws thousands of rows a second.
        if (p.tur === 'metin') return p.metin;
        if (p.tur === 'emote')
          return (
            <img
              key={i}
              className="chat-emote"
              src={emoteImageUrl(p.id)}
              alt={p.ad}
              title={p.ad}
              draggable={false}
            />
          );
        return (
          <a
            key={i}
            className="msg-link"
            data-testid="msg-link"
            href={p.href}
            target="_blank"
            rel="noopener noreferrer"
            onClick={(e) => {
              // The window never navigates: the system browser opens the link.
              e.preventDefault();
              openExternal(p.href);
            }}
          >
            {p.metin}
          </a>
        );
      })}
    </>
  );
});
