// The fonts a document can choose for its title and its text.
import type { FontEntry, FontSettings } from "../editor/template";

// Each font's own names first; then, where one exists, a free face with the same metrics that
// Debian installs (Liberation, TeX Gyre, URW), so the document keeps its lines without the original.
export const fontList: readonly FontEntry[] = [
  { id: "georgia", label: "Georgia", generic: "serif", families: ["Georgia"] },
  { id: "times", label: "Times", generic: "serif", families: ["Times New Roman", "Times", "Liberation Serif", "TeX Gyre Termes", "Nimbus Roman"] },
  { id: "palatino", label: "Palatino", generic: "serif", families: ["Palatino Linotype", "Palatino", "Book Antiqua", "TeX Gyre Pagella", "P052"] },
  { id: "charter", label: "Charter", generic: "serif", families: ["Charter", "Bitstream Charter", "XCharter"] },
  { id: "garamond", label: "Garamond", generic: "serif", families: ["Garamond", "EB Garamond", "Baskerville"] },
  { id: "baskerville", label: "Baskerville", generic: "serif", families: ["Baskerville", "Baskerville Old Face"] },
  { id: "didot", label: "Didot", generic: "serif", families: ["Didot", "Bodoni 72", "Bodoni MT"] },
  { id: "rockwell", label: "Rockwell", generic: "serif", families: ["Rockwell", "Roboto Slab"] },
  { id: "helvetica", label: "Helvetica", generic: "sans-serif", families: ["Helvetica Neue", "Helvetica", "Arial", "Liberation Sans", "TeX Gyre Heros", "Nimbus Sans"] },
  { id: "avenir", label: "Avenir", generic: "sans-serif", families: ["Avenir Next", "Avenir", "Nunito Sans"] },
  { id: "futura", label: "Futura", generic: "sans-serif", families: ["Futura", "Century Gothic", "URW Gothic", "TeX Gyre Adventor"] },
  { id: "optima", label: "Optima", generic: "sans-serif", families: ["Optima", "Candara"] },
  { id: "trebuchet", label: "Trebuchet", generic: "sans-serif", families: ["Trebuchet MS"] },
  { id: "verdana", label: "Verdana", generic: "sans-serif", families: ["Verdana", "DejaVu Sans"] },
  { id: "courier", label: "Courier", generic: "monospace", families: ["Courier New", "Courier", "Liberation Mono", "TeX Gyre Cursor", "Nimbus Mono PS"] },
];

export const fontPairs: FontSettings["fontPairs"] = [
  { label: "Classic", title: "georgia", text: "georgia" },
  { label: "Book", title: "palatino", text: "palatino" },
  { label: "Newspaper", title: "didot", text: "times" },
  { label: "Editorial", title: "baskerville", text: "garamond" },
  { label: "Modern", title: "helvetica", text: "helvetica" },
  { label: "Friendly", title: "trebuchet", text: "verdana" },
  { label: "Geometric", title: "futura", text: "avenir" },
  { label: "Elegant", title: "optima", text: "georgia" },
  { label: "Sturdy", title: "rockwell", text: "palatino" },
  { label: "Typewriter", title: "courier", text: "courier" },
];

export const fontAttributes = { title: "title-font", text: "text-font" } as const;

export const fontSettings: FontSettings = { fontList, fontPairs, fontAttributes };

export function isFont(id: string | null | undefined): boolean {
  return fontList.some((font) => font.id === id);
}

/** The font id an attribute names, when it is a font of the list. */
export function fontOf(el: Element, attribute: string): string | undefined {
  const id = el.getAttribute(attribute);
  return id !== null && isFont(id) ? id : undefined;
}

export function fontClass(id: string): string {
  return `font-${id}`;
}

/** The font's families as a tuple of the language: ("A", "B",). */
export function quorelFonts(id: string): string {
  const font = fontList.find((f) => f.id === id);
  return "(" + (font?.families ?? []).map((f) => JSON.stringify(f)).join(", ") + ",)";
}

/** Editing-view rules of every font: for the text, the title and the span format. */
export function fontStyles(): string {
  const rules: string[] = [];
  for (const font of fontList) {
    const family = `font-family: ${[...font.families.map((f) => JSON.stringify(f)), font.generic].join(", ")};`;
    rules.push(`.text > w-body[text-font="${font.id}"] { ${family} }`);
    rules.push(`.text > w-body[title-font="${font.id}"] w-title { ${family} }`);
    rules.push(`span.font-${font.id} { ${family} }`);
  }
  return rules.join("\n");
}
