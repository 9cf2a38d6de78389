// Text helpers and schema queries: pure functions of the DOM and the registry.
import { classFor, classOf, isRegistered, templateFormats } from "./registry";

/** Frames the content of every text element; never part of the text. */
export const EDGE = "\u200b";

export function isTextNode(node: Node | null | undefined): node is Text {
  return !!node && node.nodeType === 3;
}

export function isElementNode(node: Node | null | undefined): node is Element {
  return !!node && node.nodeType === 1;
}

export function isSpan(node: Node | null | undefined): node is HTMLSpanElement {
  return isElementNode(node) && node.localName === "span";
}

export function isTextElement(node: Node | null | undefined): boolean {
  return classOf(node)?.content === "text";
}

/** The node is a document element (a registered class). */
export function isDocumentElement(node: Node | null | undefined): boolean {
  return classOf(node) !== null;
}

export function isForeign(node: Node | null | undefined): boolean {
  return isElementNode(node) && !isDocumentElement(node) && !isSpan(node);
}

/** Number of leading children that match the class's parts, in order. */
export function partCount(el: Element): number {
  const parts = classOf(el)?.parts ?? [];
  if (parts.length === 0) return 0;
  const nodes = el.childNodes;
  let i = 0;
  while (i < parts.length && i < nodes.length) {
    const node = nodes[i];
    if (!isElementNode(node) || node.localName !== parts[i].tag) break;
    i++;
  }
  return i;
}

/** The child nodes after the leading run of parts. */
export function contentNodes(el: Element): ChildNode[] {
  const nodes: ChildNode[] = [];
  let c = el.firstChild;
  for (let parts = partCount(el); parts > 0 && c; parts--) c = c.nextSibling;
  for (; c; c = c.nextSibling) nodes.push(c);
  return nodes;
}

/** Text nodes and non-span elements of a text element's content, descending into spans. */
export function inlineNodes(el: Element): (Text | Element)[] {
  const out: (Text | Element)[] = [];
  const walk = (nodes: Iterable<ChildNode>): void => {
    for (const node of nodes) {
      if (isTextNode(node)) out.push(node);
      else if (isSpan(node)) walk(node.childNodes);
      else if (isElementNode(node)) out.push(node);
    }
  };
  walk(contentNodes(el));
  return out;
}

export function stripEdges(text: string): string {
  return text.split(EDGE).join("");
}

/** The text of a text element's own text nodes, without edge characters. */
export function plainText(el: Element): string {
  let text = "";
  for (const node of inlineNodes(el)) if (isTextNode(node)) text += node.data;
  return stripEdges(text);
}

/** The nearest non-span ancestor of a node, when it is a text element. */
export function textElementOf(node: Node | null | undefined): Element | null {
  let p = node?.parentNode ?? null;
  while (p && isSpan(p)) p = p.parentNode;
  return p && isTextElement(p) ? (p as Element) : null;
}

/** The whole text content (parts and inline elements included) is empty without edges. */
export function isEmptyText(el: Element): boolean {
  // Depth first without a walker, stopping at the first text that is more than edges.
  for (let n: Node | null = el.firstChild; n && n !== el; ) {
    if (n.nodeType === 3) {
      const data = (n as Text).data;
      for (let i = 0; i < data.length; i++) if (data[i] !== EDGE) return false;
    }
    if (n.firstChild) n = n.firstChild;
    else {
      while (n && n !== el && !n.nextSibling) n = n.parentNode;
      n = n && n !== el ? n.nextSibling : null;
    }
  }
  return true;
}

/** Whether an element accepts a child of that tag. */
export function accepts(el: Node, tag: string): boolean {
  if (isSpan(el)) return tag === "span";
  const cls = classOf(el);
  if (!cls) return true;
  switch (cls.content) {
    case "text":
      return tag === "span" || cls.allowedInline.includes(tag);
    case "children":
      return cls.allowedChildren.includes(tag) || (cls.allowedChildren.includes("*") && isRegistered(tag));
    default:
      return false;
  }
}

/** Whether a child node may stand where it is in its parent. */
export function allowedAt(parent: Node, child: Node): boolean {
  if (isForeign(parent)) return true;
  if (isTextNode(child)) return isSpan(parent) || isTextElement(parent);
  if (!isElementNode(child)) return false;
  const parts = classOf(parent)?.parts ?? [];
  const tag = child.localName;
  if (parts.length > 0 && child.parentNode === parent) {
    // Only the index among the first few children matters: count back no further.
    let index = 0;
    for (let n = child.previousSibling; n && index < parts.length; n = n.previousSibling) index++;
    if (index < parts.length && parts[index].tag === tag) return true;
  }
  return !parts.some((p) => p.tag === tag) && accepts(parent, tag);
}

export function sameTag(a: Node | null | undefined, b: Node | null | undefined): boolean {
  return isElementNode(a) && isElementNode(b) && a.localName === b.localName;
}

/** Walking up in step from both parents, the tags agree until both reach the root together. */
export function sameAncestry(a: Element, b: Element, root?: Element): boolean {
  const atRoot = (x: Element): boolean => (root ? x === root : !isDocumentElement(x.parentNode));
  let p = a.parentElement;
  let q = b.parentElement;
  for (;;) {
    if (!p || !q || p.localName !== q.localName) return false;
    const pr = atRoot(p);
    const qr = atRoot(q);
    if (pr || qr) return pr && qr;
    p = p.parentElement;
    q = q.parentElement;
  }
}

/** The classes of a span: its `class` attribute split at white space. */
export function spanClasses(span: Element): string[] {
  return (span.getAttribute("class") ?? "").split(/\s+/).filter((c) => c !== "");
}

export function formatGroup(cls: string): string | undefined {
  return templateFormats().find((f) => f.class === cls)?.group;
}

export function valueAttribute(cls: string): string | undefined {
  return templateFormats().find((f) => f.class === cls)?.value;
}

/** Identity of a span's formatting: equal signatures mean the spans are one. */
export function spanSignature(span: Element): string {
  const classes = spanClasses(span).sort();
  const values = new Set<string>();
  for (const c of classes) {
    const attribute = valueAttribute(c);
    if (attribute !== undefined) values.add(`${attribute}=${span.getAttribute(attribute) ?? ""}`);
  }
  return [...classes, ...[...values].sort()].join(" ");
}

/** A new text element's first text: its edge characters around its class's new text. */
export function newTextContent(tag: string): string {
  return EDGE + (classFor(tag)?.newText ?? "") + EDGE;
}
