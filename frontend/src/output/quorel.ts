// Escaping and the writers shared by every element's output rule.
import { activeTemplate, classFor, classOf } from "../editor/registry";
import { contentNodes, isElementNode, isSpan, isTextNode, spanClasses, stripEdges } from "../editor/text";
import type { OutputSection } from "../editor/template";

const MARKUP_SPECIALS = new Set(["\\", "#", "*", "_", "`", "$", "<", ">", "@", "[", "]", "~", "/", "=", "+", "-"]);

/** Escapes plain text for markup written between square brackets. */
export function escapeQuorel(text: string): string {
  let out = "";
  for (const ch of text) out += MARKUP_SPECIALS.has(ch) ? "\\" + ch : ch;
  return out;
}

/** A double-quoted string literal of the language. */
export function quorelString(text: string): string {
  let out = '"';
  for (const ch of text) {
    const code = ch.codePointAt(0) as number;
    if (ch === "\\") out += "\\\\";
    else if (ch === '"') out += '\\"';
    else if (ch === "\n") out += "\\n";
    else if (ch === "\r") out += "\\r";
    else if (ch === "\t") out += "\\t";
    else if (code < 0x20 || code === 0x7f) out += `\\u{${code.toString(16)}}`;
    else out += ch;
  }
  return out + '"';
}

/** A label name: every character outside A–Z, a–z, 0–9, "_" and "-" becomes "_". */
export function quorelLabel(text: string): string {
  let out = "";
  for (const ch of text) out += /^[A-Za-z0-9_-]$/.test(ch) ? ch : "_";
  return out;
}

/** " <label>" for an element carrying a non-empty `w-id`, else "". */
export function labelOf(el: Element): string {
  const id = el.getAttribute("w-id");
  return id ? ` <${quorelLabel(id)}>` : "";
}

/** The current look's output, or an error naming the template. */
export class OutputError extends Error {
  override name = "OutputError";
}

/** A compilation that failed; its message is shown to the user as it is. */
export class CompileError extends Error {
  override name = "CompileError";
}

export function currentOutput(): OutputSection {
  const template = activeTemplate();
  if (!template.output) throw new OutputError(`The template "${template.name}" does not declare an output.`);
  return template.output;
}

function ownOutput(el: Element): string {
  return (el as unknown as { toOutput(): string }).toOutput();
}

/** The text of an element's inline content: text, format spans and inline elements. */
export function inlineOutput(el: Element, textMapper?: (text: string) => string): string {
  const formats = currentOutput().formats;
  const write = (nodes: Iterable<ChildNode>): string => {
    let out = "";
    for (const node of nodes) {
      if (isTextNode(node)) {
        const text = stripEdges(node.data);
        out += textMapper ? (text === "" ? "" : textMapper(text)) : escapeQuorel(text);
      } else if (isSpan(node)) {
        let inner = write(node.childNodes);
        const classes = spanClasses(node);
        // The first class is the outermost call.
        for (let i = classes.length - 1; i >= 0; i--) {
          const writer = formats[classes[i]];
          if (!writer) continue;
          const entry = activeTemplate().formats.find((f) => f.class === classes[i]);
          const value = entry?.value !== undefined ? node.getAttribute(entry.value) : null;
          inner = writer(inner, value);
        }
        out += inner;
      } else if (isElementNode(node) && classOf(node)) {
        out += ownOutput(node);
      }
    }
    return out;
  };
  return write(contentNodes(el));
}

/** One block's text, wrapped by its alignment (inside) and float (outside). */
export function blockOutput(el: Element): string {
  const cls = classOf(el);
  let text = ownOutput(el);
  if (!cls) return text;
  const output = currentOutput();
  const align = el.getAttribute("align");
  if (cls.alignable && align !== null) text = output.align(text, align);
  const float = el.getAttribute("float");
  if (cls.floatable && float !== null) text = output.float(text, float);
  return text;
}

/** Sync marks: set only while one root is being assembled for the preview. */
export interface SyncContext {
  root: Element;
  mark: (label: string) => string;
}
let sync: SyncContext | null = null;

/** Runs an assembly with sync marks for one root; cleared afterwards, also on a throw. */
export function withSync<T>(context: SyncContext | null, run: () => T): T {
  const before = sync;
  sync = context;
  try {
    return run();
  } finally {
    sync = before;
  }
}

/** The element's content children that are document elements, each through `blockOutput`, joined. */
export function blocksOutput(el: Element, separator: string): string {
  const marked = sync !== null && sync.root === el;
  const texts: string[] = [];
  let index = 0;
  for (const node of contentNodes(el)) {
    if (!isElementNode(node)) continue;
    if (!classOf(node)) {
      index++;
      continue;
    }
    let text = blockOutput(node);
    if (marked && sync) text = sync.mark(`wb-${index}`) + "\n" + text;
    index++;
    if (text !== "") texts.push(text);
  }
  return texts.join(separator);
}

/** "caption-title: [<output>]", or "" when the part's output is blank. */
export function captionTitle(part: Element | null | undefined): string {
  if (!part) return "";
  const out = ownOutput(part);
  return out.trim() === "" ? "" : `caption-title: [${out}]`;
}

/** "#<name>(" and one item a line, each followed by a comma, ")" on a line of its own. */
export function listCall(name: string, items: readonly string[]): string {
  return `#${name}(` + items.map((item) => `\n  ${item},`).join("") + "\n)";
}

/** Depth of a list item: its `depth` attribute, 1 when absent. */
export function itemDepth(el: Element): number {
  const value = el.getAttribute("depth");
  const n = value === null ? 1 : Number(value);
  return Number.isInteger(n) && n >= 1 ? n : 1;
}

function isListItem(node: Node | null): node is Element {
  return (classOf(node)?.maxDepth ?? 0) > 0;
}

/** The nested lists of an item: runs of the following items one level deeper. */
export function subListsOutput(item: Element): string {
  const depth = itemDepth(item);
  const groups: { container: string | null; items: Element[] }[] = [];
  for (let next = item.nextElementSibling; isListItem(next) && itemDepth(next) > depth; next = next.nextElementSibling) {
    if (itemDepth(next) !== depth + 1) continue;
    const container = classOf(next)?.defaultContainer ?? null;
    const last = groups[groups.length - 1];
    if (last && last.container === container) last.items.push(next);
    else groups.push({ container, items: [next] });
  }
  let out = "";
  for (const group of groups) {
    const name = (group.container !== null ? classFor(group.container)?.quorel : null) ?? "ItemList";
    out += " " + listCall(name, group.items.map(ownOutput));
  }
  return out;
}

export { ownOutput as elementOutput };
