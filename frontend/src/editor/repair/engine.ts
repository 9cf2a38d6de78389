// The repair engine: the fixed order of the rules, the search for the first
// violation, and repair and validation of a root.
import { pathText, type Selection } from "../position";
import { activeTemplate } from "../registry";
import type { TemplateRecord } from "../template";
import { withContext, type Edit, type RuleContext } from "./context";
import { validationEdit } from "./edits";
import type { RepairRule } from "./rule";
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
  path: string;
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

/** Each element after its element children; the root last. */
export function postOrder(root: Element): Element[] {
  const out: Element[] = [];
  const walk = (el: Element): void => {
    for (const child of Array.from(el.children)) walk(child);
    out.push(el);
  };
  walk(root);
  return out;
}

interface Found {
  rule: RepairRule;
  violation: Violation;
}

function* search(context: RuleContext): Generator<Found> {
  // Searching changes nothing, so one walk serves every rule of a step.
  const elements = postOrder(context.root);
  for (const rule of rulesOf(context.template)) {
    for (const element of elements) {
      for (const args of rule.each(element, context)) {
        if (rule.invalid(args, context)) {
          yield { rule, violation: { rule: rule.id, element, args, path: pathText(context.root, element) } };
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

/** Brings the root back to canonical form, in one transaction of the edit. */
export function repair(edit: Edit, root: Element = edit.root, template: TemplateRecord = activeTemplate()): void {
  const limit = 10000 + 100 * countNodes(root);
  const context: RuleContext = { edit, root, template };
  edit.transaction(() =>
    withContext(context, () => {
      for (let fixes = 0; ; fixes++) {
        const next = search(context).next();
        if (next.done) return;
        const { rule, violation } = next.value;
        if (fixes >= limit) {
          throw new Error(`repair() did not converge; last violation: ${violation.rule} at ${violation.path}`);
        }
        observer?.(violation);
        rule.fix(violation.args, context);
      }
    }),
  );
}

/** Every violation of the root, in search order, without changing anything. */
export function validate(
  root: Element,
  selection: Selection | null = null,
  template: TemplateRecord = activeTemplate(),
): Violation[] {
  const context: RuleContext = { edit: validationEdit(root, selection), root, template };
  return withContext(context, () => Array.from(search(context), (found) => found.violation));
}
