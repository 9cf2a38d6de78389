import { element } from "../../editor/element";
import { quorelString } from "../../output/quorel";
import { icons } from "../../view/icons";
import { bibliographyEntryCount, bibliographyLines } from "../../editor/bibliography";
import { documentRootOf } from "../../editor/ids";
import { onDocumentChange } from "../../view/documentChanges";

const BibliographyBase = element("w-bibliography", {
  label: "Bibliography",
  schema: {
    content: "none",
    keepWhenEmpty: true,
    unique: true,
    attributes: [{ name: "src", valid: (value) => value.toLowerCase().endsWith(".bib") }],
  },
  icon: icons.bibliography,
  insert: { shortcut: "b", from: "file", accept: ".bib" },
  outline: true,
  word: {
    paragraphs: (el) => [
      { style: "Heading1", text: "Bibliography" },
      ...bibliographyLines(el).map((text) => ({ style: "Normal", text })),
    ],
  },
  quorel: "Bibliography",
  output: (el) => `#Bibliography(${quorelString(el.getAttribute("src") ?? "")})`,
});

/** The text of a bibliography without citations. */
export function noCitationsText(entries: number): string {
  return `No citations yet: the file has ${entries} ${entries === 1 ? "entry" : "entries"}.`;
}

export class Bibliography extends BibliographyBase {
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

  draw(): void {
    const shadow = this.shadowRoot ?? this.attachShadow({ mode: "open" });
    const lines = bibliographyLines(this);
    const text = lines.length > 0 ? lines.join("\n") : noCitationsText(bibliographyEntryCount(this));
    // The list is rebuilt only when its text changed.
    if (text === this.#shown && shadow.childNodes.length > 0) return;
    this.#shown = text;
    const title = document.createElement("h2");
    title.textContent = "Bibliography";
    let list: HTMLElement;
    if (lines.length > 0) {
      list = document.createElement("ol");
      for (const line of lines) {
        const item = document.createElement("li");
        item.textContent = line;
        list.append(item);
      }
    } else {
      list = document.createElement("p");
      list.textContent = text;
    }
    shadow.replaceChildren(title, list);
  }
}
Object.defineProperty(Bibliography, "name", { value: "w-bibliography" });
