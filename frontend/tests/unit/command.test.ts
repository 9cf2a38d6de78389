import { describe, expect, it } from "vitest";
import { doc, violations } from "./commandHelpers";
import { setRepairObserver } from "../../src/editor/repair";
import { PROVIDED_ELSEWHERE, commandNames, type CommandRecord } from "../../src/editor/commands";

type Case = [name: string, before: string, commands: [string, unknown?][], after: string, undoEntries: number];

const NOTE = (text: string, attributes = ""): string =>
  `<w-footnote${attributes}><w-footnote-icon></w-footnote-icon>¦${text}¦</w-footnote>`;

const cases: Case[] = [
  ["move forward over a range collapses it to its end", "<w-paragraph>¦a[bc]d¦</w-paragraph>", [["move", "forward"]], "<w-paragraph>¦abc‸d¦</w-paragraph>", 0],
  ["move backward over a range collapses it to its start", "<w-paragraph>¦a]bc[d¦</w-paragraph>", [["move", "backward"]], "<w-paragraph>¦a‸bcd¦</w-paragraph>", 0],
  [
    "move forward at the end of the last paragraph adds one",
    "<w-paragraph>¦ab‸¦</w-paragraph>",
    [["move", "forward"]],
    "<w-paragraph>¦ab¦</w-paragraph><w-paragraph>¦‸¦</w-paragraph>",
    1,
  ],
  ["extend there changes nothing", "<w-paragraph>¦ab‸¦</w-paragraph>", [["extend", "forward"]], "<w-paragraph>¦ab‸¦</w-paragraph>", 0],
  [
    "move backward at the start adds a paragraph before",
    "<w-paragraph>¦‸ab¦</w-paragraph>",
    [["move", "backward"]],
    "<w-paragraph>¦‸¦</w-paragraph><w-paragraph>¦ab¦</w-paragraph>",
    1,
  ],
  ["extend by word keeps the anchor", "<w-paragraph>¦a‸bc d¦</w-paragraph>", [["extend", "wordForward"]], "<w-paragraph>¦a[bc] d¦</w-paragraph>", 0],
  ["documentStart", "<w-paragraph>¦ab¦</w-paragraph><w-paragraph>¦c‸d¦</w-paragraph>", [["move", "documentStart"]], "<w-paragraph>¦‸ab¦</w-paragraph><w-paragraph>¦cd¦</w-paragraph>", 0],
  [
    "moving towards two adjacent page breaks makes a paragraph in the gap",
    "<w-paragraph>¦ab‸¦</w-paragraph><w-page-break></w-page-break><w-page-break></w-page-break><w-paragraph>¦cd¦</w-paragraph>",
    [["move", "forward"]],
    "<w-paragraph>¦ab¦</w-paragraph><w-page-break></w-page-break><w-paragraph>¦‸¦</w-paragraph><w-page-break></w-page-break><w-paragraph>¦cd¦</w-paragraph>",
    1,
  ],
  [
    "stepping out of a footnote followed by an inline element makes a space to stand before",
    `<w-paragraph>¦a${NOTE("no‸")}<w-line-break></w-line-break>b¦</w-paragraph>`,
    [["move", "forward"]],
    `<w-paragraph>¦a${NOTE("no")}‸ <w-line-break></w-line-break>b¦</w-paragraph>`,
    1,
  ],
  [
    "a new empty block goes once the caret leaves it",
    "<w-paragraph>¦ab‸¦</w-paragraph>",
    [["move", "forward"], ["move", "backward"], ["insertText", "x"]],
    "<w-paragraph>¦abx‸¦</w-paragraph>",
    3,
  ],
  [
    "collapse moves the caret after the element and makes no undo entry",
    `<w-paragraph>¦a${NOTE("no‸")}b¦</w-paragraph>`,
    [["collapse", { path: [0, 0] }]],
    `<w-paragraph>¦a${NOTE("no", ' collapsed=""')}‸b¦</w-paragraph>`,
    0,
  ],
  [
    "a later selection inside a collapsed element expands it",
    `<w-paragraph>¦a${NOTE("no‸")}b¦</w-paragraph>`,
    [["collapse", { path: [0, 0] }], ["select", { anchor: { path: [0, 1, 1], offset: 2 } }]],
    `<w-paragraph>¦a${NOTE("n‸o")}b¦</w-paragraph>`,
    0,
  ],
  [
    "expand removes the state; non-collapsible elements are left alone",
    `<w-paragraph>¦a${NOTE("no", ' collapsed=""')}b‸¦</w-paragraph>`,
    [["expand", { path: [0, 0] }], ["collapse", { path: [0] }]],
    `<w-paragraph>¦a${NOTE("no")}b‸¦</w-paragraph>`,
    0,
  ],
  [
    "selectAll runs from the first to the last caret stop",
    "<w-paragraph>¦ab¦</w-paragraph><w-paragraph>¦cd‸¦</w-paragraph>",
    [["selectAll"]],
    "<w-paragraph>¦[ab¦</w-paragraph><w-paragraph>¦cd]¦</w-paragraph>",
    0,
  ],
  [
    "select takes position paths; focus defaults to the anchor",
    "<w-paragraph>¦ab¦</w-paragraph><w-paragraph>¦cd‸¦</w-paragraph>",
    [["select", { anchor: { path: [0, 0], offset: 2 } }]],
    "<w-paragraph>¦a‸b¦</w-paragraph><w-paragraph>¦cd¦</w-paragraph>",
    0,
  ],
  [
    "setAttributes keeps declared names only",
    "<w-paragraph>¦ab‸¦</w-paragraph>",
    [["setAttributes", { path: [0], attributes: { align: "center", bogus: "x" } }]],
    '<w-paragraph align="center">¦ab‸¦</w-paragraph>',
    1,
  ],
  ["setAttributes with only undeclared names does nothing", "<w-paragraph>¦ab‸¦</w-paragraph>", [["setAttributes", { path: [0], attributes: { bogus: "x" } }]], "<w-paragraph>¦ab‸¦</w-paragraph>", 0],
  [
    "outlineDrop moves a section with its content",
    "<w-section>¦A¦</w-section><w-paragraph>¦a‸¦</w-paragraph><w-section>¦B¦</w-section><w-paragraph>¦b¦</w-paragraph>",
    [["outlineDrop", { node: [2], to: { path: [], index: 0 } }]],
    "<w-section>¦B¦</w-section><w-paragraph>¦b¦</w-paragraph><w-section>¦A¦</w-section><w-paragraph>¦a‸¦</w-paragraph>",
    1,
  ],
  [
    "outlineDrop onto its own place with a level only changes the levels",
    "<w-section>¦A¦</w-section><w-paragraph>¦a‸¦</w-paragraph><w-section>¦B¦</w-section><w-paragraph>¦b¦</w-paragraph>",
    [["outlineDrop", { node: [2], to: { path: [], index: 2 }, level: 2 }]],
    "<w-section>¦A¦</w-section><w-paragraph>¦a‸¦</w-paragraph><w-subsection>¦B¦</w-subsection><w-paragraph>¦b¦</w-paragraph>",
    1,
  ],
  [
    "outlineDrop of a section into itself does nothing",
    '<w-section>¦A¦</w-section><w-item-list><w-item>¦a‸¦</w-item></w-item-list>',
    [["outlineDrop", { node: [0], to: { path: [1], index: 0 } }]],
    '<w-section>¦A¦</w-section><w-item-list><w-item>¦a‸¦</w-item></w-item-list>',
    0,
  ],
];

describe("commands", () => {
  it.each(cases)("%s", (_name, before, commands, after, undoEntries) => {
    const d = doc(before);
    for (const [name, arg] of commands) d.run(name, arg);
    expect(d.shown()).toBe(after);
    expect(violations(d)).toEqual([]);
    expect(d.editor.undoStack.length).toBe(undoEntries);
  });

  it("drawAll collapses only for the boolean true", () => {
    const d = doc("<w-paragraph>¦a‸¦</w-paragraph><w-math-block><w-math-icon></w-math-icon>¦x¦</w-math-block>");
    const math = d.root.querySelector("w-math-block")!;
    d.run("drawAll", true);
    expect(math.hasAttribute("collapsed")).toBe(true);
    d.run("drawAll", "true");
    expect(math.hasAttribute("collapsed")).toBe(false);
    expect(d.editor.canUndo).toBe(false);
  });

  it("undo and redo run through the table", () => {
    const d = doc("<w-paragraph>¦a‸¦</w-paragraph>");
    d.run("insertText", "b");
    d.run("undo");
    expect(d.shown()).toBe("<w-paragraph>¦a‸¦</w-paragraph>");
    d.run("redo");
    expect(d.shown()).toBe("<w-paragraph>¦ab‸¦</w-paragraph>");
  });
});

describe("runCommand", () => {
  it("knows every command of the table", () => {
    expect(commandNames().length).toBe(44);
    const d = doc("<w-paragraph>¦a‸¦</w-paragraph>");
    for (const name of PROVIDED_ELSEWHERE) expect(() => d.run(name)).toThrow(`command ${name} is not available`);
  });

  it("logs and rethrows failures without telling listeners; logs and tells on success", () => {
    const d = doc("<w-paragraph>¦a‸¦</w-paragraph>");
    const logged: [CommandRecord, unknown][] = [];
    const heard: CommandRecord[] = [];
    d.session.log = { record: (command, error) => logged.push([command, error]) };
    d.session.onCommand((command) => heard.push(command));
    expect(() => d.run("foo")).toThrow("unknown command foo");
    expect(String(logged[0][1])).toContain("unknown command foo");
    expect(heard).toEqual([]);
    d.run("insertText", "b");
    expect(heard).toEqual([{ name: "insertText", arg: "b" }]);
    expect(logged[1]).toEqual([{ name: "insertText", arg: "b" }, undefined]);
  });

  const failures: [string, unknown, string][] = [
    ["insertText", 5, "expected a string argument, got 5"],
    ["insertSnippet", undefined, "expected a string argument, got undefined"],
    ["move", "up", 'unknown movement "up"; expected one of forward, backward, wordForward, wordBackward, documentStart, documentEnd'],
    ["extend", null, "unknown movement null; expected one of"],
    ["collapse", { path: [9] }, 'no element at path {"path":[9]}'],
    ["setAttributes", { path: [0, 4], attributes: {} }, 'no element at path {"path":[0,4],"attributes":{}}'],
    ["outlineDrop", { node: [0], to: { path: [7], index: 0 } }, 'no element at path {"path":[7],"index":0}'],
    ["select", { anchor: { path: [0], offset: 0 } }, "position path does not lead to a text node"],
  ];

  it.each(failures)("%s with %j fails plainly and changes nothing", (name, arg, message) => {
    const d = doc("<w-paragraph>¦a‸¦</w-paragraph>");
    const before = d.shown();
    expect(() => d.run(name, arg)).toThrow(message);
    expect(d.shown()).toBe(before);
    expect(d.editor.canUndo).toBe(false);
  });

  it("a failing repair rolls the whole command back", () => {
    const d = doc("<w-paragraph>¦a[b¦</w-paragraph><w-paragraph>¦c]d¦</w-paragraph>");
    const before = d.shown();
    setRepairObserver(() => {
      throw new Error("broken rule");
    });
    try {
      // Deleting into the next paragraph leaves join marks for the repair.
      expect(() => d.run("deleteForward")).toThrow("broken rule");
    } finally {
      setRepairObserver(null);
    }
    expect(d.shown()).toBe(before);
    expect(d.editor.canUndo).toBe(false);
  });
});
