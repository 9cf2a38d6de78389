// The editor page's shell: the editor over the document root, its session, the
// side menu, the outline, the text view in the panes of the editor section, the
// floating text panel and the mascot.
import { Session } from "../editor/commands";
import { firstStopIn, type Selection } from "../editor/position";
import { Editor } from "../editor/transaction";
import { Documents, type DocumentsOptions } from "../files/documents";
import { inNativeHost } from "../shell/bridge";
import { fileService, type FileService } from "../shell/files";
import { installHostHandlers } from "../shell/nativeHost";
import { OutlinePane } from "../ui/OutlinePane";
import { Panes } from "../ui/Panes";
import type { SettingsDialog } from "../ui/SettingsDialog";
import { SideMenu } from "../ui/SideMenu";
import { Toolbar } from "../ui/Toolbar";
import { mascotImage } from "../ui/mascot";
import { sampleMedia } from "../templates/samples/index";
import { wordCopy } from "../word/writer";
import { PreviewPane, type PreviewOptions } from "./preview";
import { TextPanel } from "./textPanel";
import { TextView } from "./textView";

export interface PageShell {
  session: Session;
  documents: Documents;
  text: TextView;
  panel: TextPanel;
  settings: SettingsDialog;
  menu: SideMenu;
  panes: Panes;
  preview: PreviewPane;
  outline: OutlinePane;
  toolbar: Toolbar;
}

export interface PageOptions {
  /** The page's file service by default. */
  files?: FileService;
  documents?: Omit<DocumentsOptions, "onLoad">;
  /** PDF.js and the look's compiler by default. */
  preview?: PreviewOptions;
}

/** Apple platforms take Command where the others take Control. */
export const applePlatform = (platform: string): boolean => /Mac|iPhone|iPad/.test(platform);

/** Builds the shell inside `app` around `root`, with the given selection or else a caret at the first text position. */
export function buildPage(app: HTMLElement, root: Element, selection?: Selection, options: PageOptions = {}): PageShell {
  const editor = new Editor(root);
  const start = selection ?? (() => {
    const stop = firstStopIn(root);
    return stop ? { anchor: stop.pos, focus: stop.pos } : null;
  })();
  if (start) editor.selection = start;
  const session = new Session(editor);
  const text = new TextView(session, applePlatform(typeof navigator !== "undefined" ? navigator.platform : ""));

  app.classList.add("tarvel");
  app.classList.toggle("mac-app", inNativeHost());
  const doc = app.ownerDocument;
  const aside = doc.createElement("aside");
  aside.className = "menu";
  const files = options.files ?? fileService();
  // Every load of a document starts a fresh debug log (while debug mode is on).
  let menu: SideMenu | undefined;
  const documents = new Documents(session, files, {
    ...options.documents,
    // The examples' sample media come from their own chunks, loaded when named.
    providers: { wordCopy, sample: sampleMedia, ...options.documents?.providers },
    onLoad: () => {
      menu?.startLog();
      text.focus();
    },
  });
  const preview = new PreviewPane(session, (command) => text.run(command), () => text.focus(), options.preview);
  const panes = new Panes(text.element, preview.element);
  panes.onChange((visible) => (visible ? preview.show() : preview.hide()));
  menu = new SideMenu(aside, session, text.element, files, documents, panes);
  const outline = new OutlinePane(doc.createElement("nav"), session, (command) => text.run(command), () => text.focus());
  const section = doc.createElement("section");
  section.className = "editor";
  section.append(panes.element);
  const toolbar = new Toolbar(
    doc.createElement("div"),
    session,
    (command) => text.run(command),
    () => text.focus(),
    files,
    applePlatform(typeof navigator !== "undefined" ? navigator.platform : ""),
  );
  section.prepend(toolbar.element);
  const panel = new TextPanel(session, (command) => {
    text.run(command);
    text.focus();
  });
  const mascot = mascotImage(doc, "mascot");
  app.replaceChildren(aside, outline.element, section, mascot);
  menu.restoreView();
  // A native host draws the menus, outline and toolbar itself and calls back with the user's actions.
  if (inNativeHost()) installHostHandlers({ menu, outline, toolbar });
  text.focus();
  return { session, documents, text, panel, settings: menu.settings, menu, panes, preview, outline, toolbar };
}
