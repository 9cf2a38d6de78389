// The splash: a short greeting over the text area while the first document
// settles. It never takes the focus and goes at the first key, click or after
// a moment, whichever comes first.
import { mascotImage } from "./mascot";

export const SPLASH_TIME = 1800;
export const SPLASH_FADE = 900;
export const SPLASH_CREDIT = "Made with care by the people behind Tarvel.";

export interface Splash {
  dialog: HTMLDialogElement;
  backdrop: HTMLDivElement;
  /** Starts the fading out, as the first key or click would. */
  close(): void;
}

/** Shows the splash in `container`; `onClosing` runs once, when the splash starts to fade. */
export function showSplash(container: HTMLElement, onClosing: () => void): Splash {
  const doc = container.ownerDocument;
  const win = doc.defaultView ?? window;
  const backdrop = doc.createElement("div");
  backdrop.className = "splash-backdrop";
  const dialog = doc.createElement("dialog");
  dialog.className = "splash";
  dialog.setAttribute("aria-label", "Tarvel");
  const picture = mascotImage(doc);
  const heading = doc.createElement("h1");
  heading.textContent = "Tarvel";
  const tagline = doc.createElement("p");
  tagline.className = "tagline";
  tagline.textContent = "The structured word processor";
  const author = doc.createElement("p");
  author.className = "author";
  author.textContent = SPLASH_CREDIT;
  dialog.append(picture, heading, tagline, author);

  // Over the text area, wherever the panes put it.
  const place = (): void => {
    const text = doc.querySelector(".text");
    if (!text) return;
    const box = text.getBoundingClientRect();
    const inset = `${box.top}px ${Math.max(0, win.innerWidth - box.right)}px ${Math.max(0, win.innerHeight - box.bottom)}px ${box.left}px`;
    dialog.style.inset = inset;
    backdrop.style.inset = inset;
  };

  let closed = false;
  const close = (): void => {
    if (closed) return;
    closed = true;
    win.clearTimeout(timer);
    win.removeEventListener("resize", place);
    win.removeEventListener("keydown", close, true);
    dialog.removeEventListener("click", close);
    backdrop.removeEventListener("click", close);
    dialog.removeEventListener("cancel", onCancel);
    backdrop.setAttribute("data-closing", "");
    dialog.setAttribute("data-closing", "");
    onClosing();
    win.setTimeout(() => {
      if (dialog.open) dialog.close();
      dialog.remove();
      backdrop.remove();
    }, SPLASH_FADE);
  };
  const onCancel = (event: Event): void => {
    event.preventDefault();
    close();
  };

  container.append(backdrop, dialog);
  place();
  const had = doc.activeElement;
  dialog.show();
  if (had instanceof HTMLElement && had !== doc.body) had.focus();
  win.addEventListener("resize", place);
  win.addEventListener("keydown", close, true);
  dialog.addEventListener("click", close);
  backdrop.addEventListener("click", close);
  dialog.addEventListener("cancel", onCancel);
  const timer = win.setTimeout(close, SPLASH_TIME);
  return { dialog, backdrop, close };
}
