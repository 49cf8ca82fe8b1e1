// The conversation panel of the topic chats and the research dialog: the first
// answer, the questions and answers, and the question form.
import { useEffect, useRef, useState } from 'react';
import type { AiChat } from './store/aiSlice';
import { Icon } from './icons';
import './ai.css';

export interface AiChatTexts {
  generating: string;
  firstAnswerLabel: string;
  typing: string;
  placeholder: string;
  send: string;
}

interface Props {
  title: string;
  subtitle: string;
  backText: string;
  onBack: () => void;
  chat: AiChat | undefined;
  texts: AiChatTexts;
  onSend: (text: string) => void;
}

export function AiChatView({ title, subtitle, backText, onBack, chat, texts, onSend }: Props) {
  const [input, setInput] = useState('');
  const areaRef = useRef<HTMLDivElement>(null);
  const history = chat?.chatHistory ?? [];
  const generating = chat?.isGenerating ?? false;

  // Every change of the history (first answer, question, reply) scrolls to the end.
  useEffect(() => {
    const el = areaRef.current;
    el?.scrollTo?.({ top: el.scrollHeight, behavior: 'smooth' });
  }, [chat?.chatHistory]);

  const submit = (e: React.FormEvent) => {
    e.preventDefault();
    if (generating || input.trim() === '') return;
    onSend(input);
    setInput('');
  };

  return (
    <div className="ai-chat-view">
      <div className="ai-chat-head">
        <button className="ai-back-btn" onClick={onBack}>
          {Icon.back(14)}
          <span>{backText}</span>
        </button>
        <div className="ai-chat-titles">
          <div className="ai-chat-title">{title}</div>
          <div className="ai-chat-subtitle">{subtitle}</div>
        </div>
      </div>
      <div className="ai-chat-area" ref={areaRef} data-testid="ai-chat-area">
        {generating && history.length === 0 ? (
          <div className="ai-chat-generating">
            <div className="ai-spin-circle" />
            <span>{texts.generating}</span>
          </div>
        ) : (
          <>
            {history.map((m, i) => (
              <div key={i} className={`ai-bubble ${m.role === 'user' ? 'user' : 'assistant'}`}>
                {i === 0 && m.role === 'assistant' && <div className="ai-bubble-label">{texts.firstAnswerLabel}</div>}
                {m.content}
              </div>
            ))}
            {!generating && history.length === 0 && chat?.strategy && (
              <div className="ai-chat-failed">{chat.strategy}</div>
            )}
            {generating && <div className="ai-chat-typing">{texts.typing}</div>}
          </>
        )}
      </div>
      <form className="ai-chat-form" onSubmit={submit}>
        <input
          className="ai-chat-input"
          value={input}
          disabled={generating}
          placeholder={texts.placeholder}
          onChange={(e) => setInput(e.target.value)}
        />
        <button className="ai-send-btn" type="submit" disabled={generating || input.trim() === ''}>
          {texts.send}
        </button>
      </form>
    </div>
  );
}
