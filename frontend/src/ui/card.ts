// The card page: a template's sample document on its own, drawn as the editor
// draws it, for the small frame on the template's card in the chooser. It
// writes nothing to storage and has no editor around it.
import { activeTemplate } from "../editor/registry";
import { Editor } from "../editor/transaction";
import { loadHtml } from "../files/saved";
import type { RegistryEntry } from "../templates/registry";
import { applySettings, readSettings } from "./settings";

/** Fills `app` with the sample of the loaded template in the entry's look. */
export function renderCard(entry: Pick<RegistryEntry, "look">, app: HTMLElement = document.getElementById("app") ?? document.body): HTMLElement {
  const doc = app.ownerDocument;
  const text = doc.createElement("div");
  text.className = "text";
  const root = doc.createElement("w-body");
  if (entry.look) root.setAttribute("look", entry.look);
  // The editor binds the root's look as the current one.
  const editor = new Editor(root);
  const template = activeTemplate();
  // Loaded as any document is, so the card shows what the editor would.
  loadHtml(editor, template.sampleDocument || template.newDocument);
  root.classList.add("card");
  text.append(root);
  app.replaceChildren(text);
  doc.documentElement.classList.add("card-page");
  applySettings(readSettings(), text);
  return root;
}
