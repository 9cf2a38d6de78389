// A new element of a registered class, with its parts and its starting text. Kept
// apart from the insert commands: typing and table edits make elements too, and
// the insert commands use typing's deletions.
import { classFor } from "./registry";
import { EDGE } from "./text";

/** A new element with its parts (given ones first, else created); null when a part cannot be made. */
export function newElement(doc: Document, tag: string, given: readonly Element[] = []): Element | null {
  const cls = classFor(tag);
  if (!cls) return null;
  const el = doc.createElement(tag);
  for (const part of cls.parts) {
    const child = given.find((g) => g.localName === part.tag) ?? (part.creatable ? newElement(doc, part.tag) : null);
    if (!child) return null;
    el.appendChild(child);
  }
  if (cls.content === "text") el.appendChild(doc.createTextNode(EDGE + cls.newText + EDGE));
  return el;
}
