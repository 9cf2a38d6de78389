import { loadDocumentTemplate } from "../../src/templates/document/index";
import { setLookRoot } from "../../src/editor/registry";

export const Z = "\u200b";
/** Text framed by its edge characters. */
export const t = (text: string): string => Z + text + Z;

let loaded = false;
export function useDocumentTemplate(): void {
  if (!loaded) loadDocumentTemplate();
  loaded = true;
}

/** A document root holding the HTML, connected to the page. */
export function body(html: string, attributes: Record<string, string> = {}): HTMLElement {
  useDocumentTemplate();
  const root = document.createElement("w-body");
  for (const [name, value] of Object.entries(attributes)) root.setAttribute(name, value);
  root.innerHTML = html;
  document.body.replaceChildren(root);
  setLookRoot(root);
  return root;
}

export function output(el: Element | null): string {
  if (!el) throw new Error("no element");
  return (el as unknown as { toOutput(): string }).toOutput();
}
