// A greyed help text shown in an element's own shadow tree while its text is empty.
import type { ElementClass } from "../editor/element";
import { stripEdges } from "../editor/text";

const STYLE = "color: var(--placeholder-text, #777); pointer-events: none; user-select: none;";

export function withHelpText(base: ElementClass, text?: string): ElementClass {
  const helpText = text ?? base.label;
  const cls = class extends base {
    #observer: MutationObserver | null = null;
    #help: HTMLSpanElement | null = null;

    connectedCallback(): void {
      if (!this.shadowRoot) {
        const shadow = this.attachShadow({ mode: "open" });
        shadow.append(document.createElement("slot"));
        const help = document.createElement("span");
        help.setAttribute("style", STYLE);
        help.textContent = helpText;
        shadow.append(help);
      }
      this.#help = this.shadowRoot?.querySelector("span") ?? null;
      this.#update();
      this.#observer = new MutationObserver(() => this.#update());
      this.#observer.observe(this, { childList: true, characterData: true, subtree: true });
    }

    disconnectedCallback(): void {
      this.#observer?.disconnect();
      this.#observer = null;
    }

    #update(): void {
      if (this.#help) this.#help.hidden = stripEdges(this.textContent ?? "") !== "";
    }
  };
  Object.defineProperty(cls, "name", { value: base.tag });
  return cls as unknown as ElementClass;
}
