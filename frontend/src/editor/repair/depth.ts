// Depths of list items: a list is flat, its items carry their nesting depth.
import { classOf } from "../registry";
import { setAttribute } from "./context";

export function hasDepth(el: Element): boolean {
  return (classOf(el)?.maxDepth ?? 0) > 0;
}

export function depthOf(el: Element): number {
  if (!hasDepth(el)) return 1;
  const value = el.getAttribute("depth");
  if (value === null || !/^[+-]?[0-9]+$/.test(value.trim())) return 1;
  const n = Number(value);
  return n !== 0 ? n : 1;
}

/** Stores the depth within 1 … the class's deepest; depth 1 is the absence of the attribute. */
export function setDepth(el: Element, depth: number): void {
  const max = classOf(el)?.maxDepth ?? 1;
  const d = Math.max(1, Math.min(depth, max));
  setAttribute(el, "depth", d === 1 ? null : String(d));
}

/** The items a list writes: its children of depth 1. */
export function topItemsOf(list: Element): Element[] {
  return Array.from(list.children).filter((c) => hasDepth(c) && depthOf(c) === 1);
}

export interface SubList {
  container: string | null;
  items: Element[];
}

/** The items one level below an item, grouped into runs of one container. */
export function subLists(item: Element): SubList[] {
  const t = depthOf(item);
  const runs: SubList[] = [];
  for (let next = item.nextElementSibling; next && hasDepth(next) && depthOf(next) > t; next = next.nextElementSibling) {
    if (depthOf(next) !== t + 1) continue;
    const container = classOf(next)?.defaultContainer ?? null;
    const last = runs[runs.length - 1];
    if (last && last.container === container) last.items.push(next);
    else runs.push({ container, items: [next] });
  }
  return runs;
}
