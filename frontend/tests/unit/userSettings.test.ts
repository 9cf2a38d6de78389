// The user's preferences: normalising any record, storing and reading back,
// and applying the theme and the caret and desk colours to the page.
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  APPEARANCE_EVENT,
  RAINBOW,
  SETTINGS_KEY,
  THEMES,
  applySettings,
  defaultSettings,
  normalizeSettings,
  readSettings,
  storeSettings,
  type UserSettings,
} from "../../src/ui/settings";

const withNormal = (normal: Partial<UserSettings["colors"]["normal"]>, theme = "normal"): UserSettings => {
  const s = defaultSettings();
  s.theme = theme as UserSettings["theme"];
  s.colors.normal = { ...s.colors.normal, ...normal };
  return s;
};

afterEach(() => {
  localStorage.clear();
  delete (window as { webkit?: unknown }).webkit;
  delete (globalThis as { tarvelMacSettings?: unknown }).tarvelMacSettings;
  document.documentElement.removeAttribute("data-theme");
  document.documentElement.removeAttribute("style");
});

describe("normalising the user settings", () => {
  it("lists the thirteen themes and gives every one empty choices by default", () => {
    expect(THEMES.map((t) => t.id)).toEqual([
      "normal", "dark", "solarized", "nord", "dracula", "gruvbox-dark", "gruvbox-light",
      "monokai", "solarized-dark", "sepia", "forest", "ocean", "contrast",
    ]);
    const d = defaultSettings();
    expect(d.theme).toBe("normal");
    expect(Object.values(d.colors).every((c) => c.caretColor === null && c.deskColor === null)).toBe(true);
    expect(Object.keys(d.colors)).toHaveLength(13);
  });

  it.each<[string, unknown, UserSettings]>([
    ["an older record with its defaults written out", { caretColor: "#ff0000", deskColor: "#86B3E6" }, withNormal({ caretColor: "#ff0000" })],
    ["an older record's black caret and own desk", { caretColor: "#000000", deskColor: "#123456" }, withNormal({ deskColor: "#123456" })],
    ["an unknown theme", { theme: "nope" }, defaultSettings()],
    ["a named colour", { colors: { normal: { caretColor: "red", deskColor: "#12345" } } }, defaultSettings()],
    ["the rainbow caret", { colors: { normal: { caretColor: "rainbow" } } }, withNormal({ caretColor: "rainbow" })],
    ["a string", "settings", defaultSettings()],
    ["null", null, defaultSettings()],
    ["a list", [1, 2], defaultSettings()],
    ["a theme kept", { theme: "nord" }, withNormal({}, "nord")],
  ])("reads %s", (_, value, expected) => {
    expect(normalizeSettings(value)).toEqual(expected);
  });

  it("takes each theme's choices from its own field once the record has colours, ignoring the top level", () => {
    const s = normalizeSettings({
      theme: "dark",
      caretColor: "#ff0000",
      colors: { dark: { caretColor: "#ABCDEF", deskColor: "#010203" }, nord: { deskColor: "rainbow" } },
    });
    expect(s.colors.dark).toEqual({ caretColor: "#ABCDEF", deskColor: "#010203" });
    expect(s.colors.normal).toEqual({ caretColor: null, deskColor: null });
    expect(s.colors.nord).toEqual({ caretColor: null, deskColor: null });
  });
});

describe("storing and reading the user settings", () => {
  it("reads back what was stored, and gives the defaults for an unparsable record", () => {
    const s = withNormal({ caretColor: "rainbow" }, "sepia");
    storeSettings(s);
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY) ?? "")).toEqual(s);
    expect(readSettings()).toEqual(s);
    localStorage.setItem(SETTINGS_KEY, "{not json");
    expect(readSettings()).toEqual(defaultSettings());
  });

  it("ignores a storage that refuses to write or read", () => {
    storeSettings(withNormal({}, "dark"));
    const own = Object.getOwnPropertyDescriptor(window, "localStorage")!;
    const refusing = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("quota");
      },
    };
    Object.defineProperty(window, "localStorage", { configurable: true, get: () => refusing });
    try {
      expect(() => storeSettings(defaultSettings())).not.toThrow();
      expect(readSettings()).toEqual(defaultSettings());
      Object.defineProperty(window, "localStorage", {
        configurable: true,
        get() {
          throw new Error("blocked");
        },
      });
      expect(() => storeSettings(defaultSettings())).not.toThrow();
      expect(readSettings()).toEqual(defaultSettings());
    } finally {
      Object.defineProperty(window, "localStorage", own);
    }
  });

  it("in the native host reads the host's global, never local storage", () => {
    (window as { webkit?: unknown }).webkit = { messageHandlers: { tarvel: {} } };
    storeSettings(withNormal({}, "dark"));
    (globalThis as { tarvelMacSettings?: unknown }).tarvelMacSettings = { theme: "ocean" };
    expect(readSettings().theme).toBe("ocean");
    (globalThis as { tarvelMacSettings?: unknown }).tarvelMacSettings = '{"theme":"forest"}';
    expect(readSettings().theme).toBe("forest");
    delete (globalThis as { tarvelMacSettings?: unknown }).tarvelMacSettings;
    expect(readSettings()).toEqual(defaultSettings());
  });
});

describe("applying the user settings", () => {
  it("sets the theme, the caret paint and the desk, and tells the drawings only when the theme changed", () => {
    const text = document.createElement("div");
    document.body.append(text);
    const heard = vi.fn();
    document.addEventListener(APPEARANCE_EVENT, heard);
    const root = document.documentElement;
    try {
      const s = defaultSettings();
      s.theme = "dark";
      s.colors.dark = { caretColor: "rainbow", deskColor: "#102030" };
      applySettings(s, text);
      expect(root.getAttribute("data-theme")).toBe("dark");
      expect(text.style.getPropertyValue("--caret-background")).toBe(RAINBOW);
      expect(root.style.getPropertyValue("--ui-desk")).toBe("#102030");
      expect(heard).toHaveBeenCalledTimes(1);

      s.colors.dark = { caretColor: "#ff0000", deskColor: null };
      applySettings(s, text);
      expect(text.style.getPropertyValue("--caret-background")).toBe("#ff0000");
      expect(root.style.getPropertyValue("--ui-desk")).toBe("");
      expect(heard).toHaveBeenCalledTimes(1);

      s.theme = "normal";
      applySettings(s, text);
      expect(text.style.getPropertyValue("--caret-background")).toBe("");
      expect(heard).toHaveBeenCalledTimes(2);
    } finally {
      document.removeEventListener(APPEARANCE_EVENT, heard);
      text.remove();
    }
  });
});
