// The repair engine: the fixed order of the rules, the search for the first
// violation, and repair and validation of a root.
import { pathText, type Selection } from "../position";
import { activeTemplate } from "../registry";
import type { TemplateRecord } from "../template";
import { withContext, type Edit, type RuleContext } from "./context";
import { validationEdit } from "./edits";
import { comparePostOrder, postOrder } from "./order";
import { isFragment, type RepairRule } from "./rule";
import { ChangeLog, Marks, endNodes, fragmentRepaired, logs, type Keys } from "./tracker";
import {
  adjacentMerge,
  allowedFormats,
  disallowedChildren,
  edges,
  emptyElements,
  flattenSpans,
  joinMarks,
  meaninglessSpans,
  requiredParts,
  textNodes,
  whitespace,
} from "./textRules";
import {
  danglingCitations,
  danglingReferences,
  depthJumps,
  firstElements,
  itemKinds,
  levelJumps,
  rectangularGrids,
  uniqueElements,
  uniqueIds,
  unknownAttributes,
  unusedIds,
} from "./documentRules";

export interface Violation {
  rule: string;
  element: Element;
  args: readonly unknown[];
  readonly path: string;
}

/** The rules in the order they are tried; a rule's number is its position plus one. */
export const RULES: readonly RepairRule[] = [
  textNodes,
  edges,
  whitespace,
  flattenSpans,
  allowedFormats,
  meaninglessSpans,
  requiredParts,
  disallowedChildren,
  joinMarks,
  emptyElements,
  adjacentMerge,
  uniqueElements,
  levelJumps,
  unknownAttributes,
  firstElements,
  uniqueIds,
  danglingReferences,
  unusedIds,
  rectangularGrids,
  danglingCitations,
  depthJumps,
  itemKinds,
];

/** The fixed rules followed by the template's own, in its order. */
export function rulesOf(template: TemplateRecord): readonly RepairRule[] {
  return [...RULES, ...((template.rules ?? []) as readonly RepairRule[])];
}

let observer: ((violation: Violation) => void) | null = null;

/** Installs (or, with null, removes) the function called with each violation just before its fix. */
export function setRepairObserver(next: ((violation: Violation) => void) | null): void {
  observer = next;
}

export { postOrder } from "./order";

interface Found {
  rule: RepairRule;
  violation: Violation;
}

function violationAt(rule: RepairRule, element: Element, args: readonly unknown[], root: Element): Violation {
  return { rule: rule.id, element, args, path: pathText(root, element) };
}

function* search(context: RuleContext): Generator<Found> {
  // Searching changes nothing, so one walk serves every rule of a step.
  const elements = postOrder(context.root);
  for (const rule of rulesOf(context.template)) {
    for (const element of elements) {
      for (const args of rule.each(element, context)) {
        if (rule.invalid(args, context)) {
          yield { rule, violation: violationAt(rule, element, args, context.root) };
        }
      }
    }
  }
}

function countNodes(root: Element): number {
  let n = 0;
  const walker = root.ownerDocument.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT);
  while (walker.nextNode()) n++;
  return n;
}

/**
 * How repairs search: "changed" looks where the root changed since its last
 * repair; "whole" sweeps the whole root every time; "restart" is the plain
 * definition, searching again from the top after every fix (slow: the
 * reference the tests compare the others with).
 */
export type RepairSearch = "changed" | "whole" | "restart";
let searchMode: RepairSearch = "changed";

export function setRepairSearch(mode: RepairSearch): void {
  searchMode = mode;
}

/** The plain search: after each fix, the first violation from the top. */
function restartingRepair(context: RuleContext): void {
  const limit = 10000 + 100 * countNodes(context.root);
  for (let fixes = 0; ; fixes++) {
    context.memo?.clear();
    const next = search(context).next();
    if (next.done) return;
    const { rule, violation } = next.value;
    if (fixes >= limit) {
      throw new Error(`repair() did not converge; last violation: ${violation.rule} at ${violation.path}`);
    }
    observer?.(violation);
    rule.fix(violation.args, context);
  }
}

/**
 * For tests and benchmarks: how many repairs searched the whole root and how
 * many only what changed, how many checks they made, how often they ordered
 * two elements by walking the tree (no walk's order held them), and how many
 * inserted nodes they took as clean from a fragment's repair. With `nodes` set, each
 * node's checks are counted there too: an element's own, and a child's where
 * a rule checked the element at that child only.
 */
export const repairCounts = {
  whole: 0,
  changed: 0,
  checks: 0,
  comparisons: 0,
  repairedInserts: 0,
  nodes: null as Map<Node, number> | null,
};

function countCheck(node: Node): void {
  const nodes = repairCounts.nodes;
  if (nodes) nodes.set(node, (nodes.get(node) ?? 0) + 1);
}

/** Above this many elements to check for one rule, a walk orders them instead of comparisons. */
const SWEEP = 48;

/**
 * The search of one repair. Every rule is tried in order over the elements in
 * post-order, as if the search started again from the top after each fix; but
 * an element whose answer no change since could alter is not asked again.
 */
class Search {
  readonly rules: readonly RepairRule[];
  readonly marks: Marks;
  #walk: { list: Element[]; at: Map<Element, number> } | null = null;
  #ends: Node[];
  #selection: unknown;

  constructor(
    readonly context: RuleContext,
    readonly log: ChangeLog,
    whole: boolean,
  ) {
    this.rules = rulesOf(context.template);
    this.marks = new Marks(context.root, this.rules);
    this.#selection = context.edit.selection;
    this.#ends = endNodes(context.edit.selection);
    // A whole search sweeps every rule over every element: older records say nothing more.
    const records = log.take();
    if (!whole) {
      repairCounts.repairedInserts += this.marks.firstRecords(records, log.repaired, context.template);
      this.marks.selection(log.ends);
      this.marks.selection(this.#ends);
    }
    // Trusted only while the records of their insertion are read.
    log.repaired.clear();
  }

  /** The elements in post-order, walked again only after a change. */
  #walked(): { list: Element[]; at: Map<Element, number> } {
    if (this.#walk && !this.marks.changed) return this.#walk;
    const list = postOrder(this.context.root);
    const at = new Map<Element, number>();
    list.forEach((el, i) => at.set(el, i));
    this.marks.changed = false;
    this.marks.moved = new Set();
    this.#walk = { list, at };
    return this.#walk;
  }

  #before(a: Element, b: Element): boolean {
    const walk = this.#walk;
    const moved = this.marks.moved;
    if (walk && !moved.has(a) && !moved.has(b)) {
      const i = walk.at.get(a);
      const j = walk.at.get(b);
      if (i !== undefined && j !== undefined) return i < j;
    }
    repairCounts.comparisons++;
    return comparePostOrder(a, b) < 0;
  }

  /** The first element of the rule's pending ones in post-order; those gone from the root are dropped. */
  #firstPending(k: number): Element | null {
    const map = this.marks.pending[k];
    if (map.size === 0) return null;
    let best: Element | null = null;
    for (const el of Array.from(map.keys())) {
      if (!this.marks.inRoot(el)) {
        map.delete(el);
        continue;
      }
      if (!best || this.#before(el, best)) best = el;
    }
    return best;
  }

  /** The first invalid tuple of the rule at the element, among the keyed children or all. */
  #check(rule: RepairRule, el: Element, keys: Keys): readonly unknown[] | null {
    const context = this.context;
    repairCounts.checks++;
    if (keys === true || !rule.tupleAt) {
      if (repairCounts.nodes) countCheck(el);
      for (const args of rule.each(el, context)) if (rule.invalid(args, context)) return args;
      return null;
    }
    let children: Node[];
    if (keys.size <= 8) {
      children = Array.from(keys).filter((c) => c.parentNode === el);
      children.sort(comparePostOrder);
    } else children = Array.from(el.childNodes).filter((c) => keys.has(c));
    for (const child of children) {
      if (repairCounts.nodes) countCheck(child);
      const args = rule.tupleAt(el, child, context);
      if (args && rule.invalid(args, context)) return args;
    }
    return null;
  }

  /** After a fix: what it changed, and the selection ends it moved. */
  #changed(): void {
    this.context.memo?.clear();
    this.marks.records(this.log.take());
    const s = this.context.edit.selection;
    if (s !== this.#selection) {
      const ends = endNodes(s);
      this.marks.selection(this.#ends);
      this.marks.selection(ends);
      this.#selection = s;
      this.#ends = ends;
    }
  }

  run(whole: boolean): void {
    const context = this.context;
    const pending = this.marks.pending;
    let limit = Infinity;
    let fixes = 0;
    const fix = (rule: RepairRule, el: Element, args: readonly unknown[]): void => {
      if (fixes >= 10000 && limit === Infinity) limit = 10000 + 100 * countNodes(context.root);
      if (fixes >= limit) {
        const path = pathText(context.root, el);
        throw new Error(`repair() did not converge; last violation: ${rule.id} at ${path}`);
      }
      fixes++;
      if (observer) observer(violationAt(rule, el, args, context.root));
      rule.fix(args, context);
      this.#changed();
    };
    for (let k = 0; k < this.rules.length; k++) {
      const rule = this.rules[k];
      // A sweep: the rule's elements in one walk's order, with the tuples each must check.
      let list: Element[] = [];
      let keysOf: Map<Element, Keys> | null = null;
      let next = 0;
      if (whole || pending[k].size > SWEEP) {
        const walk = this.#walked();
        if (whole) list = walk.list;
        else {
          keysOf = pending[k];
          list = walk.list.filter((el) => keysOf!.has(el));
        }
        pending[k] = new Map();
      }
      const moved = (): Set<Node> => this.marks.moved;
      let again = -1;
      for (;;) {
        let j = 0;
        while (j < k && pending[j].size === 0) j++;
        if (!whole && pending[j].size > SWEEP) {
          // A fix left many elements to look at, for an earlier rule or for this one (a run of moved blocks):
          // sweep again from that rule in a fresh walk's order instead of seeking the first of them by
          // comparisons, each a walk over the siblings between.
          again = j;
          break;
        }
        if (j < k) {
          // A fix left work for an earlier rule: that comes first in the search.
          const el = this.#firstPending(j);
          if (!el) continue;
          const args = this.#check(this.rules[j], el, pending[j].get(el) as Keys);
          if (args) fix(this.rules[j], el, args);
          else pending[j].delete(el);
          continue;
        }
        while (next < list.length) {
          const el = list[next];
          if (moved().has(el) || (keysOf && !keysOf.has(el)) || !this.marks.inRoot(el)) next++;
          else break;
        }
        const swept = next < list.length ? list[next] : null;
        const marked = this.#firstPending(k);
        if (!swept && !marked) break;
        const el = swept && (!marked || swept === marked || this.#before(swept, marked)) ? swept : (marked as Element);
        let keys: Keys = true;
        if (el === swept && keysOf) keys = keysOf.get(el) as Keys;
        const also = el === marked ? pending[k].get(el) : undefined;
        if (el !== swept) keys = also as Keys;
        else if (keysOf && also !== undefined) keys = also === true || keys === true ? true : new Set([...keys, ...also]);
        const args = this.#check(rule, el, keys);
        if (args) {
          fix(rule, el, args);
          continue;
        }
        if (el === swept) {
          next++;
          keysOf?.delete(el);
        }
        pending[k].delete(el);
      }
      if (again >= 0) {
        // What this sweep had still to look at waits with the rest of the rule's elements.
        if (keysOf) {
          for (const [el, keys] of keysOf) {
            const also = pending[k].get(el);
            pending[k].set(el, also === undefined ? keys : also === true || keys === true ? true : new Set([...keys, ...also]));
          }
        }
        k = again - 1;
      }
    }
    this.log.ends = this.#ends;
  }
}

/** Brings the root back to canonical form, in one transaction of the edit. */
export function repair(edit: Edit, root: Element = edit.root, template: TemplateRecord = activeTemplate()): void {
  const context: RuleContext = { edit, root, template, memo: new Map() };
  // A root seen before is checked where it changed; a new one, or one of a changed template, whole.
  const known = logs.get(root);
  const log = known ?? new ChangeLog(root);
  const whole = searchMode !== "changed" || !known || known.lost || known.template !== template || (template.rules ?? []).length > 0;
  const keep = root === edit.root && !isFragment(root);
  if (whole) repairCounts.whole++;
  else repairCounts.changed++;
  log.lost = false;
  logs.set(root, log);
  try {
    edit.transaction(() =>
      withContext(context, () => {
        if (searchMode === "restart") {
          log.take();
          log.repaired.clear();
          restartingRepair(context);
          log.take();
          log.ends = endNodes(edit.selection);
          return;
        }
        new Search(context, log, whole).run(whole);
      }),
    );
  } catch (error) {
    // The records this repair read are gone: the next one starts afresh.
    logs.delete(root);
    log.close();
    throw error;
  }
  if (keep) log.template = template;
  else {
    logs.delete(root);
    // A fragment stays watched: inserted unchanged, its insides need no second look.
    if (isFragment(root) && root === edit.root) fragmentRepaired(root, log, template);
    else log.close();
  }
}

/** Every violation of the root, in search order, without changing anything. */
export function validate(
  root: Element,
  selection: Selection | null = null,
  template: TemplateRecord = activeTemplate(),
): Violation[] {
  const context: RuleContext = { edit: validationEdit(root, selection), root, template, memo: new Map() };
  return withContext(context, () => Array.from(search(context), (found) => found.violation));
}
