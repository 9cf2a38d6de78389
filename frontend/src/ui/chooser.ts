// The template chooser: a modal sheet of cards, one per entry of the
// registry, that only a choice closes. A card shows the template's sample
// page, drawn by the page itself in a small frame.
import { creditText } from "../templates/credits";
import { groups, isInstalled, registry, type RegistryEntry } from "../templates/registry";
import { readStoredTemplate, storeTemplate } from "./storedTemplate";

export interface Choice {
  template: string;
  example?: true;
  file?: File;
  /** The index of the chosen entry of `recover`. */
  recover?: number;
}

/** A document the chooser offers to recover: its name, the time of its last change and its template. */
export interface Recoverable {
  name: string;
  time: number;
  template: string;
}

export const recoverLabel = (entry: Recoverable): string => `Recover ${entry.name}`;

/** Asks the user for a document file. */
export type FilePicker = () => Promise<File | undefined>;
/** The registry key or template name a file needs, or nothing for a file of no template. */
export type TemplateFinder = (file: File) => Promise<string | undefined>;

export interface ChooserOptions {
  alert?: (text: string) => void;
  /** Whether the user prefers reduced motion; asked of the media query by default. */
  reducedMotion?: () => boolean;
  /** Documents of windows that ended with unsaved changes. */
  recover?: readonly Recoverable[];
}

export const CHOOSER_FADE = 500;
export const NOT_TARVEL = "The file is not a Tarvel document.";
export const notInstalled = (name: string): string => `The document uses the template "${name}", which is not installed.`;

const prefersReducedMotion = (win: Window): boolean => {
  try {
    return win.matchMedia("(prefers-reduced-motion: reduce)").matches;
  } catch {
    return false;
  }
};

/** Shows the chooser in `container`; resolves with the first choice. Never rejects. */
export function chooseTemplate(
  container: HTMLElement,
  pickFile: FilePicker,
  findTemplate: TemplateFinder,
  options: ChooserOptions = {},
): Promise<Choice> {
  const doc = container.ownerDocument;
  const win = doc.defaultView ?? window;
  const alert = options.alert ?? ((text: string) => win.alert(text));
  const reduced = options.reducedMotion ?? (() => prefersReducedMotion(win));

  return new Promise<Choice>((resolve) => {
    const dialog = doc.createElement("dialog");
    dialog.className = "chooser";
    dialog.setAttribute("aria-label", "Start");
    let chosen = false;

    /** Only the first choice counts; a card's choice is remembered as the stored template. */
    const choose = (choice: Choice, remember = false): void => {
      if (chosen) return;
      chosen = true;
      if (remember) storeTemplate(choice.template);
      const finish = (): void => {
        if (dialog.open) dialog.close();
        dialog.remove();
        resolve(choice);
      };
      if (reduced()) finish();
      else {
        dialog.setAttribute("data-closing", "");
        win.setTimeout(finish, CHOOSER_FADE);
      }
    };

    const header = doc.createElement("div");
    header.className = "header";
    const title = doc.createElement("h1");
    title.textContent = "New document";
    const open = doc.createElement("button");
    open.type = "button";
    open.className = "open";
    open.textContent = "Open a document…";
    let picking = false;
    open.addEventListener("click", () => {
      if (picking || chosen) return;
      picking = true;
      void (async () => {
        try {
          const file = await pickFile();
          if (!file || chosen) return;
          const name = await findTemplate(file);
          if (name === undefined) alert(NOT_TARVEL);
          else if (!isInstalled(name)) alert(notInstalled(name));
          else choose({ template: name, file });
        } catch {
          alert(NOT_TARVEL);
        } finally {
          picking = false;
        }
      })();
    });
    header.append(title, open);
    const recover = options.recover ?? [];
    if (recover.length > 0) {
      // What a window that ended before it was saved left behind, offered before it expires.
      const list = doc.createElement("div");
      list.className = "recover";
      list.setAttribute("role", "group");
      list.setAttribute("aria-label", "Unsaved documents");
      recover.forEach((entry, index) => {
        const b = button(doc, "recover-document", recoverLabel(entry));
        const when = new Date(entry.time);
        b.title = `Unsaved changes of ${when.toLocaleString()}`;
        b.addEventListener("click", () => choose({ template: entry.template, recover: index }));
        list.append(b);
      });
      header.append(list);
    }

    const types = doc.createElement("div");
    types.className = "types";
    const singles = doc.createElement("div");
    singles.className = "singles";
    for (const group of groups) {
      const section = doc.createElement("section");
      section.className = "type";
      section.setAttribute("aria-label", group.label);
      const head = doc.createElement("div");
      head.className = "type-head";
      const label = doc.createElement("h2");
      label.textContent = group.label;
      const description = doc.createElement("p");
      description.textContent = group.description;
      head.append(label, description);
      const cards = doc.createElement("div");
      cards.className = "cards";
      for (const key of group.entries) cards.append(slot(doc, key, registry[key], choose));
      section.append(head, cards);
      (group.entries.length > 1 ? types : singles).append(section);
    }
    if (singles.childElementCount > 0) types.append(singles);

    dialog.append(header, types);
    // Only a choice closes the chooser.
    dialog.addEventListener("cancel", (event) => event.preventDefault());
    dialog.addEventListener("close", () => {
      if (!chosen && dialog.isConnected) dialog.showModal();
    });
    container.append(dialog);
    dialog.showModal();
    const stored = readStoredTemplate();
    const card = Array.from(dialog.querySelectorAll<HTMLButtonElement>("button.card")).find((b) => b.dataset.template === stored);
    card?.focus();
  });
}

function button(doc: Document, className: string, text: string): HTMLButtonElement {
  const b = doc.createElement("button");
  b.type = "button";
  b.className = className;
  b.textContent = text;
  return b;
}

/** A pop-over window of the chooser, with its role, label and Close button. */
function popover(doc: Document, className: string, id: string, label: string): HTMLDivElement {
  const pop = doc.createElement("div");
  pop.className = className;
  pop.id = id;
  pop.setAttribute("popover", "auto");
  pop.setAttribute("role", "dialog");
  pop.setAttribute("aria-label", label);
  return pop;
}

function showPopover(pop: HTMLElement): void {
  try {
    pop.showPopover();
  } catch {
    // Already open, or a platform without pop-overs: nothing more to show.
  }
}

function hidePopover(pop: HTMLElement): void {
  try {
    pop.hidePopover();
  } catch {
    // Already closed.
  }
}

function slot(doc: Document, key: string, entry: RegistryEntry, choose: (choice: Choice, remember?: boolean) => void): HTMLDivElement {
  const slot = doc.createElement("div");
  slot.className = "slot";
  slot.dataset.template = key;

  const card = doc.createElement("button");
  card.type = "button";
  card.className = "card";
  card.dataset.template = key;
  card.setAttribute("aria-label", entry.label);
  const thumbnail = doc.createElement("div");
  thumbnail.className = "thumbnail";
  const frame = doc.createElement("iframe");
  frame.setAttribute("loading", "lazy");
  frame.tabIndex = -1;
  frame.setAttribute("aria-hidden", "true");
  frame.title = entry.label;
  frame.src = `?template=${encodeURIComponent(key)}&card`;
  thumbnail.append(frame);
  const name = doc.createElement("b");
  name.textContent = entry.label;
  const description = doc.createElement("span");
  description.className = "description";
  description.textContent = entry.description;
  card.append(thumbnail, name, description);
  card.addEventListener("click", () => choose({ template: key }, true));

  const actions = doc.createElement("div");
  actions.className = "actions";
  const example = button(doc, "card-action example", "Example");
  example.title = `Open the example of ${entry.label}`;
  example.addEventListener("click", () => choose({ template: key, example: true }, true));
  const how = button(doc, "card-action how", "How it's made");
  actions.append(example, how);

  const anatomyLabel = `How ${entry.label} is made`;
  const anatomy = popover(doc, "anatomy-popup", `anatomy-${key}`, anatomyLabel);
  const closeAnatomy = button(doc, "close", "Close");
  closeAnatomy.addEventListener("click", () => hidePopover(anatomy));
  const anatomyFrame = doc.createElement("iframe");
  anatomyFrame.title = anatomyLabel;
  anatomy.append(closeAnatomy, anatomyFrame);
  how.addEventListener("click", () => {
    // The page of the anatomy loads only when first asked for.
    if (!anatomyFrame.getAttribute("src")) anatomyFrame.src = `?template=${encodeURIComponent(key)}&anatomy`;
    showPopover(anatomy);
  });
  slot.append(card, actions, anatomy);

  if (entry.credit) {
    const thanks = button(doc, "card-action acknowledgements", "Acknowledgements");
    actions.append(thanks);
    const credit = popover(doc, "credit", `credit-${key}`, "Acknowledgements");
    const heading = doc.createElement("h3");
    heading.textContent = `Acknowledgements: ${entry.label}`;
    const text = doc.createElement("p");
    text.textContent = creditText(entry.credit);
    const closeCredit = button(doc, "close", "Close");
    closeCredit.addEventListener("click", () => hidePopover(credit));
    credit.append(heading, text, closeCredit);
    thanks.addEventListener("click", () => showPopover(credit));
    slot.append(credit);
  }
  return slot;
}
