// Toasts: short messages in the lower right corner, kept in the store.
import type { StateCreator } from 'zustand';

export type ToastType = 'success' | 'error' | 'warning' | 'info';

export interface ToastEylem {
  etiket: string;
  fn: (id: number) => void;
}

export interface Toast {
  id: number;
  message: string;
  type: ToastType;
  eylemler: ToastEylem[] | null;
}

export interface ToastOptions {
  /** Keep the toast until an action or other code closes it. */
  kalici?: boolean;
  eylemler?: ToastEylem[] | null;
}

export type ToastPatch = Partial<Pick<Toast, 'message' | 'type' | 'eylemler'>>;

export const TOAST_MS = 3000;

export interface ToastSlice {
  toasts: Toast[];
  addToast: (message: string, type?: ToastType, options?: ToastOptions) => number;
  toastGuncelle: (id: number, patch: ToastPatch) => void;
  toastKapat: (id: number) => void;
}

// Page-wide: ids are never reused within a page load.
let sonToastId = 0;

export const createToastSlice: StateCreator<ToastSlice, [], [], ToastSlice> = (set, get) => ({
  toasts: [],
  addToast: (message, type = 'success', options) => {
    const id = ++sonToastId;
    const toast: Toast = { id, message, type, eylemler: options?.eylemler ?? null };
    set((s) => ({ toasts: [...s.toasts, toast] }));
    if (!options?.kalici) setTimeout(() => get().toastKapat(id), TOAST_MS);
    return id;
  },
  toastGuncelle: (id, patch) => {
    if (!get().toasts.some((t) => t.id === id)) return;
    const { message, type, eylemler } = patch;
    const fields: ToastPatch = {};
    if (message !== undefined) fields.message = message;
    if (type !== undefined) fields.type = type;
    if (eylemler !== undefined) fields.eylemler = eylemler;
    set((s) => ({ toasts: s.toasts.map((t) => (t.id === id ? { ...t, ...fields } : t)) }));
  },
  toastKapat: (id) => {
    if (!get().toasts.some((t) => t.id === id)) return;
    set((s) => ({ toasts: s.toasts.filter((t) => t.id !== id) }));
  },
});
