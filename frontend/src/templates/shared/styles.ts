// The editing styles of a template without looks: its own style sheet, loaded
// before its module, and the rules its module adds (the base rules of the text
// view, the font styles and the rules of its settings), which come before the
// template's sheet so that the sheet has the last word.
import type { Setting } from "../../editor/template";
import { fontStyles } from "../../output/fonts";
import { settingsCss } from "../../output/settings";

const SHEET = "data-template-sheet";
const RULES = "data-template-rules";

/** Adds (or replaces) the template's own style sheet in the page's head. */
export function addTemplateSheet(name: string, css: string): HTMLStyleElement | null {
  if (typeof document === "undefined") return null;
  let sheet = document.head.querySelector<HTMLStyleElement>(`style[${SHEET}]`);
  if (!sheet) {
    sheet = document.createElement("style");
    document.head.append(sheet);
  }
  sheet.setAttribute(SHEET, name);
  sheet.textContent = css;
  return sheet;
}

/**
 * The template's style sheet first, then its module: the loader the registry
 * gives a template that has a `style.css` of its own.
 */
export function withStyleSheet<T>(name: string, sheet: () => Promise<{ default: string }>, load: () => Promise<T>): () => Promise<T> {
  return async () => {
    addTemplateSheet(name, (await sheet()).default);
    return load();
  };
}

/**
 * The rules the module adds: the given base rules, the font styles (when the
 * template has fonts) and its settings' rules, in a style element placed before
 * the template's own sheet.
 */
export function installTemplateStyles(options: { base?: string; fonts?: boolean; parameters?: readonly Setting[] }): HTMLStyleElement | null {
  if (typeof document === "undefined") return null;
  let rules = document.head.querySelector<HTMLStyleElement>(`style[${RULES}]`);
  if (!rules) {
    rules = document.createElement("style");
    rules.setAttribute(RULES, "");
  }
  const sheet = document.head.querySelector(`style[${SHEET}]`);
  if (sheet) document.head.insertBefore(rules, sheet);
  else document.head.append(rules);
  rules.textContent = [options.base ?? "", options.fonts ? fontStyles() : "", settingsCss(options.parameters ?? [])]
    .filter((part) => part !== "")
    .join("\n");
  return rules;
}
