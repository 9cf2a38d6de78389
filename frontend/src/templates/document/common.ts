// Shared pieces of the document template's element declarations.
import { classOf } from "../../editor/registry";
import { documentRootOf } from "../../editor/ids";

/** Inline elements of paragraphs, items and quotes, in this order. */
export const INLINE = [
  "w-line-break",
  "w-footnote",
  "w-marginnote",
  "w-ref",
  "w-cite",
  "w-quorel",
  "w-space",
  "w-math",
  "w-inline-quote",
] as const;

/** Inline elements of notes and cells (no margin notes; cells also no notes of notes). */
export const NOTE_INLINE = ["w-line-break", "w-ref", "w-cite", "w-quorel", "w-space", "w-math", "w-inline-quote"] as const;

/** Inline elements of terms, inline quotes and attributions. */
export const PLAIN_INLINE = ["w-ref", "w-cite", "w-quorel", "w-space", "w-math"] as const;

/** The first child element with that tag. */
export function childOf(el: Element, tag: string): Element | null {
  for (const child of Array.from(el.children)) if (child.localName === tag) return child;
  return null;
}

export function outputOf(el: Element | null): string {
  return el && classOf(el) ? (el as unknown as { toOutput(): string }).toOutput() : "";
}

export function rootOf(el: Element): Element {
  return documentRootOf(el);
}
