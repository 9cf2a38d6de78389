// The page's entry: loads the template the address names, else the default one,
// builds the page shell around a fresh document root and starts its files.
import { DEFAULT_ENTRY, entryFromAddress, registry } from "./templates/registry";
// Installs the format, conversion, list and table commands in the command table.
import "./editor/formatsCommands";
import { startDocuments, type PageFiles } from "./files/page";
import { loadPdfLibrary } from "./output/pdfLibrary";
import { setPdfLibrary } from "./output/pdfPicture";
import { buildPage, type PageShell } from "./view/pageShell";
// The page's one style sheet, with the themes.
import "./ui/styles/main.css";

/** What the page is made of. */
export interface PageParts extends PageShell {
  files: PageFiles;
}

setPdfLibrary(loadPdfLibrary);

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
  if (!app) return undefined;
  app.dataset.template = entry.template;
  const root = document.createElement("w-body");
  if (entry.look) root.setAttribute("look", entry.look);
  const shell = buildPage(app, root);
  const files = await startDocuments(shell.session, { documents: shell.documents });
  shell.text.focus();
  return { ...shell, files };
}

/** The page once started, for the parts that attach to it. */
export const page: Promise<PageParts | undefined> = start();
