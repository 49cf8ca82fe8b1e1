// A message text drawn as text nodes, links and emote images.
import { memo, useMemo } from 'react';
import { emoteImageUrl } from '../platform/kickPlatform';
import { messagePieces, openExternal } from './linkify';

export const MessageText = memo(function MessageText({ content }: { content: string }) {
  const parcalar = useMemo(() => messagePieces(content), [content]);
  if (parcalar.length === 0) return null;
  return (
    <>
      {parcalar.map((p, i) => {
        if (p.tur === 'metin') return <span key={i}>{p.metin}</span>;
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
