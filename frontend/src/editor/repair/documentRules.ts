// Rules 12–22: the head of the document, heading levels, attributes, identifiers,
// references, citations, rectangular grids and the nesting of list items.
import { bibliographyEntries } from "../../bib/citations";
import { gridLayout, gridWidths } from "../grid";
import { elementsWithIds, isReferenceable, newIdentifier, referencedIds } from "../ids";
import { classOf, headingTag } from "../registry";
import type { FormatEntry } from "../template";
import { isSpan, spanClasses } from "../text";
import { isEmptyElement } from "./textRules";
import {
  insert,
  insertAfter,
  makeElement,
  memoized,
  moveAfter,
  moveAll,
  moveTo,
  remove,
  retag,
  setAttribute,
  setClasses,
  type RuleContext,
} from "./context";
import { depthOf, hasDepth, setDepth } from "./depth";
import {
  depthPairAt,
  depthPairs,
  documentLevel,
  everyElement,
  headingPairAt,
  headingPairs,
  rootChildAt,
  rootChildren,
  topItemAt,
  topItems,
  type RepairRule,
} from "./rule";

/** The first child of the root of each tag. */
function firstOfTag(context: RuleContext): Map<string, Element> {
  return memoized(context, "first-of-tag", () => {
    const first = new Map<string, Element>();
    for (const c of Array.from(context.root.children)) if (!first.has(c.localName)) first.set(c.localName, c);
    return first;
  });
}

export const uniqueElements: RepairRule<[Element]> = {
  id: "unique-elements",
  each: rootChildren,
  tupleAt: rootChildAt,
  // An earlier sibling of the same tag: the root's first child of that tag is another.
  invalid: ([el], context) => classOf(el)?.unique === true && firstOfTag(context).get(el.localName) !== el,
  fix: ([el], { root }) => {
    const fallback = classOf(root)?.defaultChild ?? null;
    if (classOf(el)?.content === "none" || fallback === null) remove(el);
    else retag(el, fallback);
  },
};

const levelOf = (el: Element | null): number => (el ? (classOf(el)?.level ?? 0) : 0);

export const levelJumps: RepairRule<[Element | null, Element]> = {
  id: "level-jumps",
  each: headingPairs,
  tupleAt: headingPairAt,
  invalid: ([previous, h]) => levelOf(h) > levelOf(previous) + 1,
  fix: ([previous, h]) => {
    retag(h, headingTag(levelOf(previous) + 1));
  },
};

interface AttributeFault {
  classes: string[] | null;
  attributes: string[];
}

function attributeFault(el: Element, formats: readonly FormatEntry[]): AttributeFault | null {
  // No class and no attribute: nothing to drop.
  if (!el.hasAttributes()) return null;
  const classes = spanClasses(el);
  let kept: string[] = [];
  if (isSpan(el)) {
    kept = classes.filter((c) => {
      const format = formats.find((f) => f.class === c);
      if (!format) return false;
      return format.value === undefined || (el.getAttribute(format.value) ?? "").trim() !== "";
    });
  }
  const attributes: string[] = [];
  const cls = classOf(el);
  if (isSpan(el) || cls) {
    const allowed = new Set<string>();
    if (cls) {
      allowed.add("w-join");
      for (const name of cls.attributes) allowed.add(name);
      if (cls.collapsible) allowed.add("collapsed");
      if (cls.referenceable !== null) allowed.add("w-id");
    } else {
      for (const c of classes) {
        const value = formats.find((f) => f.class === c)?.value;
        if (value !== undefined) allowed.add(value);
      }
    }
    for (const { name, value } of Array.from(el.attributes)) {
      if (name === "class") continue;
      if (!allowed.has(name) || (cls && !cls.validAttribute(name, value))) attributes.push(name);
    }
  }
  const dropClasses = kept.length !== classes.length;
  return dropClasses || attributes.length > 0 ? { classes: dropClasses ? kept : null, attributes } : null;
}

export const unknownAttributes: RepairRule<[Element]> = {
  id: "unknown-attributes",
  each: everyElement,
  invalid: ([el], { template }) => attributeFault(el, template.formats) !== null,
  fix: ([el], { template }) => {
    const fault = attributeFault(el, template.formats);
    if (!fault) return;
    if (fault.classes) setClasses(el, fault.classes);
    for (const name of fault.attributes) setAttribute(el, name, null);
  },
};

/** Head elements come first, in rank order; unranked ones after them all. */
function rankOf(el: Element): number {
  const first = classOf(el)?.first ?? false;
  if (first === true) return 0;
  return typeof first === "number" ? first : Infinity;
}

function firstLowerAfter(el: Element): Element | null {
  const own = rankOf(el);
  for (let n = el.nextElementSibling; n; n = n.nextElementSibling) if (rankOf(n) < own) return n;
  return null;
}

/** For each child of the root, the lowest rank among the children after it: one pass from the end. */
function lowestRankAfter(context: RuleContext): Map<Element, number> {
  return memoized(context, "lowest-rank-after", () => {
    const lowest = new Map<Element, number>();
    let least = Infinity;
    for (let c = context.root.lastElementChild; c; c = c.previousElementSibling) {
      lowest.set(c, least);
      least = Math.min(least, rankOf(c));
    }
    return lowest;
  });
}

export const firstElements: RepairRule<[Element]> = {
  id: "first-elements",
  each: rootChildren,
  tupleAt: rootChildAt,
  invalid: ([el], context) => (lowestRankAfter(context).get(el) ?? Infinity) < rankOf(el),
  fix: ([el], { root }) => {
    const lower = firstLowerAfter(el) as Element;
    if (rankOf(el) === Infinity && isEmptyElement(el) && classOf(el)?.keepWhenEmpty !== true) {
      const children = Array.from(root.children);
      const ranked = children.filter((c) => rankOf(c) !== Infinity);
      const earlierRanked = children.slice(0, children.indexOf(el)).some((c) => rankOf(c) !== Infinity);
      if (earlierRanked) moveAfter(el, ranked[ranked.length - 1]);
      else remove(el);
      return;
    }
    moveTo(lower, el.parentNode as Node, el);
  },
};

const carriesId = (el: Element): boolean => el.hasAttribute("w-id") && isReferenceable(el);

/** The first element carrying each identifier, and the first referenceable one. */
function idIndex(context: RuleContext): { first: Map<string, Element>; target: Map<string, Element> } {
  return memoized(context, "ids", () => {
    const first = new Map<string, Element>();
    const target = new Map<string, Element>();
    for (const el of elementsWithIds(context.root)) {
      const id = el.getAttribute("w-id") as string;
      if (!first.has(id)) first.set(id, el);
      if (!target.has(id) && isReferenceable(el)) target.set(id, el);
    }
    return { first, target };
  });
}

export const uniqueIds: RepairRule<[Element]> = {
  id: "unique-ids",
  each: documentLevel(carriesId),
  invalid: ([el], context) => idIndex(context).first.get(el.getAttribute("w-id") as string) !== el,
  fix: ([el], { root }) => setAttribute(el, "w-id", newIdentifier(root)),
};

export const danglingReferences: RepairRule<[Element]> = {
  id: "dangling-references",
  each: documentLevel((el) => (classOf(el)?.pointsTo ?? null) !== null),
  invalid: ([el], context) => {
    const id = el.getAttribute(classOf(el)?.pointsTo as string);
    return !id || !idIndex(context).target.has(id);
  },
  fix: ([el]) => remove(el),
};

export const unusedIds: RepairRule<[Element]> = {
  id: "unused-ids",
  each: documentLevel(carriesId),
  invalid: ([el], context) =>
    !memoized(context, "referenced", () => referencedIds(context.root)).has(el.getAttribute("w-id") as string),
  fix: ([el]) => setAttribute(el, "w-id", null),
};

/** The first defect of a grid, as the change that mends it. */
function gridFault(grid: Element): (() => void) | null {
  const declaration = classOf(grid)?.grid;
  const rowTag = classOf(grid)?.defaultChild;
  if (!declaration || !rowTag) return null;
  const layout = gridLayout(grid);
  const rows = layout.rows.length;
  if (rows === 0) return () => insert(makeElement(rowTag), grid);
  const span = (cell: Element, name: string, n: number): void => setAttribute(cell, name, n === 1 ? null : String(n));
  // Faults that do not move other cells are mended together from one layout,
  // so that a long ragged table is not laid out again for every row.
  const tall = layout.boxes.filter((box) => box.row + box.height > rows);
  if (tall.length > 0) return () => tall.forEach((box) => span(box.cell, declaration.rowspan, rows - box.row));
  for (const box of layout.boxes) {
    let n = 0;
    while (n < box.width && layout.at(box.row, box.column + n) === box) n++;
    if (n < box.width) return () => span(box.cell, declaration.colspan, n);
  }
  // A cell added at the end of a row takes the row's first free slot after its
  // cells: one per free slot fills the row and touches no other.
  const missing: [Element, string][] = [];
  for (let r = 0; r < rows; r++) {
    const row = layout.rows[r];
    const cellTag = classOf(row)?.defaultChild;
    if (!cellTag) continue;
    for (let c = 0; c < layout.width; c++) if (!layout.at(r, c)) missing.push([row, cellTag]);
  }
  if (missing.length > 0) return () => missing.forEach(([row, cellTag]) => insert(makeElement(cellTag), row));
  const widths = gridWidths(grid);
  if (widths && widths.length !== layout.width) return () => setAttribute(grid, declaration.widths, null);
  return null;
}

export const rectangularGrids: RepairRule<[Element]> = {
  id: "rectangular-grids",
  each: (el) => ((classOf(el)?.grid ?? null) !== null ? [[el]] : []),
  invalid: ([grid]) => gridFault(grid) !== null,
  fix: ([grid]) => gridFault(grid)?.(),
};

export const danglingCitations: RepairRule<[Element]> = {
  id: "dangling-citations",
  each: documentLevel((el) => (classOf(el)?.cites ?? null) !== null),
  invalid: ([el], context) => {
    const key = el.getAttribute(classOf(el)?.cites as string);
    const keys = memoized(context, "entries", () => new Set(bibliographyEntries(context.root).map((entry) => entry.key)));
    return !keys.has(key as string);
  },
  fix: ([el]) => remove(el),
};

const bound = (previous: Element | null): number => (previous ? depthOf(previous) + 1 : 1);

export const depthJumps: RepairRule<[Element | null, Element]> = {
  id: "depth-jumps",
  each: depthPairs,
  tupleAt: depthPairAt,
  invalid: ([previous, item]) => depthOf(item) > bound(previous),
  fix: ([previous, item]) => setDepth(item, bound(previous)),
};

function otherKind(item: Element): boolean {
  const parent = item.parentElement;
  const child = classOf(parent)?.defaultChild ?? null;
  const container = classOf(item)?.defaultContainer ?? null;
  return child !== null && container !== null && child !== item.localName && container !== parent?.localName;
}

export const itemKinds: RepairRule<[Element]> = {
  id: "item-kinds",
  each: topItems,
  tupleAt: topItemAt,
  invalid: ([item]) => otherKind(item),
  fix: ([item]) => {
    const parent = item.parentElement as Element;
    const run = [item];
    for (let n = item.nextElementSibling; n && hasDepth(n) && depthOf(n) > 1; n = n.nextElementSibling) run.push(n);
    const last = run[run.length - 1];
    if (last.nextSibling) {
      const tail = makeElement(parent.localName);
      insertAfter(tail, parent);
      const rest: Node[] = [];
      for (let n: Node | null = last.nextSibling; n; n = n.nextSibling) rest.push(n);
      moveAll(rest, tail);
    }
    const list = makeElement(classOf(item)?.defaultContainer as string);
    insertAfter(list, parent);
    moveAll(run, list);
  },
};
