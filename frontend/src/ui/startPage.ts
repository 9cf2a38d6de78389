// What the page does once loaded: read its address, load one template, and
// become the editor page (with its splash and chooser), a card of the
// chooser, or a template's anatomy page.
import { activeTemplate, loadedTemplate, setLookRoot } from "../editor/registry";
import { dropAutosave, handOff, orphanAutosaves, putAutosave, type OrphanAutosave } from "../files/autosave";
import { HANDOFF_FAILED, OPEN_ACCEPT, type Documents } from "../files/documents";
import { startDocuments } from "../files/page";
import { peekTemplate } from "../files/saved";
import { inNativeHost } from "../shell/bridge";
import { callHost, hostDocument } from "../shell/files";
import { DEFAULT_ENTRY, isInstalled, registry } from "../templates/registry";
import { buildPage, type PageShell } from "../view/pageShell";
import { renderCard } from "./card";
import { chooseTemplate, type Choice, type FilePicker, type Recoverable } from "./chooser";
import { showSplash } from "./splash";
import { isRegistryKey, readStoredTemplate } from "./storedTemplate";

export const SPLASH_SEEN_KEY = "tarvel.splashSeen";
export { HANDOFF_FAILED } from "../files/documents";
export const RECOVER_FAILED = "The document could not be recovered: its saved form no longer reads.";

/** The address query as start-up reads it: a valid `template` key, and the presence flags. */
export interface StartQuery {
  template: string | undefined;
  choose: boolean;
  nosplash: boolean;
  example: boolean;
  splash: boolean;
  card: boolean;
  anatomy: boolean;
}

export function readStartQuery(search: string): StartQuery {
  const params = new URLSearchParams(search);
  const template = params.get("template");
  return {
    template: isRegistryKey(template) ? template : undefined,
    choose: params.has("choose"),
    nosplash: params.has("nosplash"),
    example: params.has("example"),
    splash: params.has("splash"),
    card: params.has("card"),
    anatomy: params.has("anatomy"),
  };
}

/** Whether the chooser will be shown, and the key of the template to load. */
export function startChoice(query: StartQuery, automated: boolean, stored: () => string): { choosing: boolean; key: string } {
  const choosing = query.choose || (!automated && query.template === undefined);
  const key = query.template ?? (choosing ? stored() : DEFAULT_ENTRY);
  return { choosing, key };
}

/** The template a file needs: Word and Quorel files take the page's; a saved document names its own. */
export async function templateOfFile(file: File, pageKey: string): Promise<string | undefined> {
  if (/\.(docx|qrl)$/i.test(file.name)) return pageKey;
  try {
    return peekTemplate(new Uint8Array(await file.arrayBuffer()));
  } catch {
    return undefined;
  }
}

function session(): Storage | null {
  try {
    return sessionStorage;
  } catch {
    return null;
  }
}

/** The splash-seen flag, which a start-up reads once and removes. */
function takeSplashSeen(): boolean {
  try {
    const store = session();
    if (!store) return false;
    const seen = store.getItem(SPLASH_SEEN_KEY) !== null;
    store.removeItem(SPLASH_SEEN_KEY);
    return seen;
  } catch {
    return false;
  }
}

function markSplashSeen(): void {
  try {
    session()?.setItem(SPLASH_SEEN_KEY, "1");
  } catch {
    // Without the flag the next page only shows its splash once more.
  }
}

function stopWith(message: string): void {
  const app = document.getElementById("app") ?? document.body;
  const p = document.createElement("p");
  p.className = "start-failure";
  p.textContent = message;
  app.replaceChildren(p);
}

export async function startPage(): Promise<void> {
  const query = readStartQuery(location.search);
  const automated = navigator.webdriver === true;
  const choice = startChoice(query, automated, readStoredTemplate);
  const { choosing } = choice;
  let key = choice.key;
  let entry = registry[key];
  try {
    await entry.load();
  } catch (error) {
    console.error(error);
    // A card of a template this build lacks stays empty; an editor page falls back on
    // the default entry, so that a stored choice of it cannot keep the chooser away.
    if (query.card || query.anatomy || key === DEFAULT_ENTRY) {
      if (!query.card && !query.anatomy) stopWith(error instanceof Error ? error.message : String(error));
      return;
    }
    key = DEFAULT_ENTRY;
    entry = registry[key];
    try {
      await entry.load();
    } catch (again) {
      console.error(again);
      stopWith(again instanceof Error ? again.message : String(again));
      return;
    }
  }

  // The card and the anatomy pages live inside the chooser's frames: they write no storage.
  if (query.card) {
    renderCard(entry);
    return;
  }
  if (query.anatomy) {
    // The entry's look decides the settings and the preamble shown.
    const root = document.createElement("w-body");
    if (entry.look) root.setAttribute("look", entry.look);
    setLookRoot(root);
    const { renderAnatomy } = await import("./anatomy");
    await renderAnatomy(activeTemplate(), entry.label, entry.description);
    return;
  }

  const splashSeen = takeSplashSeen();
  const app = document.getElementById("app");
  if (!app) return;
  app.dataset.template = entry.template;
  const root = document.createElement("w-body");
  if (entry.look) root.setAttribute("look", entry.look);
  const shell = buildPage(app, root);
  const { documents } = shell;

  // A native host may hand over the document it was opened with.
  const host = inNativeHost() ? () => openHostDocument(documents, key, () => shell.text.focus()) : undefined;

  const { shown, id } = await startDocuments(shell.session, { documents, host });
  if (shown === "host" || shown === "restored") {
    shell.text.focus();
    return;
  }

  const flow = (): void => void chooserFlow(shell, key, id);
  const splashDue = (query.splash || !automated) && !splashSeen && !query.nosplash;
  if (splashDue) {
    showSplash(document.body, () => {
      if (choosing) flow();
      else shell.text.focus();
    });
  } else {
    shell.text.focus();
    if (choosing) flow();
  }
}

/**
 * Opens the document the native host wants opened, or leaves for the page of the
 * template it needs; false when the host has none.
 */
export async function openHostDocument(
  documents: Pick<Documents, "openFile">,
  key: string,
  focus: () => void,
  leave: (address: string) => void = (address) => location.replace(address),
): Promise<boolean> {
  let file: File | undefined;
  try {
    file = await hostDocument();
  } catch {
    file = undefined;
  }
  if (!file) return false;
  const needed = await templateOfFile(file, key);
  // Only a template this build carries: its page would otherwise fall back on this one and ask again.
  if (needed !== undefined && isInstalled(needed) && needed !== key && needed !== loadedTemplate().name) {
    leave(`${location.pathname}?template=${encodeURIComponent(needed)}`);
    return true;
  }
  await documents.openFile(file);
  focus();
  return true;
}

/** The documents of windows that are gone with unsaved changes, with the template each needs. */
async function recoverables(id: string | undefined): Promise<{ orphan: OrphanAutosave; entry: Recoverable }[]> {
  const out: { orphan: OrphanAutosave; entry: Recoverable }[] = [];
  for (const orphan of await orphanAutosaves(id)) {
    let template: string | undefined;
    try {
      template = peekTemplate(orphan.record.bytes);
    } catch {
      template = undefined;
    }
    if (template === undefined || !isInstalled(template)) continue;
    out.push({ orphan, entry: { name: orphan.record.name, time: orphan.record.time ?? 0, template } });
  }
  return out;
}

/** Shows the chooser until a choice keeps this page or sends the window to the page of another template. */
export async function chooserFlow(shell: Pick<PageShell, "documents" | "text">, key: string, id?: string): Promise<void> {
  const { documents } = shell;
  const pick: FilePicker = inNativeHost()
    ? async () => {
        // The host shows its own dialog and opens the document itself.
        callHost("openDocument").catch(() => undefined);
        return undefined;
      }
    : () => documents.files.open(OPEN_ACCEPT);
  for (;;) {
    const lost = await recoverables(id);
    const choice: Choice = await chooseTemplate(document.body, pick, (file) => templateOfFile(file, key), {
      recover: lost.map((l) => l.entry),
    });
    const recovered = choice.recover === undefined ? undefined : lost[choice.recover]?.orphan;
    if (recovered) {
      if (await recover(documents, recovered, choice.template === key || choice.template === loadedTemplate().name, id)) {
        shell.text.focus();
        return;
      }
      continue;
    }
    if (choice.template === key) {
      if (choice.file) await documents.openFile(choice.file);
      if (choice.example) await documents.openExample();
      shell.text.focus();
      return;
    }
    if (choice.file) {
      try {
        await handOff(choice.file);
      } catch {
        window.alert(HANDOFF_FAILED);
        continue;
      }
    }
    markSplashSeen();
    location.assign(`${location.pathname}?template=${encodeURIComponent(choice.template)}${choice.example ? "&example" : ""}`);
    return;
  }
}

/**
 * Brings back a gone window's document: here when this page has its template, else it becomes
 * this window's autosave and the window goes to its template's page, which restores it. The gone
 * window's record is dropped once taken over. False when it could not be recovered.
 */
async function recover(documents: Documents, orphan: OrphanAutosave, here: boolean, id: string | undefined): Promise<boolean> {
  const template = peekTemplate(orphan.record.bytes) ?? "";
  if (here) {
    if (!documents.restore(orphan.record, "")) {
      window.alert(RECOVER_FAILED);
      return false;
    }
    await documents.writeAutosave();
    await dropAutosave(orphan.id);
    return true;
  }
  if (id === undefined) {
    try {
      await handOff(new File([orphan.record.bytes as BlobPart], orphan.record.name));
    } catch {
      window.alert(HANDOFF_FAILED);
      return false;
    }
  } else {
    const { time: _time, ...record } = orphan.record;
    await putAutosave(id, record);
  }
  await dropAutosave(orphan.id);
  markSplashSeen();
  documents.leaveFor(`${location.pathname}?template=${encodeURIComponent(template)}`);
  return true;
}
