// The editor page's shell: the editor over the document root, its session, the
// text view inside the editor section and the floating text panel.
import { Session } from "../editor/commands";
import { firstStopIn, type Selection } from "../editor/position";
import { Editor } from "../editor/transaction";
import { inNativeHost } from "../shell/bridge";
import { fileService } from "../shell/files";
import { SettingsDialog } from "../ui/SettingsDialog";
import { Toolbar } from "../ui/Toolbar";
import { TextPanel } from "./textPanel";
import { TextView } from "./textView";

export interface PageShell {
  session: Session;
  text: TextView;
  panel: TextPanel;
  settings: SettingsDialog;
  toolbar: Toolbar;
}

/** Apple platforms take Command where the others take Control. */
export const applePlatform = (platform: string): boolean => /Mac|iPhone|iPad/.test(platform);

/** Builds the shell inside `app` around `root`, with the given selection or else a caret at the first text position. */
export function buildPage(app: HTMLElement, root: Element, selection?: Selection): PageShell {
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
  const section = doc.createElement("section");
  section.className = "editor";
  const panes = doc.createElement("div");
  panes.className = "panes";
  panes.append(text.element);
  section.append(panes);
  const toolbar = new Toolbar(
    doc.createElement("div"),
    session,
    (command) => text.run(command),
    () => text.focus(),
    fileService(),
    applePlatform(typeof navigator !== "undefined" ? navigator.platform : ""),
  );
  section.prepend(toolbar.element);
  const panel = new TextPanel(session, (command) => {
    text.run(command);
    text.focus();
  });
  app.replaceChildren(section);
  const settings = new SettingsDialog(text.element, session, !inNativeHost());
  text.focus();
  return { session, text, panel, settings, toolbar };
}
