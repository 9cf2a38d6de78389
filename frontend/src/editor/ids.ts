// Identifiers of referenceable elements, their numbers and the texts of references.
import { classOf, templateClasses } from "./registry";
import { outlineTitle } from "./outline";
import { isDocumentElement } from "./text";

export type ReferenceForm = "full" | "number" | "title" | "page";
const FORMS: readonly ReferenceForm[] = ["full", "number", "title", "page"];

/** The last document element reached walking up: the body, or a fragment of a copy. */
export function documentRootOf(el: Element): Element {
  let root = el;
  while (isDocumentElement(root.parentNode)) root = root.parentNode as Element;
  return root;
}

export function isReferenceable(el: Element | null | undefined): boolean {
  return (classOf(el)?.referenceable ?? null) !== null;
}

export function elementsWithIds(root: Element): Element[] {
  return Array.from(root.querySelectorAll("[w-id]"));
}

/** Non-empty target identifiers of every reference under the root. */
export function referencedIds(root: Element): Set<string> {
  const ids = new Set<string>();
  for (const el of Array.from(root.querySelectorAll("*"))) {
    const attribute = classOf(el)?.pointsTo;
    if (!attribute) continue;
    const id = el.getAttribute(attribute);
    if (id) ids.add(id);
  }
  return ids;
}

export function findTarget(root: Element, id: string | null | undefined): Element | null {
  if (!id) return null;
  for (const el of elementsWithIds(root)) if (el.getAttribute("w-id") === id && isReferenceable(el)) return el;
  return null;
}

export function targetOf(reference: Element): Element | null {
  const attribute = classOf(reference)?.pointsTo;
  if (!attribute) return null;
  return findTarget(documentRootOf(reference), reference.getAttribute(attribute));
}

/** "r" + the smallest n ≥ 1 that no element of the root carries. */
export function newIdentifier(root: Element): string {
  const taken = new Set(elementsWithIds(root).map((el) => el.getAttribute("w-id")));
  let n = 1;
  while (taken.has(`r${n}`)) n++;
  return `r${n}`;
}

export function referenceForm(reference: Element): ReferenceForm {
  const form = reference.getAttribute("form");
  return FORMS.includes(form as ReferenceForm) ? (form as ReferenceForm) : "full";
}

const ROMAN: readonly [number, string][] = [
  [1000, "M"], [900, "CM"], [500, "D"], [400, "CD"], [100, "C"], [90, "XC"],
  [50, "L"], [40, "XL"], [10, "X"], [9, "IX"], [5, "V"], [4, "IV"], [1, "I"],
];

export function romanNumeral(n: number): string {
  let out = "";
  for (const [value, letters] of ROMAN) {
    while (n >= value) {
      out += letters;
      n -= value;
    }
  }
  return out;
}

/** 1 → A, 26 → Z, 27 → AA. */
function letters(n: number): string {
  let out = "";
  for (let k = n; k > 0; k = Math.floor((k - 1) / 26)) out = String.fromCharCode(65 + ((k - 1) % 26)) + out;
  return out;
}

/** A number written with a pattern holding "I", "i", "A", "a" or "1". */
export function formatNumber(pattern: string, n: number): string {
  if (pattern.includes("I")) return pattern.replace("I", romanNumeral(n));
  if (pattern.includes("i")) return pattern.replace("i", romanNumeral(n).toLowerCase());
  if (pattern.includes("A")) return pattern.replace("A", letters(n));
  if (pattern.includes("a")) return pattern.replace("a", letters(n).toLowerCase());
  return pattern.replace("1", String(n));
}

/** Numbers of the numbered headings among the root's children. */
export function headingNumbers(root: Element): Map<Element, string> {
  const numbers = new Map<Element, string>();
  const counters: number[] = [];
  // Each level counts in its own heading's numbering ("I", "A", "a" …), as the page does.
  const patterns = new Map<number, string>();
  for (const c of templateClasses()) if (c.level !== null && c.numbered && !patterns.has(c.level)) patterns.set(c.level, c.targetNumbering);
  for (const child of Array.from(root.children)) {
    const cls = classOf(child);
    if (!cls?.numbered || cls.level === null) continue;
    const level = cls.level;
    counters.length = Math.min(counters.length, level);
    while (counters.length < level) counters.push(0);
    counters[level - 1] += 1;
    const parts = counters.map((n, i) => {
      const pattern = i === level - 1 ? cls.targetNumbering : (patterns.get(i + 1) ?? "1");
      return pattern === "1" ? String(n) : formatNumber(pattern, n);
    });
    numbers.set(child, parts.join("."));
  }
  return numbers;
}

/** Numbers of every numbered target among the root's children. */
export function targetNumbers(root: Element): Map<Element, string> {
  const numbers = headingNumbers(root);
  const counts = new Map<string, number>();
  for (const child of Array.from(root.children)) {
    const cls = classOf(child);
    if (!cls || cls.referenceable === null || cls.targetCounter === null) continue;
    if (cls.numberedWhenReferenced && !child.hasAttribute("w-id")) continue;
    const n = (counts.get(cls.targetCounter) ?? 0) + 1;
    counts.set(cls.targetCounter, n);
    numbers.set(child, formatNumber(cls.targetNumbering, n));
  }
  return numbers;
}

/** The text a reference shows: "Section 2.1", "2.1", the target's title, "Page of …". */
export function referenceText(reference: Element): string {
  return referenceTextWith(reference, null);
}

/** The same with the root's target numbers, when the caller counted them already. */
export function referenceTextWith(reference: Element, numbers: ReadonlyMap<Element, string> | null): string {
  const target = targetOf(reference);
  if (!target) return "";
  const number = (numbers ?? targetNumbers(documentRootOf(target))).get(target) ?? "";
  const full = `${classOf(target)?.referenceable ?? ""} ${number}`.trim();
  switch (referenceForm(reference)) {
    case "title":
      return outlineTitle(target);
    case "number":
      return number;
    case "page":
      return `Page of ${full}`;
    default:
      return full;
  }
}

export interface ReferenceTarget {
  element: Element;
  number: string;
  title: string;
}

/** The referenceable children of the root with their numbers and titles. */
export function referenceTargets(root: Element): ReferenceTarget[] {
  const numbers = targetNumbers(root);
  return Array.from(root.children)
    .filter((child) => isReferenceable(child))
    .map((element) => ({ element, number: numbers.get(element) ?? "", title: outlineTitle(element) }));
}
