// A document root of a template other than `document`, for the unit tests of that
// template (a page, and so a test file, loads a single template).
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { setLookRoot } from "../../src/editor/registry";
import { Editor } from "../../src/editor/transaction";
import { loadHtml } from "../../src/files/saved";
import { documentSource } from "../../src/output/source";

export const Z = "\u200b";
/** Text framed by its edge characters. */
export const t = (text: string): string => Z + text + Z;

export interface TemplateDoc {
  root: HTMLElement;
  editor: Editor;
  /** Replaces the document with the HTML, repaired as when a file is opened. */
  load(html: string): void;
  source(): string;
}

export function templateDoc(attributes: Record<string, string> = {}): TemplateDoc {
  const root = document.createElement("w-body");
  for (const [name, value] of Object.entries(attributes)) root.setAttribute(name, value);
  document.body.replaceChildren(root);
  setLookRoot(root);
  const editor = new Editor(root);
  return {
    root,
    editor,
    load: (html) => loadHtml(editor, html),
    source: () => documentSource(root),
  };
}

export function output(el: Element | null): string {
  if (!el) throw new Error("no element");
  return (el as unknown as { toOutput(): string }).toOutput();
}

export const golden = (name: string): string => readFileSync(join(__dirname, "golden", name), "utf8");
