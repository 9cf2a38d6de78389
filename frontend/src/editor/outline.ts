// The Outline's structure: sections of headings, the outline tree and titles.
import { classOf } from "./registry";
import { partCount } from "./text";

export interface OutlineNode {
  element: Element;
  children: OutlineNode[];
}

function level(el: Element): number | null {
  return classOf(el)?.level ?? null;
}

/** A heading and its following siblings up to the next heading of the same or a higher level. */
export function headingSection(el: Element): Element[] {
  const own = level(el);
  if (own === null) return [el];
  const section = [el];
  for (let next = el.nextElementSibling; next; next = next.nextElementSibling) {
    const l = level(next);
    if (l !== null && l <= own) break;
    section.push(next);
  }
  return section;
}

export function isOutlineElement(el: Element): boolean {
  return classOf(el)?.outline === true;
}

/** Children that are outline elements, and the outline descendants of those that are not. */
export function outlineDescendants(el: Element): Element[] {
  const out: Element[] = [];
  for (const child of Array.from(el.children)) {
    if (isOutlineElement(child)) out.push(child);
    else out.push(...outlineDescendants(child));
  }
  return out;
}

function treesOf(elements: readonly Element[]): OutlineNode[] {
  const nodes: OutlineNode[] = [];
  for (let i = 0; i < elements.length; i++) {
    const el = elements[i];
    if (!isOutlineElement(el)) {
      nodes.push(...treesOf(outlineDescendants(el)));
      continue;
    }
    const section = headingSection(el);
    if (level(el) !== null && section.length > 1) {
      // The rest of the section is consumed by the heading's node.
      const rest = elements.slice(i + 1, i + section.length);
      nodes.push({ element: el, children: [...treesOf(outlineDescendants(el)), ...treesOf(rest)] });
      i += rest.length;
      continue;
    }
    nodes.push({ element: el, children: treesOf(outlineDescendants(el)) });
  }
  return nodes;
}

/** The Outline tree of a root, built from its children in order. */
export function outlineTree(root: Element): OutlineNode[] {
  return treesOf(Array.from(root.children));
}

/** The text of an element's subtree as the Outline shows it. */
export function outlineTitle(el: Element): string {
  let text = "";
  const walk = (node: Node, self: boolean): void => {
    if (node.nodeType === 3) {
      text += (node as Text).data;
      return;
    }
    if (node.nodeType !== 1) return;
    const e = node as Element;
    const cls = classOf(e);
    if (cls && !self) {
      if (cls.lineBreak) {
        text += " ";
        return;
      }
      if (cls.code || cls.outline) return;
    }
    if (cls?.code && self) return;
    let children = Array.from(e.childNodes);
    if (cls?.grid) children = children.slice(0, partCount(e));
    for (const child of children) walk(child, false);
  };
  walk(el, true);
  return text.replace(/\u200b/g, " ").replace(/\s+/g, " ").trim();
}
