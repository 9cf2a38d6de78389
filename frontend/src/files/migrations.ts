// Rewrites of documents written by former templates, run on a detached `w-body`.
import { classOf } from "../editor/registry";
import { accepts } from "../editor/text";

const COVER_PARTS: Readonly<Record<string, string>> = {
  "w-cover-title": "w-title",
  "w-cover-subtitle": "w-subtitle",
  "w-cover-authors": "w-author",
  "w-cover-date": "w-date",
  "w-cover-abstract": "w-abstract",
};

/** The cover of former templates becomes the plain title blocks, in its place; what the template lacks becomes paragraphs. */
export function uncover(body: Element): void {
  for (const cover of Array.from(body.querySelectorAll("w-cover"))) {
    for (const child of Array.from(cover.children)) {
      const tag = Object.hasOwn(COVER_PARTS, child.localName) ? COVER_PARTS[child.localName] : undefined;
      if (!tag) continue;
      if (!accepts(body, tag)) {
        // A template without that element (an abstract in a plain document) keeps its text
        // as the blocks it holds, or else as one paragraph.
        if (Array.from(child.children).some((c) => accepts(body, c.localName))) cover.before(...Array.from(child.childNodes));
        else {
          const paragraph = cover.ownerDocument.createElement(classOf(body)?.defaultChild ?? "w-paragraph");
          paragraph.append(...Array.from(child.childNodes));
          cover.before(paragraph);
        }
        continue;
      }
      const plain = cover.ownerDocument.createElement(tag);
      plain.append(...Array.from(child.childNodes));
      cover.before(plain);
    }
    cover.remove();
  }
}
