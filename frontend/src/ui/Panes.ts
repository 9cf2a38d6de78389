// The panes of the editor section: the text, a splitter and the Preview. The
// splitter sets the Preview's share of the width; dragged nearly shut it
// hides the Preview.
export const DEFAULT_SHARE = 0.4;
export const MIN_SHARE = 0.2;
export const MAX_SHARE = 0.8;
export const KEY_STEP = 0.02;

export type VisibilityListener = (visible: boolean) => void;

export class Panes {
  readonly element: HTMLDivElement;
  readonly splitter: HTMLDivElement;
  /** The Preview's share of the panes' width. */
  share = DEFAULT_SHARE;
  #on = false;
  readonly #listeners: VisibilityListener[] = [];

  constructor(
    readonly text: HTMLElement,
    readonly preview: HTMLElement,
  ) {
    const doc = text.ownerDocument;
    this.element = doc.createElement("div");
    this.element.className = "panes";
    const splitter = (this.splitter = doc.createElement("div"));
    splitter.className = "splitter";
    splitter.setAttribute("role", "separator");
    splitter.setAttribute("aria-orientation", "vertical");
    splitter.setAttribute("aria-label", "Preview width");
    splitter.setAttribute("aria-valuemin", String(MIN_SHARE * 100));
    splitter.setAttribute("aria-valuemax", String(MAX_SHARE * 100));
    splitter.tabIndex = 0;
    splitter.addEventListener("pointerdown", (event) => this.#drag(event));
    splitter.addEventListener("keydown", (event) => {
      if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
      event.preventDefault();
      const step = event.key === "ArrowLeft" ? KEY_STEP : -KEY_STEP;
      // Whole hundredths, so that repeated steps land on the ends exactly.
      this.resize(Math.round((this.share + step) * 100) / 100);
    });
    this.element.append(text, splitter, preview);
    this.#apply();
  }

  get visible(): boolean {
    return this.#on;
  }

  onChange(listener: VisibilityListener): void {
    this.#listeners.push(listener);
  }

  /** The Preview alone, over the whole width. */
  setOnly(only: boolean): void {
    this.element.classList.toggle("preview-only", only);
  }

  setVisible(visible: boolean): void {
    if (visible === this.#on) return;
    this.#on = visible;
    this.#apply();
    for (const listener of this.#listeners) listener(visible);
  }

  /** Below the smallest share the Preview closes and the share stays. */
  resize(share: number): void {
    if (share < MIN_SHARE) {
      this.setVisible(false);
      return;
    }
    this.share = Math.min(share, MAX_SHARE);
    this.#apply();
  }

  #apply(): void {
    this.preview.hidden = !this.#on;
    this.splitter.hidden = !this.#on;
    this.element.style.setProperty("--preview-share", `${this.share * 100}%`);
    this.splitter.setAttribute("aria-valuenow", String(Math.round(this.share * 100)));
  }

  #drag(event: PointerEvent): void {
    if (event.button !== 0) return;
    event.preventDefault();
    const splitter = this.splitter;
    const before = this.share;
    try {
      splitter.setPointerCapture(event.pointerId);
    } catch {
      // A pointer that cannot be captured still drags while over the splitter.
    }
    this.element.classList.add("dragging");
    const move = (e: PointerEvent): void => {
      if (e.pointerId !== event.pointerId) return;
      // Once shut, the Preview stays shut for the rest of the drag.
      if (!this.#on) return;
      const box = this.element.getBoundingClientRect();
      if (box.width <= 0) return;
      this.resize((box.right - e.clientX) / box.width);
    };
    // Listened to on the window: a splitter hidden in mid-drag loses the capture.
    const view = splitter.ownerDocument.defaultView ?? window;
    const end = (e: PointerEvent): void => {
      if (e.pointerId !== event.pointerId) return;
      this.element.classList.remove("dragging");
      view.removeEventListener("pointermove", move);
      view.removeEventListener("pointerup", end);
      view.removeEventListener("pointercancel", end);
      if (!this.#on) {
        // The Preview reopens at the width it had before the drag.
        this.share = before;
        this.#apply();
      }
    };
    view.addEventListener("pointermove", move);
    view.addEventListener("pointerup", end);
    view.addEventListener("pointercancel", end);
  }
}
