import { element } from "../../editor/element";
import { quorelString } from "../../output/quorel";
import { mediaStore, mediaTypeOf, type Picture } from "../../output/media";
import { layoutChanged } from "../../view/documentChanges";

/** A picture width: a decimal integer from 5 to 100 (percent of the text width). */
export const validImageWidth = (value: string): boolean =>
  /^[0-9]+$/.test(value) && Number(value) >= 5 && Number(value) <= 100;

export interface ResizeDrag {
  /** Width of the image in pixels when the drag began. */
  startWidth: number;
  startX: number;
  /** +1 for the right handle, −1 for the left one. */
  direction: 1 | -1;
  /** A centred image grows on both sides, so it grows twice as fast as the pointer moves. */
  centred: boolean;
  /** Displayed width over layout width (the view may be zoomed). */
  scale: number;
}

/** The image width in pixels while the pointer is at x. */
export function draggedWidth(drag: ResizeDrag, x: number): number {
  const f = drag.centred ? 2 : 1;
  return drag.startWidth + (f * drag.direction * (x - drag.startX)) / (drag.scale || 1);
}

/** A width in pixels as the percentage of the element's width, rounded and kept within 5–100. */
export function widthPercent(width: number, elementWidth: number): number {
  const percent = Math.round((width / (elementWidth || 1)) * 100);
  return Math.min(100, Math.max(5, percent));
}

const STYLE = `
:host { display: block; }
.frame { position: relative; display: inline-block; max-width: 100%; }
.frame.sized { width: calc(var(--width) * 1%); }
img { display: block; width: 100%; }
.handle { position: absolute; top: 0; bottom: 0; width: 8px; cursor: ew-resize; }
.handle.left { left: 0; }
.handle.right { right: 0; }
`;

const ImageBase = element("w-image", {
  label: "Image",
  schema: { content: "none", keepWhenEmpty: true, attributes: ["src", { name: "width", valid: validImageWidth }] },
  word: {
    picture: (el) => {
      const src = el.getAttribute("src") ?? "";
      const type = mediaTypeOf(src);
      const width = el.getAttribute("width");
      return {
        name: src,
        // A PDF goes into Word as the drawing of its first page.
        type: type === "application/pdf" ? "image/png" : type,
        ...(width !== null && validImageWidth(width) ? { width: Number(width) } : {}),
        bytes: () => mediaStore.pictureBytes(src),
      };
    },
  },
  output: (el) => {
    const width = el.getAttribute("width");
    const size = width !== null && validImageWidth(width) ? `, width: ${width}%` : "";
    return quorelString(el.getAttribute("src") ?? "") + size;
  },
});

export class Image extends ImageBase {
  static get observedAttributes(): string[] {
    return ["src", "width"];
  }

  connectedCallback(): void {
    this.draw();
  }

  attributeChangedCallback(): void {
    if (this.isConnected) this.draw();
  }

  draw(): void {
    const shadow = this.shadowRoot ?? this.attachShadow({ mode: "open" });
    const src = this.getAttribute("src") ?? "";
    const picture = mediaStore.picture(src);
    if (picture instanceof Promise) {
      shadow.replaceChildren();
      void picture.then(() => {
        if (this.isConnected && this.getAttribute("src") === src) this.draw();
      });
      return;
    }
    shadow.replaceChildren();
    if (!picture) return;
    this.#build(shadow, picture);
  }

  #build(shadow: ShadowRoot, picture: Picture): void {
    const style = document.createElement("style");
    style.textContent = STYLE;
    const frame = document.createElement("div");
    frame.className = "frame";
    const width = this.getAttribute("width");
    if (width !== null && validImageWidth(width)) {
      frame.classList.add("sized");
      frame.style.setProperty("--width", width);
    }
    const img = document.createElement("img");
    img.draggable = false;
    img.alt = "";
    if (picture.width) img.style.width = picture.width;
    img.addEventListener("load", () => layoutChanged(this));
    img.src = picture.url;
    frame.append(img);
    for (const side of ["left", "right"] as const) {
      const handle = document.createElement("div");
      handle.className = `handle ${side}`;
      handle.addEventListener("pointerdown", (event) => this.#drag(event, handle, img, frame, side === "right" ? 1 : -1));
      frame.append(handle);
    }
    shadow.append(style, frame);
  }

  #drag(event: PointerEvent, handle: HTMLElement, img: HTMLImageElement, frame: HTMLElement, direction: 1 | -1): void {
    event.preventDefault();
    handle.setPointerCapture?.(event.pointerId);
    const displayed = img.getBoundingClientRect().width;
    const drag: ResizeDrag = {
      startWidth: img.offsetWidth,
      startX: event.clientX,
      direction,
      centred: getComputedStyle(this).getPropertyValue("--image-margin-left").trim() !== "0",
      scale: img.offsetWidth > 0 ? displayed / img.offsetWidth : 1,
    };
    let percent = widthPercent(img.offsetWidth, this.offsetWidth);
    const move = (e: PointerEvent): void => {
      percent = widthPercent(draggedWidth(drag, e.clientX), this.offsetWidth);
      frame.classList.add("sized");
      frame.style.setProperty("--width", String(percent));
    };
    const end = (): void => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", end);
      handle.removeEventListener("pointercancel", end);
      this.dispatchEvent(
        new CustomEvent("w-resize", { bubbles: true, composed: true, detail: { attributes: { width: String(percent) } } }),
      );
      this.draw();
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", end);
    handle.addEventListener("pointercancel", end);
  }
}
Object.defineProperty(Image, "name", { value: "w-image" });
