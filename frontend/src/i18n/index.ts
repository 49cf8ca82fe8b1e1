// The translation instance: four compiled-in tables, the start language from
// local storage (Turkish when there is none), English for missing keys.
import i18n from 'i18next';
import { initReactI18next } from 'react-i18next';
import { en, es, it, tr } from './locales';

export const LANG_KEY = 'morvane:lang';

export const languages = [
  { id: 'tr', label: 'TR', title: 'Türkçe' },
  { id: 'en', label: 'EN', title: 'English' },
  { id: 'it', label: 'IT', title: 'Italiano' },
  { id: 'es', label: 'ES', title: 'Español' },
] as const;

function startLanguage(): string {
  try {
    return localStorage.getItem(LANG_KEY) || 'tr';
  } catch {
    return 'tr';
  }
}

// The root element carries the interface language: the engine's text
// handling and assistive tools read it, and so do the shell's own dialogs.
i18n.on('languageChanged', (lng) => {
  document.documentElement.lang = lng;
});

void i18n.use(initReactI18next).init({
  resources: {
    tr: { translation: tr },
    en: { translation: en },
    it: { translation: it },
    es: { translation: es },
  },
  lng: startLanguage(),
  fallbackLng: 'en',
  interpolation: { escapeValue: false },
  initAsync: false,
  // The tables hold every text; an empty lookup is never a real answer.
  returnEmptyString: false,
});

/** Switches the interface language and remembers it; a storage failure is ignored. */
export function setLanguage(id: string): void {
  void i18n.changeLanguage(id);
  try {
    localStorage.setItem(LANG_KEY, id);
  } catch {
    /* the language still changes for this run */
  }
}

export default i18n;
