// The icon part of a collapsible element: its mark, or the drawing of its
// parent's content while the parent is collapsed.
import type { ElementClass } from "../editor/element";
import { documentRootOf } from "../editor/ids";
import { classOf } from "../editor/registry";
import { plainText } from "../editor/text";
import { fontOf, quorelFonts } from "../output/fonts";
import { formulaOf } from "../output/formula";
import { layoutChanged } from "./documentChanges";
import { onAppearance, pageColorOf, quorelDocument, renderDiagram, renderFormula, renderQuorel, textColorOf } from "./drawings";

export type DrawingKind = "formula" | "quorel" | "diagram";

/** What the icon would draw for its parent, or undefined when it shows its mark. */
export function drawingRequest(kind: DrawingKind, parent: Element): (() => Promise<string>) | undefined {
  if (!parent.hasAttribute("collapsed") || classOf(parent)?.collapsible !== true) return undefined;
  if (kind === "formula") {
    const formula = formulaOf(parent);
    if (formula === "") return undefined;
    return () => renderFormula(formula, textColorOf(parent), parent.localName === "w-math-block");
  }
  const code = plainText(parent);
  if (code.trim() === "") return undefined;
  if (kind === "diagram") return () => renderDiagram(code, pageColorOf(parent) ?? "#ffffff");
  const container = parent.parentElement;
  const size = container ? Math.round(parseFloat(getComputedStyle(container).fontSize) * 0.75 * 10) / 10 : NaN;
  const font = fontOf(documentRootOf(parent), "text-font");
  const block = parent.localName === "w-quorel-block";
  const width = block ? Math.max(40, Math.floor(0.75 * parent.getBoundingClientRect().width)) : undefined;
  return () =>
    renderQuorel(quorelDocument(code, textColorOf(parent), Number.isFinite(size) && size > 0 ? size : 12, font ? quorelFonts(font) : undefined, width));
}

const MARGIN: Record<DrawingKind, string> = { formula: "-6pt 0", quorel: "-4pt 0", diagram: "0" };

export function drawingIcon(base: ElementClass, kind: DrawingKind, mark: string): ElementClass {
  const cls = class extends base {
    #turn = 0;
    #drawn = false;
    #release: (() => void)[] = [];

    connectedCallback(): void {
      const parent = this.parentElement;
      this.#release.push(onAppearance(() => this.redraw()));
      if (parent) {
        const observer = new MutationObserver(() => this.redraw());
        observer.observe(parent, { attributes: true, attributeFilter: ["collapsed"], characterData: true, childList: true, subtree: true });
        this.#release.push(() => observer.disconnect());
      }
      this.redraw();
    }

    disconnectedCallback(): void {
      for (const release of this.#release.splice(0)) release();
    }

    #shadow(): ShadowRoot {
      return this.shadowRoot ?? this.attachShadow({ mode: "open" });
    }

    #showMark(error?: string): void {
      const span = document.createElement("span");
      span.innerHTML = mark;
      if (error) span.title = error;
      this.#shadow().replaceChildren(span);
      this.#drawn = false;
    }

    redraw(): void {
      const turn = ++this.#turn;
      const parent = this.parentElement;
      const request = parent ? drawingRequest(kind, parent) : undefined;
      if (!request) {
        this.#showMark();
        return;
      }
      if (!this.#drawn) this.#showMark();
      request().then(
        (svg) => {
          if (turn !== this.#turn) return;
          const img = document.createElement("img");
          img.draggable = false;
          img.alt = "";
          img.style.margin = MARGIN[kind];
          if (kind === "diagram") img.style.maxWidth = "100%";
          img.addEventListener("load", () => layoutChanged(this));
          img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
          this.#shadow().replaceChildren(img);
          this.#drawn = true;
        },
        (error: unknown) => {
          if (turn === this.#turn) this.#showMark(error instanceof Error ? error.message : String(error));
        },
      );
    }
  };
  Object.defineProperty(cls, "name", { value: base.tag });
  return cls as unknown as ElementClass;
}
