import { element } from "../../editor/element";
import { marks } from "../../view/icons";

const FootnoteIconBase = element("w-footnote-icon", {
  label: "Footnote icon",
  schema: { content: "none", keepWhenEmpty: true },
  word: { skip: true },
  output: () => "",
});

export class FootnoteIcon extends FootnoteIconBase {
  connectedCallback(): void {
    const shadow = this.shadowRoot ?? this.attachShadow({ mode: "open" });
    if (shadow.childNodes.length === 0) {
      const span = document.createElement("span");
      span.innerHTML = marks.footnote;
      shadow.append(span);
    }
  }
}
Object.defineProperty(FootnoteIcon, "name", { value: "w-footnote-icon" });
