// A chapter: the heading of level 1, referred to as "Chapter", which draws beside
// itself the list of its chapter's sections. The look decides whether the list shows
// (its sheet sets `--chapter-contents` to a display value) and how wide the margin is.
import { classOf } from "../../editor/registry";
import { documentRootOf, headingNumbers } from "../../editor/ids";
import { stripEdges } from "../../editor/text";
import { onDocumentChange } from "../../view/documentChanges";
import { standsFor } from "../../view/textView";
import { sectionElement } from "../document/sectionElement";

const SectionBase = sectionElement(1, "Chapter");

export interface ChapterEntry {
  section: Element;
  number: string;
  text: string;
}

/**
 * The sections of a chapter: the numbered headings one level deeper than it that
 * follow it, up to the next numbered heading of its level or higher.
 */
export function chapterEntries(heading: Element): ChapterEntry[] {
  const level = classOf(heading)?.level;
  const parent = heading.parentElement;
  if (typeof level !== "number" || !parent) return [];
  const numbers = headingNumbers(parent);
  const entries: ChapterEntry[] = [];
  for (let next = heading.nextElementSibling; next; next = next.nextElementSibling) {
    const cls = classOf(next);
    if (!cls?.numbered || cls.level === null) continue;
    if (cls.level <= level) break;
    if (cls.level === level + 1) entries.push({ section: next, number: numbers.get(next) ?? "", text: stripEdges(next.textContent ?? "") });
  }
  return entries;
}

const STYLE = [
  ":host { position: relative; }",
  ".contents { display: var(--chapter-contents, none); position: absolute; top: 0;",
  "  left: calc(100% - var(--margin, 300px) + var(--gap, 26px)); width: calc(var(--margin, 300px) - 2 * var(--gap, 26px));",
  "  font-size: 0.5em; font-weight: normal; line-height: 1.4; text-align: left; grid-template-columns: auto 1fr; column-gap: 0.8em; row-gap: 0.25em;",
  "  user-select: none; -webkit-user-select: none; }",
  ".contents > span { cursor: pointer; }",
  ".contents > .number { color: var(--chapter-contents-number, inherit); }",
].join("\n");

export class Section extends SectionBase {
  #release: (() => void) | null = null;
  #shown: string | null = null;

  connectedCallback(): void {
    this.draw();
    queueMicrotask(() => this.draw());
    this.#release = onDocumentChange(documentRootOf(this), this, () => this.draw());
  }

  disconnectedCallback(): void {
    this.#release?.();
    this.#release = null;
  }

  /** Redraws the list, only when the text of its entries changed. */
  draw(): void {
    const entries = chapterEntries(this);
    const text = entries.map((entry) => `${entry.number}\t${entry.text}`).join("\n");
    let shadow = this.shadowRoot;
    if (shadow && text === this.#shown) {
      // The same texts may stand for other sections now: keep the links right.
      this.#link(shadow, entries);
      return;
    }
    if (!shadow) {
      shadow = this.attachShadow({ mode: "open" });
      const style = document.createElement("style");
      style.textContent = STYLE;
      const contents = document.createElement("div");
      contents.className = "contents";
      contents.setAttribute("contenteditable", "false");
      contents.setAttribute("part", "chapter-contents");
      shadow.append(style, document.createElement("slot"), contents);
    }
    this.#shown = text;
    const contents = shadow.querySelector(".contents") as HTMLElement;
    const spans: HTMLElement[] = [];
    for (const entry of entries) {
      const number = document.createElement("span");
      number.className = "number";
      number.append(document.createTextNode(entry.number));
      const title = document.createElement("span");
      title.className = "title";
      title.append(document.createTextNode(entry.text));
      spans.push(number, title);
    }
    contents.replaceChildren(...spans);
    this.#link(shadow, entries);
  }

  #link(shadow: ShadowRoot, entries: readonly ChapterEntry[]): void {
    const spans = Array.from(shadow.querySelectorAll(".contents > span"));
    entries.forEach((entry, i) => {
      standsFor(spans[2 * i], entry.section);
      standsFor(spans[2 * i + 1], entry.section);
    });
  }
}
Object.defineProperty(Section, "name", { value: "w-section" });
