import { describe, expect, it } from "vitest";
import {
  currentContext,
  lift,
  remove,
  repair,
  retag,
  RULES,
  ScratchEdit,
  setRepairObserver,
  shiftHeadings,
  split,
  validate,
  validationEdit,
  withContext,
  type RepairRule,
  type Violation,
} from "../../src/editor/repair";
import { activeTemplate } from "../../src/editor/registry";
import { documentTemplate } from "../../src/templates/document/document";
import { body } from "./helpers";
import { editOf, shown } from "./repairHelpers";

const p = (inner: string): string => `<w-paragraph>${inner}</w-paragraph>`;

function observed(run: () => void): Violation[] {
  const seen: Violation[] = [];
  setRepairObserver((v) => seen.push(v));
  try {
    run();
  } finally {
    setRepairObserver(null);
  }
  return seen;
}

describe("the repair engine", () => {
  it("has the fixed order of rules", () => {
    expect(RULES.map((r) => r.id)).toEqual([
      "text-nodes", "edges", "whitespace", "flatten-spans", "allowed-formats", "meaningless-spans",
      "required-parts", "disallowed-children", "join-marks", "empty-elements", "adjacent-merge",
      "unique-elements", "level-jumps", "unknown-attributes", "first-elements", "unique-ids",
      "dangling-references", "unused-ids", "rectangular-grids", "dangling-citations", "depth-jumps", "item-kinds",
    ]);
  });

  it.each([
    ["new", documentTemplate.newDocument],
    ["sample", documentTemplate.sampleDocument],
  ])("leaves the %s document as it is and records nothing", (_, html) => {
    const root = body(html);
    const before = root.innerHTML;
    const edit = new ScratchEdit(root);
    expect(observed(() => repair(edit))).toEqual([]);
    expect(edit.recorded).toBe(0);
    expect(root.innerHTML).toBe(before);
    expect(validate(root)).toEqual([]);
  });

  it("fixes every violation of a rule, deepest first, before a later rule", () => {
    const root = body(p("x") + p("y"));
    const [first, second] = Array.from(root.children);
    for (const para of [first, second]) {
      const inner = document.createElement("span");
      inner.className = "italic";
      inner.append("b");
      const outer = document.createElement("span");
      outer.className = "bold";
      outer.append(inner);
      para.replaceChildren("\u200ba", "a", outer, "\u200b");
    }
    const seen = observed(() => repair(new ScratchEdit(root)));
    const rules = seen.map((v) => v.rule);
    expect(rules.slice(0, 2)).toEqual(["text-nodes", "text-nodes"]);
    expect(rules.indexOf("flatten-spans")).toBe(2);
    expect(seen.slice(0, 2).map((v) => v.path)).toEqual(["w-body > w-paragraph[1]", "w-body > w-paragraph[2]"]);
    expect(shown(root)).toBe(p(`¦aa<span class="bold italic">b</span>¦`).repeat(2));
  });

  it("validates without changing anything, in search order", () => {
    const root = body(`stray${p(`\u200b<span class="bold"><span class="italic">x</span></span>\u200b`)}`);
    const before = root.innerHTML;
    const found = validate(root).map((v) => [v.rule, v.path]);
    expect(found).toEqual([
      ["flatten-spans", "w-body > w-paragraph > span > span"],
      ["disallowed-children", "w-body"],
    ]);
    expect(root.innerHTML).toBe(before);
  });

  it("reads the caret when validating", () => {
    const root = body(p("\u200bword \u200b"));
    const text = root.querySelector("w-paragraph")?.firstChild as Text;
    const caret = { node: text, offset: 6 };
    expect(validate(root, { anchor: caret, focus: caret })).toEqual([]);
    expect(validate(root).map((v) => v.rule)).toEqual(["whitespace"]);
  });

  it("gives up after 10000 + 100 × n fixes of a rule set that undoes itself, and undoes them all", () => {
    const on: RepairRule<[Element]> = {
      id: "align-on",
      each: (el) => (el.localName === "w-paragraph" ? [[el]] : []),
      invalid: ([el]) => !el.hasAttribute("align"),
      fix: ([el]) => currentContext().edit.setAttribute(el, "align", "center"),
    };
    const off: RepairRule<[Element]> = { ...on, id: "align-off", invalid: ([el]) => el.hasAttribute("align"), fix: ([el]) => currentContext().edit.setAttribute(el, "align", null) };
    const root = body(p("\u200ba\u200b"));
    const before = root.innerHTML;
    const template = { ...activeTemplate(), rules: [on, off] };
    const edit = new ScratchEdit(root);
    let fixes = 0;
    setRepairObserver(() => fixes++);
    try {
      expect(() => repair(edit, root, template)).toThrow(
        "repair() did not converge; last violation: align-on at w-body > w-paragraph",
      );
    } finally {
      setRepairObserver(null);
    }
    // Two nodes below the root: the paragraph and its text.
    expect(fixes).toBe(10000 + 100 * 2);
    expect(root.innerHTML).toBe(before);
    // Ten thousand steps: slow only under a simulated DOM on a loaded machine.
  }, 60_000);

  it("lets a failing fix undo the whole repair", () => {
    const failing: RepairRule<[Element]> = {
      id: "fails",
      each: (el) => (el.localName === "w-paragraph" ? [[el]] : []),
      invalid: () => true,
      fix: () => {
        throw new Error("broken rule");
      },
    };
    const edit = editOf("loose text");
    const before = edit.root.innerHTML;
    expect(() => repair(edit, edit.root, { ...activeTemplate(), rules: [failing] })).toThrow("broken rule");
    expect(edit.root.innerHTML).toBe(before);
  });
});

describe("the rule context", () => {
  it("is needed by every helper, nests, and comes back after a failure", () => {
    const root = body(p("\u200ba\u200b"));
    const para = root.firstElementChild as Element;
    expect(() => remove(para)).toThrow("helpers can only be used while a rule, conversion or migration runs");
    const outer = { edit: validationEdit(root, null), root, template: activeTemplate() };
    const inner = { ...outer };
    withContext(outer, () => {
      expect(() => withContext(inner, () => {
        expect(currentContext()).toBe(inner);
        throw new Error("inner");
      })).toThrow("inner");
      expect(currentContext()).toBe(outer);
      expect(() => remove(para)).toThrow("validate() cannot modify the document");
    });
    expect(() => currentContext()).toThrow("helpers can only be used");
  });

  it("refuses operations outside a transaction", () => {
    const root = body(p("\u200ba\u200b"));
    expect(() => new ScratchEdit(root).setAttribute(root.firstElementChild as Element, "align", "center")).toThrow(
      "the document was changed with no transaction open: make the change inside transaction(() => …)",
    );
  });
});

describe("editing helpers", () => {
  function inContext(html: string, body_: (root: Element) => void): string {
    const edit = editOf(html);
    edit.transaction(() => withContext({ edit, root: edit.root, template: activeTemplate() }, () => body_(edit.root)));
    return shown(edit.root);
  }

  it("splits a text element through its spans", () => {
    const out = inContext(p(`¦a<span class="link" href="u">bc</span>d¦`) , (root) => {
      const text = root.querySelector("span")?.firstChild as Text;
      const second = split(root.firstElementChild as Element, { node: text, offset: 1 });
      expect(second.localName).toBe("w-paragraph");
    });
    expect(out).toBe(p(`¦a<span class="link" href="u">b</span>¦`) + p(`¦<span class="link" href="u">c</span>d¦`));
  });

  it("lifts out of a span, keeping its formats on the second half", () => {
    const out = inContext(p(`¦<span class="link bold" href="u">a<w-space></w-space>b</span>¦`), (root) => {
      lift(root.querySelector("w-space") as Element);
    });
    expect(out).toBe(p(`¦<span class="link bold" href="u">a</span><w-space></w-space><span class="link bold" href="u">b</span>¦`));
  });

  it("retags with shared attributes and join marks, and the id only where the new kind is referenceable", () => {
    const out = inContext(
      `<w-paragraph align="center" w-join="j" data-x="1">¦a¦</w-paragraph><w-section w-id="s">¦b¦</w-section><w-section w-id="t">¦c¦</w-section>`,
      (root) => {
        retag(root.children[0], "w-quote");
        retag(root.children[1], "w-subsection");
        retag(root.children[2], "w-paragraph");
      },
    );
    expect(out).toBe(`<w-quote w-join="j" align="center">¦a¦</w-quote><w-subsection w-id="s">¦b¦</w-subsection><w-paragraph>¦c¦</w-paragraph>`);
  });

  it("shifts headings, past the deepest level into the fallback", () => {
    const out = inContext(`<w-section>¦a¦</w-section><w-subsubsubsection>¦b¦</w-subsubsubsection><w-paragraph>¦c¦</w-paragraph>`, (root) => {
      shiftHeadings(Array.from(root.children), 1);
    });
    expect(out).toBe(`<w-subsection>¦a¦</w-subsection><w-paragraph>¦b¦</w-paragraph><w-paragraph>¦c¦</w-paragraph>`);
  });
});
