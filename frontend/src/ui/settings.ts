// The user's preferences: the theme and, per theme, the caret and desk colours.
// Read and normalised from local storage (or the native host's global), stored
// as JSON, and applied to the page as theme properties.
import { inNativeHost } from "../shell/bridge";

export const THEMES = [
  { id: "normal", label: "Normal", dark: false },
  { id: "dark", label: "Dark", dark: true },
  { id: "solarized", label: "Solarized", dark: false },
  { id: "nord", label: "Nord", dark: true },
  { id: "dracula", label: "Dracula", dark: true },
  { id: "gruvbox-dark", label: "Gruvbox dark", dark: true },
  { id: "gruvbox-light", label: "Gruvbox light", dark: false },
  { id: "monokai", label: "Monokai", dark: true },
  { id: "solarized-dark", label: "Solarized dark", dark: true },
  { id: "sepia", label: "Sepia", dark: false },
  { id: "forest", label: "Forest", dark: false },
  { id: "ocean", label: "Ocean", dark: true },
  { id: "contrast", label: "High contrast", dark: true },
] as const;

export type ThemeId = (typeof THEMES)[number]["id"];

export interface ThemeColors {
  /** Null: the theme's own caret; a "#rrggbb" colour; or "rainbow". */
  caretColor: string | null;
  /** Null: the theme's own desk; or a "#rrggbb" colour. */
  deskColor: string | null;
}

export interface UserSettings {
  theme: ThemeId;
  colors: Record<ThemeId, ThemeColors>;
}

export const SETTINGS_KEY = "tarvel.settings";
export const RAINBOW = "linear-gradient(red, orange, yellow, green, blue, indigo, violet)";
export const APPEARANCE_EVENT = "tarvel:appearance";

const COLOR = /^#[0-9a-fA-F]{6}$/;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

export const isThemeId = (value: unknown): value is ThemeId => THEMES.some((t) => t.id === value);

/** A colour written as "#" and six hexadecimal digits, else null. */
export const colorOrNull = (value: unknown): string | null =>
  typeof value === "string" && COLOR.test(value) ? value : null;

export function defaultSettings(): UserSettings {
  const colors = {} as Record<ThemeId, ThemeColors>;
  for (const { id } of THEMES) colors[id] = { caretColor: null, deskColor: null };
  return { theme: "normal", colors };
}

function themeColors(value: unknown): ThemeColors {
  const record = isRecord(value) ? value : {};
  return {
    caretColor: record.caretColor === "rainbow" ? "rainbow" : colorOrNull(record.caretColor),
    deskColor: colorOrNull(record.deskColor),
  };
}

/** The settings a value stands for, whatever its source. */
export function normalizeSettings(value: unknown): UserSettings {
  const record = isRecord(value) ? value : {};
  const settings = defaultSettings();
  const colors = isRecord(record.colors) ? record.colors : null;
  for (const { id } of THEMES) {
    if (colors) settings.colors[id] = themeColors(colors[id]);
    else if (id === "normal") {
      // An older release kept one pair at the top level, writing its defaults out.
      const old = themeColors(record);
      if (old.caretColor?.toLowerCase() === "#000000") old.caretColor = null;
      if (old.deskColor?.toLowerCase() === "#86b3e6") old.deskColor = null;
      settings.colors.normal = old;
    }
  }
  settings.theme = isThemeId(record.theme) ? record.theme : "normal";
  return settings;
}

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** The stored settings, or the native host's; anything unreadable gives the defaults. */
export function readSettings(): UserSettings {
  if (inNativeHost()) {
    const global = (globalThis as { tarvelMacSettings?: unknown }).tarvelMacSettings;
    return normalizeSettings(typeof global === "string" ? parse(global) : global);
  }
  let text: string | null = null;
  try {
    text = storage()?.getItem(SETTINGS_KEY) ?? null;
  } catch {
    text = null;
  }
  return normalizeSettings(text === null ? {} : parse(text));
}

function parse(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return {};
  }
}

/** Writes the settings; a full or refused storage is ignored. */
export function storeSettings(settings: UserSettings): void {
  try {
    storage()?.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // The change still holds for this page.
  }
}

/** Puts the settings on the page; tells the drawings to draw again when the theme changed. */
export function applySettings(settings: UserSettings, text: HTMLElement): void {
  const doc = text.ownerDocument;
  const root = doc.documentElement;
  const changed = root.getAttribute("data-theme") !== settings.theme;
  root.setAttribute("data-theme", settings.theme);
  const { caretColor, deskColor } = settings.colors[settings.theme];
  if (caretColor === "rainbow") text.style.setProperty("--caret-background", RAINBOW);
  else if (caretColor !== null) text.style.setProperty("--caret-background", caretColor);
  else text.style.removeProperty("--caret-background");
  if (deskColor !== null) root.style.setProperty("--ui-desk", deskColor);
  else root.style.removeProperty("--ui-desk");
  if (changed) doc.dispatchEvent(new Event(APPEARANCE_EVENT));
}
