// Opening a damaged document: before the repair fits it to the template, text
// that the repair would drop with the element around it is put into paragraphs,
// and what cannot be kept as it was (the look, settings, missing media) is
// written down so that the user can be told.
import { mediaElements, mediaStore } from "../output/media";
import { classOf } from "../editor/registry";
import { EDGE, accepts, allowedAt, contentNodes, isDocumentElement, isSpan, isTextElement } from "../editor/text";
import { parseSafeHtml } from "./safeHtml";

export interface Salvaged {
  /** The document HTML with misplaced text kept in paragraphs. */
  html: string;
  /** What was mended, one sentence each, for the user. */
  notes: string[];
  /** How many characters other than white space the document shows (`visibleLength`). */
  length: number;
}

const visibleText = (node: Node): string => (node.textContent ?? "").replaceAll(EDGE, "").replace(/\s+/g, "");

/** The number of characters other than white space that a document shows. */
export const visibleLength = (root: Node): number => visibleText(root).length;

/** Whether the repair would remove the child with all it holds (it has no place anywhere above). */
function dropped(root: Element, parent: Element, child: Element): boolean {
  if (allowedAt(parent, child)) return false;
  if (!isDocumentElement(child) && !isSpan(child)) return false;
  const cls = classOf(child);
  if (cls?.unwrapsWhereDisallowed === true && isTextElement(parent)) return false;
  const container = cls?.defaultContainer ?? null;
  if (container !== null && accepts(parent, container)) return false;
  if (parent === root) return true;
  for (let a = parent.parentElement; a; a = a === root ? null : a.parentElement) {
    if (accepts(a, child.localName) || (container !== null && accepts(a, container))) return false;
  }
  return true;
}

/** Keeps the text of elements that stand where nothing accepts them: text elements become paragraphs, others open up. */
function keepMisplacedText(root: Element, notes: Set<string>): void {
  const paragraphTag = classOf(root)?.defaultChild ?? "w-paragraph";
  const doc = root.ownerDocument;
  const stack: Element[] = [root];
  while (stack.length > 0) {
    const parent = stack.pop() as Element;
    let i = 0;
    while (i < parent.childNodes.length) {
      const child = parent.childNodes[i];
      i++;
      if (child.nodeType !== 1) continue;
      const el = child as Element;
      if (!isDocumentElement(el) && !isSpan(el)) {
        // The repair opens up every foreign element; doing it first shows where its content lands.
        i--;
        el.replaceWith(...Array.from(el.childNodes));
        continue;
      }
      if (!dropped(root, parent, el) || visibleText(el) === "") {
        stack.push(el);
        continue;
      }
      const label = classOf(el)?.label ?? "formatted text";
      if (isTextElement(el)) {
        const paragraph = doc.createElement(paragraphTag);
        paragraph.append(...contentNodes(el));
        el.replaceWith(paragraph);
        notes.add(`A ${label.toLowerCase()} stood where it cannot be; its text is kept as a paragraph.`);
        stack.push(paragraph);
      } else {
        // Its children take its place and are looked at in turn.
        i--;
        el.replaceWith(...Array.from(el.childNodes));
        notes.add(`A ${label.toLowerCase()} stood where it cannot be; its text is kept.`);
      }
    }
  }
}

function rootNotes(root: Element, notes: Set<string>): void {
  const cls = classOf(root);
  if (!cls) return;
  for (const attr of Array.from(root.attributes)) {
    const { name, value } = attr;
    if (!cls.attributes.includes(name)) notes.add(`The unknown setting "${name}" was left out.`);
    else if (!cls.validAttribute(name, value)) {
      notes.add(
        name === "look"
          ? `The look "${value}" is not one of this template's; the document takes the first look.`
          : `The setting "${name}" cannot be "${value}"; it takes its default.`,
      );
    }
  }
}

function mediaNotes(root: Element, media: ReadonlyMap<string, Uint8Array>, notes: Set<string>): void {
  const tags = mediaElements();
  if (tags.length === 0) return;
  for (const el of Array.from(root.querySelectorAll(tags.join(",")))) {
    const src = el.getAttribute("src");
    if (src === null || src === "" || media.has(src) || mediaStore.get(src) !== undefined) continue;
    notes.add(`The document uses ${src}, which is missing from the file.`);
  }
}

/** Mends what the repair would lose silently, and says what could not be kept. */
export function salvage(html: string, media: ReadonlyMap<string, Uint8Array>): Salvaged {
  const parsed = parseSafeHtml(html);
  const only = parsed.children.length === 1 ? parsed.children[0] : null;
  const root = only && only.localName === "w-body" ? only : parsed;
  const notes = new Set<string>();
  if (root !== parsed) rootNotes(root, notes);
  keepMisplacedText(root, notes);
  mediaNotes(root, media, notes);
  return { html: root === parsed ? parsed.innerHTML : root.outerHTML, notes: [...notes], length: visibleLength(root) };
}

/** The message that tells what opening mended; empty when nothing was. */
export function salvageMessage(notes: readonly string[]): string {
  if (notes.length === 0) return "";
  return ["The document was damaged; it opened with these changes:", ...notes.map((n) => `- ${n}`)].join("\n");
}
