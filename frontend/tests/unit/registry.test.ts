import { beforeEach, describe, expect, it } from "vitest";
import { element, type ElementSpec } from "../../src/editor/element";
import {
  activeTemplate,
  checkSchema,
  classFor,
  headingTag,
  lineBreakClass,
  loadTemplate,
  registerElements,
  resetRegistryForTests,
  setLookRoot,
  templateClasses,
} from "../../src/editor/registry";
import type { ModuleMap, OutputSection, TemplateRecord } from "../../src/editor/template";


function template(name: string, extra: Partial<TemplateRecord> = {}): TemplateRecord {
  return { name, version: 1, formats: [], newDocument: "", sampleDocument: "", ...extra };
}

function output(formats: Record<string, () => string> = {}): OutputSection {
  return {
    name: "Quorel",
    extension: ".qrl",
    escape: (t) => t,
    preamble: "",
    formats,
    align: (t) => t,
    float: (t) => t,
  };
}

let serial = 0;
/** A tag no earlier test has defined as a custom element. */
const fresh = (base: string): string => `${base}-${++serial}`;

beforeEach(() => resetRegistryForTests());

describe("registerElements", () => {
  const cases: [string, ElementSpec, string][] = [
    ["convertible without outline", { convert: { to: ["w-x"] } }, "TAG converts to other elements but has no node in the Outline, whose rows offer the conversions: give it outline: true or drop its convert list"],
    ["shortcut not a digit", { shortcut: "12" }, 'TAG has the shortcut "12", which is not one digit: give it a digit 0–9 or none'],
    ["insert without a shortcut", { insert: {} }, "TAG is in the Insert menu but has no insert shortcut: give it insert.shortcut, a letter a–z"],
    ["insert shortcut not a letter", { insert: { shortcut: "Q" } }, 'TAG has the insert shortcut "Q", which is not one letter a–z: give it a lower-case letter'],
    ["outline without icon", { outline: true }, "TAG has a node in the Outline but no icon: give it an icon or leave it out of the Outline"],
  ];
  it.each(cases)("refuses a class: %s", (_, spec, message) => {
    const tag = fresh("w-bad");
    expect(() => registerElements({ m: { C: element(tag, spec) } })).toThrow(message.replace("TAG", tag));
  });

  it("refuses a class without tag and shortcuts taken by another tag", () => {
    const noTag = element("", {});
    Object.defineProperty(noTag, "name", { value: "Nameless" });
    expect(() => registerElements({ m: { noTag } })).toThrow("Nameless has no static tag");
    const [a, b, c, d] = [fresh("w-s"), fresh("w-s"), fresh("w-s"), fresh("w-s")];
    registerElements({ m: { A: element(a, { shortcut: "3" }), C: element(c, { insert: { shortcut: "k" } }) } });
    expect(() => registerElements({ m: { B: element(b, { shortcut: "3" }) } })).toThrow(
      `${b} and ${a} both have the shortcut 3: give one of them another digit`,
    );
    expect(() => registerElements({ m: { D: element(d, { insert: { shortcut: "k" } }) } })).toThrow(
      `${d} and ${c} both have the insert shortcut k: give one of them another letter`,
    );
  });

  it("registers in module order then export order, and leaves other exports alone", () => {
    const [x, y, z] = [fresh("w-o"), fresh("w-o"), fresh("w-o")];
    const classes = registerElements({
      first: { Z: element(z, {}), helper: () => 1, X: element(x, {}) },
      second: { Y: element(y, {}) },
    });
    expect(classes.map((c) => c.tag)).toEqual([z, x, y]);
    expect(templateClasses().map((c) => c.tag)).toEqual([z, x, y]);
    expect(customElements.get(x)).toBe(classFor(x));
  });
});

describe("loadTemplate", () => {
  it("registers w-fragment first and lets registration order pick headings and line breaks", () => {
    const [p1, p2, lb1, lb2] = [fresh("w-h"), fresh("w-h"), fresh("w-lb"), fresh("w-lb")];
    loadTemplate(template("one"), {
      a: { B: element(lb1, { schema: { lineBreak: true } }), H: element(p1, { schema: { content: "text", heading: 1 } }) },
      b: { L: element(lb2, { schema: { lineBreak: true } }), H2: element(p2, { schema: { content: "text", heading: 2 } }) },
    });
    expect(templateClasses()[0].tag).toBe("w-fragment");
    expect(lineBreakClass()?.tag).toBe(lb1);
    expect(headingTag(1)).toBe(p1);
    expect(headingTag(2)).toBe(p2);
  });

  it("loads one template per page, and the same one twice", () => {
    const tag = fresh("w-same");
    const modules: ModuleMap = { a: { C: element(tag, {}) } };
    loadTemplate(template("one"), modules);
    const defined = customElements.get(tag);
    loadTemplate(template("one"), modules);
    expect(customElements.get(tag)).toBe(defined);
    expect(() => loadTemplate(template("two"), {})).toThrow(
      'the template "two" cannot load: this page already holds the template "one", and a page holds one template; open it in a page of its own',
    );
  });

  it("fails on headings with gaps, naming the levels", () => {
    const h = (level: number) => element(fresh("w-hd"), { schema: { content: "text", heading: level } });
    expect(() => loadTemplate(template("gaps"), { m: { A: h(4), B: h(1), C: h(2) } })).toThrow(
      'the template "gaps" cannot load: the levels of the headings must be 1, 2, … with no gap and no repeats (they are 1, 2, 4)',
    );
  });

  it("checks outputs: every class implements toOutput and every format has a writer", () => {
    const tag = fresh("w-noout");
    const looks = [{ name: "a", label: "A", description: "", output: output({ bold: () => "" }) }];
    const formats = [{ class: "bold", group: "bold" }, { class: "italic", group: "italic" }];
    expect(() => loadTemplate(template("outs", { styles: looks }), { m: { C: element(tag, {}) } })).toThrow(
      `${tag} does not implement toOutput(), and the template "outs" has an output`,
    );
    resetRegistryForTests();
    expect(() =>
      loadTemplate(template("outs", { styles: looks, formats }), { m: { C: element(fresh("w-out"), { output: () => "" }) } }),
    ).toThrow('the template "outs" cannot load: its output has no writer for the format italic; add one to the output\'s formats');
  });

  it("merges the current look over the template; a look without credit has none", () => {
    expect(() => activeTemplate()).toThrow("no template loaded");
    const credit = { template: "x", url: "u", author: "a", license: "MIT" };
    loadTemplate(
      template("looks", {
        credit,
        newDocument: "own",
        styles: [
          { name: "plain", label: "Plain", description: "", newDocument: "plain doc" },
          { name: "fancy", label: "Fancy", description: "", credit },
        ],
      }),
      {},
    );
    const root = document.createElement("div");
    setLookRoot(root);
    expect(activeTemplate().newDocument).toBe("plain doc");
    expect(activeTemplate().credit).toBeUndefined();
    root.setAttribute("look", "fancy");
    setLookRoot(root);
    expect(activeTemplate().newDocument).toBe("own");
    expect(activeTemplate().credit).toBe(credit);
    root.setAttribute("look", "unknown");
    setLookRoot(root);
    expect(activeTemplate().newDocument).toBe("plain doc");
  });
});

describe("checkSchema", () => {
  const text = (tag: string, spec: ElementSpec["schema"] = {}, rest: ElementSpec = {}) =>
    element(tag, { ...rest, schema: { content: "text", ...spec } });
  const box = (tag: string, spec: ElementSpec["schema"] = {}, rest: ElementSpec = {}) =>
    element(tag, { ...rest, schema: { content: "children", ...spec } });
  const atom = (tag: string, spec: ElementSpec["schema"] = {}, rest: ElementSpec = {}) => element(tag, { ...rest, schema: spec });

  const cases: [string, ReturnType<typeof element>[], string][] = [
    ["unknown part", [box("x-a", { parts: ["x-missing"] })], "x-a: its part x-missing is not an element of the template"],
    [
      "part that does not keep",
      [box("x-a", { parts: ["x-p"] }), text("x-p")],
      "x-a: its part x-p must keep when empty (keepWhenEmpty), or rules 7 and 10 would undo each other",
    ],
    [
      "part that is a reference",
      [box("x-a", { parts: ["x-r"] }), atom("x-r", { keepWhenEmpty: true }, { reference: { attribute: "to" } })],
      "x-a: its part x-r is a reference, which rule 17 can remove",
    ],
    [
      "part that is a citation",
      [box("x-a", { parts: ["x-c"] }), atom("x-c", { keepWhenEmpty: true }, { citation: { attribute: "key" } })],
      "x-a: its part x-c is a citation, which rule 20 can remove",
    ],
    [
      "default container that refuses",
      [text("x-i", { defaultContainer: "x-l" }), box("x-l", { children: [] })],
      "x-i: its default container x-l must accept it as a child",
    ],
    [
      "default child not among the children",
      [box("x-l", { defaultChild: "x-i" }), text("x-i")],
      "x-l: its default child x-i must be one of its children",
    ],
    [
      "default child without text",
      [box("x-l", { children: ["x-i"], defaultChild: "x-i" }), atom("x-i")],
      "x-l: its default child x-i must take text, itself, in its first part or in its default child",
    ],
    [
      "unique child whose extra copy cannot become the default child",
      [box("x-root", { children: ["x-t", "x-p"], defaultChild: "x-p" }), text("x-t", { unique: true, inline: ["x-br"] }), text("x-p"), atom("x-br")],
      "x-root: an extra x-t becomes its default child, which must exist, not be unique nor a heading, and take what x-t takes",
    ],
    [
      "headings of different content",
      [text("x-h1", { heading: 1 }), text("x-h2", { heading: 2, inline: ["x-br"] }), atom("x-br")],
      "x-h2: every heading must have the same content as x-h1, and no parts",
    ],
    [
      "grid without rows that keep",
      [
        box("x-t", { children: ["x-row"], defaultChild: "x-row", grid: { colspan: "c", rowspan: "r", widths: "w", width: "x", header: "h", lineAbove: "a", lineBelow: "b" } }),
        box("x-row", { children: ["x-cell"], defaultChild: "x-cell" }),
        text("x-cell", { keepWhenEmpty: true }),
      ],
      "x-t: the rows and the cells of a grid must keep when empty, or rules 10 and 19 would undo each other",
    ],
    [
      "list accepted without its items' containers",
      [
        box("x-root", { children: ["x-list", "x-p"], defaultChild: "x-p" }),
        text("x-p"),
        box("x-list", { children: ["x-item", "x-num"], defaultChild: "x-item" }),
        text("x-item", { depth: 6, defaultContainer: "x-list" }),
        text("x-num", { depth: 6, defaultContainer: "x-nums" }),
        box("x-nums", { children: ["x-num"], defaultChild: "x-num" }),
      ],
      "x-root: it accepts x-list, so it must accept x-nums too, or rule 22 has nowhere to put an item",
    ],
    [
      "part of itself",
      [atom("x-a", { parts: ["x-b"], keepWhenEmpty: true }), atom("x-b", { parts: ["x-a"], keepWhenEmpty: true })],
      "x-a: it is a part of itself, through its parts",
    ],
  ];
  it.each(cases)("finds %s", (_, classes, message) => {
    expect(checkSchema(classes)).toBe(message);
  });

  it("accepts a consistent schema, and fails a load that names the rule", () => {
    expect(checkSchema([box("x-root", { children: ["x-p"], defaultChild: "x-p" }), text("x-p")])).toBeNull();
    const part = fresh("w-ref");
    expect(() =>
      loadTemplate(template("refs"), {
        m: {
          F: element(fresh("w-fig"), { schema: { content: "children", parts: [part] } }),
          R: element(part, { schema: { keepWhenEmpty: true }, reference: { attribute: "to" } }),
        },
      }),
    ).toThrow(/cannot load: .*is a reference, which rule 17 can remove$/);
  });
});
