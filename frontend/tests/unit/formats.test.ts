import { describe, expect, it } from "vitest";
import "../../src/editor/formatsCommands";
import { canonical, doc, violations } from "./formatHelpers";
import { hasFormat, linkRun } from "../../src/editor/formats";
import { inList } from "../../src/editor/lists";
import { orderedEnds } from "../../src/editor/position";
import { editingState } from "../../src/editor/state";

type Case = [name: string, before: string, commands: [string, unknown?][], after: string];

const P = (html: string): string => `<w-paragraph>¦${html}¦</w-paragraph>`;
const FIGURE = (attributes: string): string =>
  `<w-figure${attributes}><w-image src="media/a.png"></w-image><w-caption-title>¦¦</w-caption-title><w-caption>¦c‸¦</w-caption></w-figure>`;
const LINK = (href: string, text: string): string => `<span class="link" href="${href}">${text}</span>`;

/** Runs the commands, checks the result, that each made one undo entry and that undo restores the start. */
function check(before: string, commands: [string, unknown?][], after: string): void {
  const d = doc(before);
  const start = canonical(d.root);
  for (const [name, arg] of commands) d.run(name, arg);
  expect(d.shown()).toBe(after);
  expect(violations(d)).toEqual([]);
  expect(d.editor.undoStack.length).toBe(commands.length);
  for (const _ of commands) d.editor.undo();
  expect(canonical(d.root)).toBe(start);
}

describe("applyFormat", () => {
  const cases: Case[] = [
    ["bold over partly bold text makes it all bold", P('[a<span class="bold">b</span>c]'), [["applyFormat", { class: "bold" }]], P('[<span class="bold">abc]</span>')],
    ["bold over wholly bold text removes it", P('a<span class="bold">[bc]</span>d'), [["applyFormat", { class: "bold" }]], P("a[bc]d")],
    [
      "a group removal takes every colour and keeps the other formats",
      P('[<span class="bold color-red">a</span><span class="color-blue">b</span>c]'),
      [["applyFormat", { group: "color" }]],
      P('[<span class="bold">a</span>bc]'),
    ],
    [
      "a link over plain and italic text gives both the address",
      P('[ab<span class="italic">cd</span>]'),
      [["applyFormat", { class: "link", value: "u" }]],
      P(`[${LINK("u", "ab")}<span class="link italic" href="u">cd]</span>`),
    ],
    [
      "a new address with the caret in a link changes the whole link",
      P(`x${LINK("u", "a‸b")}<span class="link italic" href="u">cd</span>y`),
      [["applyFormat", { class: "link", value: "v" }]],
      P(`x${LINK("v", "a‸b")}<span class="link italic" href="v">cd</span>y`),
    ],
    [
      "the link group with the caret in a link removes the whole link",
      P(`x${LINK("u", "a‸b")}<span class="link italic" href="u">cd</span>y`),
      [["applyFormat", { group: "link" }]],
      P('xa‸b<span class="italic">cd</span>y'),
    ],
    [
      "a range through a footnote formats the footnote's text too",
      P("[a<w-footnote><w-footnote-icon></w-footnote-icon>¦n¦</w-footnote>b]"),
      [["applyFormat", { class: "italic" }]],
      P('[<span class="italic">a</span><w-footnote><w-footnote-icon></w-footnote-icon>¦<span class="italic">n</span>¦</w-footnote><span class="italic">b]</span>'),
    ],
  ];
  it.each(cases)("%s", (_, before, commands, after) => check(before, commands, after));

  it("with a caret only switches the formats of the next typed text", () => {
    const d = doc(P("a‸b"));
    d.run("applyFormat", { class: "bold" });
    expect(d.editor.undoStack.length).toBe(0);
    expect(d.shown()).toBe(P("a‸b"));
    expect(editingState(d.session).formats.bold.on).toBe(true);
    d.run("insertText", "x");
    expect(d.shown()).toBe(P('a<span class="bold">x‸</span>b'));
  });

  it("a link with a caret outside any link does nothing", () => {
    const d = doc(P("a‸b"));
    d.run("applyFormat", { class: "link", value: "u" });
    expect(d.editor.undoStack.length).toBe(0);
  });

  it.each([
    [{}, 'expected {"class": …} or {"group": …}, got {}'],
    ["bold", 'expected {"class": …} or {"group": …}, got "bold"'],
    [{ class: "link", value: 3 }, "expected a string value, got 3"],
  ])("refuses the argument %j", (arg, message) => {
    expect(() => doc(P("[ab]")).run("applyFormat", arg)).toThrow(message);
  });

  it("answers hasFormat and linkRun", () => {
    const d = doc(P(`a<span class="bold">b</span>${LINK("u", "c")}<span class="link" href="w">d‸</span>`));
    const first = d.root.querySelector("w-paragraph")!.firstChild as Text;
    const [, end] = orderedEnds(d.editor.selection!);
    expect(hasFormat(d.root, { node: first, offset: 0 }, end, "bold")).toBe(false);
    const bold = d.root.querySelector(".bold")!.firstChild as Text;
    expect(hasFormat(d.root, { node: bold, offset: 0 }, { node: bold, offset: 1 }, "bold")).toBe(true);
    expect(hasFormat(d.root, { node: bold, offset: 0 }, { node: bold, offset: 0 }, "bold")).toBe(false);
    // At the end of the text before a link, the run is the link that follows.
    const run = linkRun({ node: bold, offset: 1 }, "link");
    expect(run?.[0].node.data).toBe("c");
    expect(run?.[1]).toEqual({ node: run?.[0].node, offset: 1 });
    expect(linkRun({ node: bold, offset: 0 }, "link")).toBe(null);
  });
});

describe("align and float", () => {
  const cases: Case[] = [
    ["align sets the attribute", P("a‸"), [["align", "center"]], '<w-paragraph align="center">¦a‸¦</w-paragraph>'],
    ["align left removes it", '<w-paragraph align="right">¦a‸¦</w-paragraph>', [["align", "left"]], P("a‸")],
    [
      "a range aligns every alignable block in it",
      `${P("[a")}<w-section>¦s¦</w-section><w-quote>¦b]¦</w-quote>${P("c")}`,
      [["align", "right"]],
      `<w-paragraph align="right">¦[a¦</w-paragraph><w-section>¦s¦</w-section><w-quote align="right">¦b]¦</w-quote>${P("c")}`,
    ],
    [
      "float sets the placement of the figure at the caret, and here removes it",
      FIGURE(""),
      [["float", "top"], ["float", "bottom"], ["float", "here"]],
      FIGURE(""),
    ],
    ["float at a figure", FIGURE(""), [["float", "auto"]], FIGURE(' float="auto"')],
  ];
  it.each(cases)("%s", (_, before, commands, after) => check(before, commands, after));

  it("does nothing without targets and refuses unknown values", () => {
    const d = doc("<w-section>¦s‸¦</w-section>");
    d.run("align", "center");
    d.run("float", "top");
    expect(d.editor.undoStack.length).toBe(0);
    expect(editingState(d.session).align).toEqual({ shown: false, current: "left" });
    expect(() => d.run("align", "middle")).toThrow('expected "left", "center" or "right", got "middle"');
    expect(() => d.run("float", 1)).toThrow('expected "here", "top", "bottom" or "auto", got 1');
  });
});

describe("indent and outdent", () => {
  const list = (...depths: number[]): string =>
    `<w-item-list>${depths.map((n, i) => `<w-item${n > 1 ? ` depth="${n}"` : ""}>¦${i === 0 ? "[" : ""}${i}${i === depths.length - 1 ? "]" : ""}¦</w-item>`).join("")}</w-item-list>`;

  it("indents each item at most one level below the one before", () => {
    check(list(1, 1, 1), [["indent"]], list(1, 2, 2));
    check(list(1, 2, 2), [["indent"]], list(1, 2, 3));
    check(list(1, 2, 3), [["outdent"]], list(1, 1, 2));
  });

  it("does nothing when no depth changes", () => {
    const d = doc("<w-item-list><w-item>¦a‸¦</w-item></w-item-list>");
    expect(inList(d.editor)).toBe(true);
    d.run("outdent");
    d.run("indent");
    expect(d.editor.undoStack.length).toBe(0);
    expect(inList(doc(P("a‸")).editor)).toBe(false);
  });
});
