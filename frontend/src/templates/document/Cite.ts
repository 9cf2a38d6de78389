import { element } from "../../editor/element";
import { icons } from "../../view/icons";
import { citationText, shortCitationText } from "../../editor/bibliography";
import { documentRootOf } from "../../editor/ids";
import { numericCitations } from "../../output/settings";
import { chip } from "../../view/chip";
import { onDocumentChange } from "../../view/documentChanges";

const CiteBase = element("w-cite", {
  label: "Citation",
  schema: { content: "none", keepWhenEmpty: true, attributes: ["key"] },
  citation: { attribute: "key" },
  icon: icons.citation,
  insert: { shortcut: "c", from: "entry" },
  word: { text: (el) => citationText(el, numericCitations(documentRootOf(el))) },
  output: (el) => {
    const key = (el.getAttribute("key") ?? "").replace(/[\\"]/g, (c) => "\\" + c);
    return `#cite(label("${key}"));`;
  },
});

export class Cite extends CiteBase {
  #release: (() => void) | null = null;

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
    const key = this.getAttribute("key") ?? "";
    // The chip reads as the page does: "[1]" in numeric styles, the author and year otherwise.
    const shown = numericCitations(documentRootOf(this)) ? citationText(this, true) : shortCitationText(this);
    chip(this, icons.citation, key === "" ? "?" : shown || key);
  }
}
Object.defineProperty(Cite, "name", { value: "w-cite" });
