// What the rules must look at again after the tree changed. A repaired root
// keeps a mutation observer; the next repair reads its records and visits only
// the elements whose rules could have changed their answer: the changed nodes,
// their ancestors, the siblings the rules compare them with, and for the rules
// that look across the whole document every element they look at.
import type { Selection } from "../position";
import { classOf, templateClasses } from "../registry";
import type { RepairRule } from "./rule";

/** The tuples of a rule at one element still to be checked: all of them, or those of some children. */
export type Keys = Set<Node> | true;

/** Rules that compare an element with elements anywhere in the document. */
const GLOBAL_RULES = new Set(["join-marks", "unique-ids", "dangling-references", "unused-ids", "dangling-citations"]);

const OPTIONS: MutationObserverInit = { childList: true, subtree: true, attributes: true, characterData: true };

/** What the engine reads of a mutation record; the edits write ones of their own beside the observer's. */
export interface ChangeRecord {
  type: MutationRecordType;
  target: Node;
  addedNodes: ArrayLike<Node>;
  removedNodes: ArrayLike<Node>;
  nextSibling: Node | null;
  attributeName: string | null;
}

/** The records of one root since its last repair. */
export class ChangeLog {
  #queue: ChangeRecord[] = [];
  /** Set when something changed that no record describes: the next repair looks at everything. */
  lost = false;
  readonly #observer: MutationObserver;
  template: unknown = null;
  /** The selection's end nodes when the root was last repaired. */
  ends: Node[] = [];
  /**
   * Nodes inserted since the last repair whose subtrees a repair of their own
   * left clean (under the template given), and that nothing changed since:
   * the next repair need not ask again what depends on such a subtree alone.
   */
  readonly repaired = new Map<Node, unknown>();

  constructor(readonly root: Element) {
    this.#observer = new MutationObserver((records) => {
      for (const r of records) this.#queue.push(r);
    });
    this.#observer.observe(root, OPTIONS);
  }

  /** A change an edit made, recorded at once: some platforms' observers drop records. */
  note(record: ChangeRecord): void {
    this.#queue.push(record);
  }

  take(): ChangeRecord[] {
    const out = this.#queue;
    this.#queue = [];
    for (const r of this.#observer.takeRecords()) out.push(r);
    return out;
  }

  close(): void {
    this.#observer.disconnect();
    this.#queue = [];
  }
}

// Change logs of the roots repaired before (and of the one being repaired), each since its last repair.
export const logs = new WeakMap<Element, ChangeLog>();

// Fragments as their last repair left them, each watched by its log until it is inserted or changed.
const cleanFragments = new WeakMap<Element, ChangeLog>();

/** Marks a fragment just repaired as clean, watching it for any change until it is inserted. */
export function fragmentRepaired(fragment: Element, log: ChangeLog, template: unknown): void {
  log.template = template;
  cleanFragments.set(fragment, log);
}

/** Whether nothing changed the fragment since its repair under the template; ends the watch. */
export function takeCleanFragment(fragment: Element, template: unknown): boolean {
  const log = cleanFragments.get(fragment);
  if (!log) return false;
  cleanFragments.delete(fragment);
  const clean = !log.lost && log.template === template && log.take().length === 0;
  log.close();
  return clean;
}

/**
 * Records that a node just inserted under the root comes from a clean
 * fragment: its rules that read only its own subtree hold already, so the
 * next repair checks only where it meets the document.
 */
export function noteRepairedInsert(root: Element, node: Node, template: unknown): void {
  logs.get(root)?.repaired.set(node, template);
}

const NONE: readonly Node[] = [];

/**
 * Records a change an edit made under the root, beside the mutation observer's
 * record of it (which a platform may drop). `null` as the target: a change
 * no record describes, such as replaying history; the next repair looks at all.
 */
export function noteChange(
  root: Element,
  target: Node | null,
  change: { added?: Node; removed?: Node; next?: Node | null; attribute?: string; text?: boolean } = {},
): void {
  const clean = cleanFragments.get(root);
  if (clean) {
    cleanFragments.delete(root);
    clean.close();
  }
  const log = logs.get(root);
  if (!log) return;
  if (!target) {
    log.lost = true;
    return;
  }
  const record: ChangeRecord = {
    type: change.attribute !== undefined ? "attributes" : change.text ? "characterData" : "childList",
    target,
    addedNodes: change.added ? [change.added] : NONE,
    removedNodes: change.removed ? [change.removed] : NONE,
    nextSibling: change.next ?? null,
    attributeName: change.attribute ?? null,
  };
  log.note(record);
}
export const endNodes = (s: Selection | null): Node[] => (s ? [s.anchor.node, s.focus.node] : []);

/** Elements that global rules read: identifiers, join marks, references, citations, bibliography sources. */
function globalSelector(): string {
  const tags = templateClasses()
    .filter((c) => c.pointsTo !== null || c.cites !== null || c.attributes.includes("src"))
    .map((c) => c.tag);
  return ["[w-id]", "[w-join]", ...tags].join(",");
}

function addKey(map: Map<Element, Keys>, el: Element, child: Node | null): void {
  const known = map.get(el);
  if (known === true) return;
  if (child === null) map.set(el, true);
  else if (known) known.add(child);
  else map.set(el, new Set([child]));
}

const isElement = (n: Node | null | undefined): n is Element => !!n && n.nodeType === 1;

function elementAtOrAfter(n: Node | null): Element | null {
  for (let m = n; m; m = m.nextSibling) if (isElement(m)) return m;
  return null;
}

/** Per rule, the elements (and of them the tuples) that must be checked again. */
export class Marks {
  readonly pending: Map<Element, Keys>[];
  readonly #elementRules: number[] = [];
  readonly #childRules: number[] = [];
  readonly #globalRules: number[] = [];
  readonly #unique: number;
  readonly #levels: number;
  readonly #first: number;
  readonly #selector = globalSelector();
  #global = false;
  /** Nodes added or moved since `clearMoved`: their place in an earlier walk is no longer theirs. */
  moved = new Set<Node>();
  /** Whether any change was seen since `clearChanged`. */
  changed = false;

  /** Inserted nodes whose own subtrees are clean (see `ChangeLog.repaired`), while the first records are read. */
  #repaired: Map<Node, unknown> | null = null;
  #template: unknown = null;

  constructor(
    readonly root: Element,
    readonly rules: readonly RepairRule[],
  ) {
    this.pending = rules.map(() => new Map());
    rules.forEach((rule, i) => {
      (rule.tupleAt ? this.#childRules : this.#elementRules).push(i);
      if (GLOBAL_RULES.has(rule.id)) this.#globalRules.push(i);
    });
    this.#unique = rules.findIndex((r) => r.id === "unique-elements");
    this.#levels = rules.findIndex((r) => r.id === "level-jumps");
    this.#first = rules.findIndex((r) => r.id === "first-elements");
  }

  size(): number {
    let n = 0;
    for (const map of this.pending) n += map.size;
    return n;
  }

  inRoot(node: Node | null): boolean {
    for (let n = node; n; n = n.parentNode) if (n === this.root) return true;
    return false;
  }

  #element(el: Element): void {
    for (const i of this.#elementRules) this.pending[i].set(el, true);
  }

  #key(parent: Element, child: Node | null): void {
    if (!child) return;
    for (const i of this.#childRules) addKey(this.pending[i], parent, child);
  }

  #everything(el: Element): void {
    for (const map of this.pending) map.set(el, true);
  }

  /** The node if an element, and every ancestor up to the root; nothing outside the root. */
  #deep(node: Node | null): void {
    const chain: Element[] = [];
    let n = node;
    const seen = this.#seen?.deep;
    for (; n && n !== this.root; n = n.parentNode) {
      // Marked already in this reading of the records: so are its ancestors.
      if (seen?.has(n)) break;
      if (isElement(n)) chain.push(n);
    }
    if (n !== this.root && !(n && seen?.has(n))) return;
    if (n === this.root && !seen?.has(n)) chain.push(this.root);
    for (const el of chain) {
      seen?.add(el);
      this.#element(el);
    }
  }

  #subtree(node: Node): void {
    this.moved.add(node);
    if (!isElement(node)) return;
    this.#everything(node);
    const walker = node.ownerDocument.createTreeWalker(node);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      this.moved.add(n);
      if (isElement(n)) this.#everything(n);
    }
  }

  #isRepaired(node: Node): boolean {
    return this.#repaired !== null && isElement(node) && this.#repaired.get(node) === this.#template;
  }

  /** A changed child: its own tuples and rules. */
  #changedChild(parent: Element, child: Node): void {
    this.#key(parent, child);
    if (isElement(child) && !this.#isRepaired(child)) this.#element(child);
  }

  /** A node whose previous sibling changed, and the element whose previous element may have. */
  #after(parent: Element, node: Node | null): void {
    if (!node || node.parentNode !== parent) return;
    this.#changedChild(parent, node);
    const el = elementAtOrAfter(node);
    if (el && el !== node) this.#key(parent, el);
  }

  #touchesGlobal(node: Node): void {
    if (this.#global || !isElement(node)) return;
    if (node.matches(this.#selector) || node.querySelector(this.#selector)) this.#global = true;
  }

  selection(nodes: readonly Node[]): void {
    for (const n of nodes) this.#deep(n.parentNode);
  }

  /**
   * The records of the changes since the last repair, with the inserted nodes
   * whose subtrees are known clean under the template: only the tuples that
   * relate such a node to its new parent and siblings are checked, with
   * everything around it; a rule whose answer inside the subtree depends on
   * more than the subtree (the whole document, the root's children) learns
   * of it in its own way.
   */
  firstRecords(records: readonly ChangeRecord[], repaired: Map<Node, unknown>, template: unknown): number {
    this.#repaired = repaired.size > 0 ? repaired : null;
    this.#template = template;
    this.#taken = 0;
    try {
      this.records(records);
    } finally {
      this.#repaired = null;
    }
    return this.#taken;
  }

  /** How many inserted nodes the first records took as clean. */
  #taken = 0;

  /**
   * What one reading of the records has marked already. Marks depend only on
   * the tree as it is now, so a node seen again (the edits' own record and the
   * observer's describe the same change) needs no second look.
   */
  #seen: { deep: Set<Node>; added: Set<Node>; unique: Set<string> } | null = null;

  records(records: readonly ChangeRecord[]): void {
    if (records.length === 0) return;
    this.changed = true;
    this.#seen = { deep: new Set(), added: new Set(), unique: new Set() };
    try {
      this.#read(records);
    } finally {
      this.#seen = null;
    }
    if (this.#global) this.#markGlobal();
  }

  #read(records: readonly ChangeRecord[]): void {
    const added = (this.#seen as { added: Set<Node> }).added;
    for (const r of records) {
      const target = r.target;
      if (r.type === "characterData") {
        const parent = target.parentNode;
        if (!isElement(parent) || !this.inRoot(parent)) continue;
        this.#deep(parent);
        this.#key(parent, target);
      } else if (r.type === "attributes") {
        const el = target as Element;
        const name = r.attributeName ?? "";
        if (!this.#global && (name === "w-id" || name === "w-join")) this.#global = true;
        this.#touchesGlobal(el);
        if (!this.inRoot(el)) continue;
        this.#deep(el);
        const parent = el.parentNode;
        if (el !== this.root && isElement(parent)) {
          this.#changedChild(parent, el);
          this.#after(parent, el.nextSibling);
        }
      } else {
        for (const n of Array.from(r.removedNodes)) {
          this.#touchesGlobal(n);
          // Taken out again: whatever happened to it since is not known, nor what it holds now.
          if (this.#repaired?.delete(n)) added.delete(n);
        }
        if (!isElement(target) || !this.inRoot(target)) {
          for (const n of Array.from(r.addedNodes)) this.#touchesGlobal(n);
          continue;
        }
        this.#deep(target);
        for (const n of Array.from(r.addedNodes)) {
          if (added.has(n) && n.parentNode === target) continue;
          this.#touchesGlobal(n);
          if (n.parentNode !== target) continue;
          added.add(n);
          if (this.#isRepaired(n)) {
            this.moved.add(n);
            this.#taken++;
          } else this.#subtree(n);
          this.#changedChild(target, n);
          this.#after(target, n.nextSibling);
          if (target === this.root && isElement(n)) this.#rootChild(n);
        }
        if (target === this.root && this.#levels >= 0) {
          for (const n of Array.from(r.removedNodes)) {
            if ((classOf(n)?.level ?? null) !== null) this.pending[this.#levels].set(this.root, true);
          }
        }
        this.#after(target, r.nextSibling);
        // Parts are matched by index: a change anywhere shifts the indices after it.
        if ((classOf(target)?.parts.length ?? 0) > 0) for (const i of this.#childRules) this.pending[i].set(target, true);
      }
    }
  }

  /** Root children whose rules compare them with every earlier or later child. */
  #rootChild(el: Element): void {
    const cls = classOf(el);
    if (!cls) return;
    if (cls.unique && this.#unique >= 0 && !this.#seen?.unique.has(el.localName)) {
      this.#seen?.unique.add(el.localName);
      for (const c of Array.from(this.root.children)) {
        if (c.localName === el.localName) addKey(this.pending[this.#unique], this.root, c);
      }
    }
    if (cls.level !== null && this.#levels >= 0) this.pending[this.#levels].set(this.root, true);
    if (cls.first !== false && this.#first >= 0) this.pending[this.#first].set(this.root, true);
  }

  #markGlobal(): void {
    this.#global = false;
    for (const el of Array.from(this.root.querySelectorAll(this.#selector))) {
      for (const i of this.#globalRules) this.pending[i].set(el, true);
    }
  }
}
