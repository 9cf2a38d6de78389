// The page's entry: loads the template the address names, else the default one.
import { DEFAULT_ENTRY, entryFromAddress, registry } from "./templates/registry";
// Installs the format, conversion, list and table commands in the command table.
import "./editor/formatsCommands";
import { Session } from "./editor/commands";
import { Editor } from "./editor/transaction";
import { startDocuments, type PageFiles } from "./files/page";

/** What the page is made of; the text view attaches to `session` and `files.documents`. */
export interface PageParts {
  session: Session;
  files: PageFiles;
}

async function start(): Promise<PageParts | undefined> {
  const key = entryFromAddress(location.search) ?? DEFAULT_ENTRY;
  const entry = registry[key];
  try {
    await entry.load();
  } catch (error) {
    // The page cannot run without its template.
    console.error(error);
    return undefined;
  }
  const app = document.getElementById("app");
  if (app) app.dataset.template = entry.template;
  const root = document.createElement("w-body");
  app?.append(root);
  const session = new Session(new Editor(root));
  const files = await startDocuments(session);
  return { session, files };
}

/** The page once started, for the parts that attach to it. */
export const page: Promise<PageParts | undefined> = start();
