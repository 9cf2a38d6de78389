// The whole document as Quorel source: preamble, settings lines and the root's output.
import { activeTemplate, classOf } from "../editor/registry";
import { implementsOutput } from "../editor/element";
import { blocksOutput, CompileError, currentOutput, elementOutput, OutputError, withSync } from "./quorel";
import { settingsLines } from "./settings";

export { outlineTitle } from "../editor/outline";
export { quorelFonts } from "./fonts";
export { DIAGRAM_TEXT_SIZE, FLETCHER } from "../view/drawings";
export { blocksOutput };

export interface SourceOptions {
  /** Adds the link boxes and marks by which the preview finds where each block begins. */
  sync?: boolean;
}

/** The label of the i-th block's mark. */
export const syncLabel = (i: number): string => `wb-${i}`;
export const END_LABEL = "wb-end";

/** The tags, each once, of the root and its descendants whose class has no output rule. */
export function elementsWithoutOutput(root: Element): string[] {
  const tags = new Set<string>();
  for (const el of [root, ...Array.from(root.querySelectorAll("*"))]) {
    const cls = classOf(el);
    if (cls && !implementsOutput(cls)) tags.add(cls.tag);
  }
  return [...tags];
}

/** The settings lines and the root's output; with sync also the index of link boxes and the end mark. */
export function documentBody(root: Element, { sync = false }: SourceOptions = {}): string {
  const missing = elementsWithoutOutput(root);
  if (missing.length > 0) throw new OutputError(`Cannot export: these elements have no output: ${missing.join(", ")}.`);
  const output = currentOutput();
  const settings = settingsLines(root, activeTemplate().parameters ?? []);
  const locate = output.locate;
  if (!sync || !locate) return settings + elementOutput(root);
  const labels = Array.from(root.children, (_, i) => syncLabel(i));
  labels.push(END_LABEL);
  const blocks = withSync({ root, mark: locate.mark }, () => elementOutput(root));
  return `${settings}${locate.index(labels)}\n${blocks}\n\n${locate.mark(END_LABEL)}`;
}

/** The whole source: the current look's preamble, then the body. */
export function documentSource(root: Element, options: SourceOptions = {}): string {
  const output = currentOutput();
  const body = documentBody(root, options);
  return output.combine ? output.combine(output.preamble, body) : `${output.preamble}\n${body}\n`;
}

/** The PDF of a source through the look's compiler. */
export function compilePdf(source: string, files: ReadonlyMap<string, Uint8Array>, signal?: AbortSignal): Promise<Uint8Array> {
  const compiler = currentOutput().compiler;
  if (!compiler) return Promise.reject(new CompileError(`The template "${activeTemplate().name}" cannot make a PDF.`));
  return compiler.compile(source, files, signal);
}

/** The PDF of a source with the compiler's warnings (none from a compiler that gives none). */
export async function compilePdfReport(
  source: string,
  files: ReadonlyMap<string, Uint8Array>,
  signal?: AbortSignal,
): Promise<{ pdf: Uint8Array; warnings: readonly string[] }> {
  const compiler = currentOutput().compiler;
  if (compiler?.report) return compiler.report(source, files, signal);
  return { pdf: await compilePdf(source, files, signal), warnings: [] };
}
