// Documents of a template other than `document`, for the tests of one template per file.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { setLookRoot } from "../../src/editor/registry";
import { Session, runCommand } from "../../src/editor/commands";
import { Editor } from "../../src/editor/transaction";
import type { TemplateRecord } from "../../src/editor/template";
import { loadHtml } from "../../src/files/saved";
import { documentSource } from "../../src/output/source";
import { validate } from "../../src/editor/repair";
import { mediaStore } from "../../src/output/media";
import { SAMPLE_MEDIA } from "../../src/files/documents";
import { sampleMedia } from "../../src/templates/samples/index";

export const Z = "\u200b";
export const t = (text: string): string => Z + text + Z;

export interface TemplateDoc {
  root: HTMLElement;
  editor: Editor;
  session: Session;
  run(name: string, arg?: unknown): void;
  /** The rule names the document breaks; none when it is valid. */
  violations(): string[];
  source(): string;
}

/** A connected root of the loaded template, with the HTML loaded and repaired as a file's would be. */
export function templateDoc(html: string, attributes: Record<string, string> = {}): TemplateDoc {
  const root = document.createElement("w-body");
  document.body.replaceChildren(root);
  setLookRoot(root);
  const editor = new Editor(root);
  if (html !== "") loadHtml(editor, html);
  // The root's attributes after the document, which loading replaces.
  editor.transaction(() => {
    for (const [name, value] of Object.entries(attributes)) editor.setAttribute(root, name, value);
  });
  const session = new Session(editor);
  return {
    root,
    editor,
    session,
    run: (name, arg) => runCommand(session, arg === undefined ? { name } : { name, arg }),
    violations: () => validate(root, editor.selection).map((v) => v.rule),
    source: () => documentSource(root),
  };
}

export function output(el: Element | null): string {
  if (!el) throw new Error("no element");
  return (el as unknown as { toOutput(): string }).toOutput();
}

const GOLDEN = join(__dirname, "golden", "templates");

/**
 * The golden source of a template's document (also parsed by the native tests);
 * TARVEL_UPDATE_GOLDEN=1 writes it anew.
 */
export function golden(name: string, actual: string): string {
  const file = join(GOLDEN, name);
  if (process.env.TARVEL_UPDATE_GOLDEN === "1") {
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, actual);
  }
  if (!existsSync(file)) throw new Error(`the golden file ${name} is missing: TARVEL_UPDATE_GOLDEN=1 writes it`);
  return readFileSync(file, "utf8");
}

/**
 * Stores the samples an example names under their own names, as opening it stores
 * them: without the bibliography's file its citations would be dropped as dangling.
 */
export async function storeSamples(html: string): Promise<string> {
  for (const name of SAMPLE_MEDIA.filter((name) => html.includes(name))) mediaStore.put(name, (await sampleMedia(name))!);
  return html;
}

/** The sources of a template's new document and example, against their golden files. */
export async function documentSources(template: TemplateRecord): Promise<{ sample: string; example: string }> {
  const sample = templateDoc(template.sampleDocument).source();
  const html = await storeSamples(await template.example!());
  const example = templateDoc(html).source();
  return { sample, example };
}

/** The tags the anatomy page of the loaded template lists as new, then as changed. */
export async function anatomyComparison(): Promise<{ news: string[]; changed: string[] }> {
  const { renderAnatomy } = await import("../../src/ui/anatomy");
  const { activeTemplate } = await import("../../src/editor/registry");
  await renderAnatomy(activeTemplate(), "Template", "", { files: [] });
  const lines = Array.from(document.querySelectorAll("main ul.differences > li")).map((li) => li.textContent ?? "");
  const tags = (kind: string): string[] =>
    lines.filter((line) => line.startsWith(kind)).map((line) => /(w-[a-z-]+) —/.exec(line)?.[1] ?? line);
  return { news: tags("new"), changed: tags("changed") };
}
