// The page's start as far as its files are concerned: the window's identity,
// the new document, the autosave lookup, the example, a handed-off file and
// the restore of the last autosave of this window.
import type { Session } from "../editor/commands";
import { activeTemplate } from "../editor/registry";
import { inNativeHost } from "../shell/bridge";
import { fileService, type FileService } from "../shell/files";
import { wordCopy } from "../word/writer";
import { holdWindow, tabId, takeAutosave, takeHandoff, type AutosaveRecord } from "./autosave";
import { Documents, NEW_NAME, type DocumentsOptions } from "./documents";
import { documentHtml, loadHtml } from "./saved";

export interface PageFiles {
  documents: Documents;
  /** The window's identity, or nothing when the page runs without autosave. */
  id: string | undefined;
  /** Whether the page shows a document of its own (example, handed-off file, restored autosave) rather than a new one. */
  shown: "new" | "example" | "handoff" | "restored" | "host";
}

export interface PageFilesOptions extends DocumentsOptions {
  /** The page's address query; the query of the location by default. */
  search?: string;
  files?: FileService;
  /** The page shell's controller; made here when the page has none. */
  documents?: Documents;
  /**
   * Runs once the autosave is installed and before the example: true when it
   * settled the page itself (the native host's document was opened, or the
   * page is leaving for another template), which ends the start here.
   */
  host?: (documents: Documents) => Promise<boolean>;
}

// Parameters whose effect is spent once read: a reload must find the same window again.
const ONE_OFF = ["template", "choose", "nosplash", "example"];

/** Starts the files side of a page whose editor and session exist; the view can attach afterwards. */
export async function startDocuments(session: Session, options: PageFilesOptions = {}): Promise<PageFiles> {
  const search = options.search ?? (typeof location !== "undefined" ? location.search : "");
  const params = new URLSearchParams(search);
  const id = inNativeHost() ? undefined : tabId(params.has("choose"));
  // While this page lives, its record is no other window's to recover.
  if (id) holdWindow(id);

  // The page's Word writer makes the bundle's Word copy unless the caller brings its own.
  const providers = { wordCopy, ...options.providers };
  const documents = options.documents ?? new Documents(session, options.files ?? fileService(), { ...options, providers });
  // The fresh document arrives like every other load, so the view shows its
  // selected title before the page waits for anything.
  loadHtml(session.editor, activeTemplate().newDocument, "first");
  documents.loaded(NEW_NAME, "new");
  const untouched = documentHtml(session.editor.root);

  const pending: Promise<AutosaveRecord | undefined> = id ? takeAutosave(id) : Promise.resolve(undefined);
  if (id) documents.autosave(id, pending);
  dropOneOffQuery(params);

  if (options.host && (await options.host(documents))) return { documents, id, shown: "host" };

  let shown: PageFiles["shown"] = "new";
  const example = params.has("example");
  if (example) {
    await documents.openExample();
    shown = "example";
  }
  const handed = await takeHandoff();
  if (handed) {
    await documents.openFile(handed);
    shown = "handoff";
  }
  if (!example && !handed) {
    const record = await pending;
    if (record && documents.restore(record, untouched)) shown = "restored";
  }
  return { documents, id, shown };
}

function dropOneOffQuery(params: URLSearchParams): void {
  if (!ONE_OFF.some((name) => params.has(name))) return;
  try {
    history.replaceState(history.state, "", location.pathname + location.hash);
  } catch {
    // An address that cannot be rewritten only costs the restore after a reload.
  }
}
