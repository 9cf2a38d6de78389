// The rule record and the kinds of tuples rules examine at an element.
import { classOf } from "../registry";
import { isDocumentElement, isElementNode, isSpan, isTextElement } from "../text";
import type { RuleContext } from "./context";
import { depthOf, hasDepth } from "./depth";

// Rules take tuples of differing shapes; each rule fixes its own.
export interface RepairRule<A extends readonly unknown[] = any> {
  id: string;
  each(el: Element, context: RuleContext): Iterable<A>;
  invalid(args: A, context: RuleContext): boolean;
  fix(args: A, context: RuleContext): void;
  /**
   * For rules whose tuples each stand for one child of the element, in child
   * order: the tuple of that child, or null when it has none. The engine then
   * checks only the children a change could concern.
   */
  tupleAt?(el: Element, child: Node, context: RuleContext): A | null;
}

export const isFragment = (root: Element): boolean => root.localName === "w-fragment";

export const everyElement = (el: Element): [Element][] => [[el]];

export const documentElements = (el: Element): [Element][] => (isDocumentElement(el) ? [[el]] : []);

export const textElements = (el: Element): [Element][] => (isTextElement(el) ? [[el]] : []);

export const spans = (el: Element): [Element][] => (isSpan(el) ? [[el]] : []);

export function childNodes(el: Element): [ChildNode][] {
  const out: [ChildNode][] = [];
  for (let c = el.firstChild; c; c = c.nextSibling) out.push([c]);
  return out;
}

export const childNodeAt = (_el: Element, child: Node): [ChildNode] => [child as ChildNode];

export function adjacentPairs(el: Element): [Element, Element][] {
  const pairs: [Element, Element][] = [];
  for (let a = el.firstElementChild, b = a?.nextElementSibling ?? null; a && b; a = b, b = b.nextElementSibling) pairs.push([a, b]);
  return pairs;
}

export function adjacentPairAt(_el: Element, child: Node): [Element, Element] | null {
  const previous = isElementNode(child) ? child.previousElementSibling : null;
  return previous ? [previous, child as Element] : null;
}

export function rootChildren(el: Element, context: RuleContext): [Element][] {
  if (el !== context.root || isFragment(el)) return [];
  return Array.from(el.children, (c) => [c]);
}

export function rootChildAt(el: Element, child: Node, context: RuleContext): [Element] | null {
  if (el !== context.root || isFragment(el) || !isElementNode(child)) return null;
  return [child];
}

export function headingPairs(el: Element, context: RuleContext): [Element | null, Element][] {
  if (el !== context.root || isFragment(el)) return [];
  const pairs: [Element | null, Element][] = [];
  let previous: Element | null = null;
  for (const child of Array.from(el.children)) {
    if ((classOf(child)?.level ?? null) === null) continue;
    pairs.push([previous, child]);
    previous = child;
  }
  return pairs;
}

export function headingPairAt(el: Element, child: Node, context: RuleContext): [Element | null, Element] | null {
  if (el !== context.root || isFragment(el) || !isElementNode(child)) return null;
  if ((classOf(child)?.level ?? null) === null) return null;
  let previous = child.previousElementSibling;
  while (previous && (classOf(previous)?.level ?? null) === null) previous = previous.previousElementSibling;
  return [previous, child];
}

export function depthPairAt(_el: Element, child: Node): [Element | null, Element] | null {
  if (!isElementNode(child) || !hasDepth(child)) return null;
  const previous = child.previousElementSibling;
  return [previous && hasDepth(previous) ? previous : null, child];
}

export function topItemAt(_el: Element, child: Node): [Element] | null {
  return isElementNode(child) && hasDepth(child) && depthOf(child) === 1 ? [child] : null;
}

export function depthPairs(el: Element): [Element | null, Element][] {
  const pairs: [Element | null, Element][] = [];
  for (let c = el.firstElementChild, previous: Element | null = null; c; previous = c, c = c.nextElementSibling) {
    if (hasDepth(c)) pairs.push([previous && hasDepth(previous) ? previous : null, c]);
  }
  return pairs;
}

export function topItems(el: Element): [Element][] {
  const items: [Element][] = [];
  for (let c = el.firstElementChild; c; c = c.nextElementSibling) if (hasDepth(c) && depthOf(c) === 1) items.push([c]);
  return items;
}

/** Document elements with a property, in a document root only. */
export function documentLevel(test: (el: Element) => boolean) {
  return (el: Element, context: RuleContext): [Element][] =>
    !isFragment(context.root) && isElementNode(el) && isDocumentElement(el) && test(el) ? [[el]] : [];
}
