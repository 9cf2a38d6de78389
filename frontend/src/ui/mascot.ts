// The mascot picture's absolute address (the build gives it relative to the
// script that imports it).
import picture from "./mascot.png";

export const MASCOT = new URL(picture, import.meta.url).pathname;

/** The mascot as an image: decoration only, never dragged. */
export function mascotImage(doc: Document, className?: string): HTMLImageElement {
  const img = doc.createElement("img");
  if (className) img.className = className;
  img.src = MASCOT;
  img.alt = "";
  img.draggable = false;
  return img;
}
