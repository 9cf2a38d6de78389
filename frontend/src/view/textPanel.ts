// The floating panel under an element that offers snippets or a live drawing
// of its source (formulas, diagrams). The drawing follows typing with a delay.
import type { CommandRecord, Session } from "../editor/commands";
import { normalizePosition } from "../editor/position";
import { classOf } from "../editor/registry";
import { textElementOf } from "../editor/text";
import { onAppearance, textColorOf } from "./drawings";
import type { SnippetList } from "../editor/element";
import { addViewStyle } from "./viewStyle";

export const REDRAW_DELAY = 300;
export const PANEL_MARGIN = 6;

/** The first line of a failure, without the compiler's leading "error: ". */
export function failureLine(error: unknown): string {
  const message = error instanceof Error ? error.message : String(error);
  return (message.split("\n")[0] ?? "").replace(/^error: /, "");
}

export class TextPanel {
  readonly element: HTMLDivElement;
  readonly drawing: HTMLDivElement;
  readonly snippetList: HTMLDivElement;
  readonly heading: HTMLSpanElement;
  owner: Element | null = null;
  snippets: SnippetList | null = null;
  drawn: string | null = null;
  timer: ReturnType<typeof setTimeout> | null = null;
  turn = 0;
  dismissed: Element | null = null;

  constructor(
    readonly session: Session,
    readonly run: (command: CommandRecord) => void,
  ) {
    const doc = session.editor.root.ownerDocument;
    addViewStyle(doc);
    this.element = doc.createElement("div");
    this.element.className = "text-panel";
    this.element.setAttribute("role", "group");
    this.element.hidden = true;
    const header = doc.createElement("header");
    this.heading = doc.createElement("span");
    const close = doc.createElement("button");
    close.type = "button";
    close.className = "close";
    close.textContent = "×";
    close.title = "Close (Esc)";
    close.setAttribute("aria-label", "Close");
    close.addEventListener("click", () => this.dismiss());
    header.append(this.heading, close);
    this.drawing = doc.createElement("div");
    this.drawing.className = "drawing";
    this.drawing.setAttribute("aria-live", "polite");
    this.snippetList = doc.createElement("div");
    this.snippetList.className = "snippets";
    this.element.append(header, this.drawing, this.snippetList);
    doc.body.append(this.element);

    // The text keeps the focus whatever is pressed on the panel.
    this.element.addEventListener("mousedown", (event) => event.preventDefault());
    doc.addEventListener("keydown", (event) => {
      if (event.key === "Escape" && !this.element.hidden) this.dismiss();
    });
    doc.addEventListener("scroll", () => this.place(), { capture: true, passive: true });
    window.addEventListener("resize", () => this.place());
    session.onCommand(() => this.update());
    onAppearance(() => {
      this.drawn = null;
      this.update();
    });
    requestAnimationFrame(() => this.update());
  }

  dismiss(): void {
    this.dismissed = this.owner;
    this.update();
  }

  #cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  update(): void {
    const s = this.session.editor.selection;
    const c = s ? textElementOf(normalizePosition(s.focus).node) : null;
    const k = classOf(c);
    const candidate = c && k && (k.snippets || k.preview) && c !== this.dismissed ? c : null;
    if (c !== this.dismissed) this.dismissed = null;
    if (!candidate || !k) {
      if (!this.element.hidden) this.element.hidden = true;
      this.owner = null;
      this.#cancel();
      return;
    }
    if (candidate !== this.owner) {
      this.owner = candidate;
      this.drawn = null;
      this.drawing.replaceChildren();
      this.#showSnippets(k.snippets);
      const label = k.snippets?.label ?? k.label;
      this.heading.textContent = label;
      this.element.setAttribute("aria-label", label);
    }
    this.drawing.hidden = !k.preview;
    this.element.hidden = false;
    this.place();
    const text = candidate.textContent ?? "";
    if (k.preview && text !== this.drawn) {
      this.#cancel();
      const first = this.drawn === null;
      const owner = candidate;
      this.timer = setTimeout(() => {
        this.timer = null;
        if (this.owner === owner) this.#draw(owner, text);
      }, first ? 0 : REDRAW_DELAY);
    }
  }

  #draw(owner: Element, text: string): void {
    const preview = classOf(owner)?.preview;
    if (!preview) return;
    this.drawn = text;
    const turn = ++this.turn;
    this.drawing.classList.add("waiting");
    const body = owner.closest("w-body") ?? owner;
    const settle = (content: Node): void => {
      if (turn !== this.turn) return;
      this.drawing.replaceChildren(content);
      this.drawing.classList.remove("waiting");
      this.place();
    };
    let answer: Promise<string>;
    try {
      answer = preview(owner, textColorOf(body));
    } catch (error) {
      answer = Promise.reject(error);
    }
    answer.then(
      (svg) => {
        const img = owner.ownerDocument.createElement("img");
        img.alt = "";
        img.draggable = false;
        img.addEventListener("load", () => this.place());
        img.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
        settle(img);
      },
      (error: unknown) => {
        const p = owner.ownerDocument.createElement("p");
        p.className = "error";
        p.textContent = failureLine(error);
        settle(p);
      },
    );
  }

  /** Below the owner, else above it when there is no room below; always inside the window. */
  place(): void {
    if (!this.owner || this.element.hidden) return;
    const r = this.owner.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) {
      this.element.hidden = true;
      return;
    }
    const width = this.element.offsetWidth;
    const height = this.element.offsetHeight;
    const m = PANEL_MARGIN;
    const left = Math.max(m, Math.min(r.left, window.innerWidth - width - m));
    let top = r.bottom + m;
    if (top + height > window.innerHeight - m && r.top - m - height >= m) top = r.top - m - height;
    top = Math.max(m, Math.min(top, window.innerHeight - height - m));
    this.element.style.left = `${left}px`;
    this.element.style.top = `${top}px`;
  }

  #showSnippets(list: SnippetList | null): void {
    if (list === this.snippets) return;
    this.snippets = list;
    const doc = this.element.ownerDocument;
    const box = this.snippetList;
    box.replaceChildren();
    if (!list) {
      box.hidden = true;
      delete box.dataset.layout;
      return;
    }
    box.hidden = false;
    box.dataset.layout = list.layout;
    const tabs = list.layout === "tabs";
    const groups = list.groups.map((group) => {
      const g = doc.createElement("div");
      g.className = "group";
      g.setAttribute("role", tabs ? "tabpanel" : "group");
      g.setAttribute("aria-label", group.name);
      for (const item of group.items) {
        const shown = item.text.replace("\u2038", "").trim();
        const button = doc.createElement("button");
        button.type = "button";
        const glyph = doc.createElement("span");
        glyph.className = "glyph";
        if (item.glyph !== undefined) glyph.innerHTML = item.glyph;
        else glyph.textContent = shown;
        button.append(glyph);
        button.title = shown === item.label ? shown : `${item.label}: ${shown}`;
        button.setAttribute("aria-label", item.label);
        button.addEventListener("click", () => this.run({ name: "insertSnippet", arg: item.text }));
        g.append(button);
      }
      return g;
    });
    if (tabs) {
      const tabList = doc.createElement("div");
      tabList.className = "tabs";
      tabList.setAttribute("role", "tablist");
      const buttons = list.groups.map((group, i) => {
        const tab = doc.createElement("button");
        tab.type = "button";
        tab.setAttribute("role", "tab");
        tab.textContent = group.name;
        tab.addEventListener("click", () => choose(i));
        return tab;
      });
      const choose = (chosen: number): void => {
        buttons.forEach((tab, i) => tab.setAttribute("aria-selected", String(i === chosen)));
        groups.forEach((g, i) => (g.hidden = i !== chosen));
        this.place();
      };
      tabList.append(...buttons);
      box.append(tabList);
      choose(0);
    }
    box.append(...groups);
  }
}
