import { describe, expect, it } from "vitest";
import { doc, violations } from "./commandHelpers";
import { newJoinToken } from "../../src/editor/typing";
import { body } from "./helpers";

type Case = [name: string, before: string, commands: [string, unknown?][], after: string];

const TABLE = (cells: string): string =>
  `<w-table><w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption><w-row>${cells}</w-row></w-table>`;
const FIGURE = (caption: string): string =>
  `<w-figure><w-image src="media/a.png"></w-image><w-caption-title>¦¦</w-caption-title><w-caption>${caption}</w-caption></w-figure>`;

const cases: Case[] = [
  [
    "typing at the start of a bold span joins the span",
    '<w-paragraph>¦‸<span class="bold">bo</span>ld¦</w-paragraph>',
    [["insertText", "x"]],
    '<w-paragraph>¦<span class="bold">x‸bo</span>ld¦</w-paragraph>',
  ],
  ["typing a space at the start keeps the caret before it", "<w-paragraph>¦‸word¦</w-paragraph>", [["insertText", " "]], "<w-paragraph>¦‸ word¦</w-paragraph>"],
  ["a space in an empty paragraph goes away", "<w-paragraph>¦‸¦</w-paragraph>", [["insertText", " "]], "<w-paragraph>¦‸¦</w-paragraph>"],
  ["typing replaces a range", "<w-paragraph>¦a[bc]d¦</w-paragraph>", [["insertText", "X"]], "<w-paragraph>¦aX‸d¦</w-paragraph>"],
  [
    "a snippet after a letter gets a space, the caret goes to its mark",
    "<w-math-block>¦x‸¦</w-math-block>",
    [["insertSnippet", "frac(‸, )"]],
    "<w-math-block><w-math-icon></w-math-icon>¦x frac(‸, )¦</w-math-block>",
  ],
  [
    "a snippet after a plus sign gets no space",
    "<w-math-block>¦x+‸¦</w-math-block>",
    [["insertSnippet", "frac(‸, )"]],
    "<w-math-block><w-math-icon></w-math-icon>¦x+frac(‸, )¦</w-math-block>",
  ],
  [
    "Enter at the end of a heading starts a paragraph",
    "<w-section>¦Intro‸¦</w-section>",
    [["enter"]],
    "<w-section>¦Intro¦</w-section><w-paragraph>¦‸¦</w-paragraph>",
  ],
  [
    "Enter at the start of a heading inserts a paragraph before",
    "<w-section>¦‸Intro¦</w-section>",
    [["enter"]],
    "<w-paragraph>¦‸¦</w-paragraph><w-section>¦Intro¦</w-section>",
  ],
  [
    "Enter in the middle of a heading splits it",
    "<w-section>¦In‸tro¦</w-section>",
    [["enter"]],
    "<w-section>¦In¦</w-section><w-section>¦‸tro¦</w-section>",
  ],
  [
    "Enter at the start of a paragraph leaves the caret in the empty one above",
    "<w-paragraph>¦‸text¦</w-paragraph>",
    [["enter"]],
    "<w-paragraph>¦‸¦</w-paragraph><w-paragraph>¦text¦</w-paragraph>",
  ],
  [
    "Enter in the middle of a paragraph splits its format span",
    '<w-paragraph>¦<span class="bold">a‸b</span>¦</w-paragraph>',
    [["enter"]],
    '<w-paragraph>¦<span class="bold">a</span>¦</w-paragraph><w-paragraph>¦‸<span class="bold">b</span>¦</w-paragraph>',
  ],
  [
    "Enter in an empty item of depth 2 lowers it",
    '<w-item-list><w-item>¦a¦</w-item><w-item depth="2">¦‸¦</w-item></w-item-list>',
    [["enter"]],
    "<w-item-list><w-item>¦a¦</w-item><w-item>¦‸¦</w-item></w-item-list>",
  ],
  [
    "Enter in an empty item of depth 1 makes a paragraph between two lists",
    "<w-item-list><w-item>¦a¦</w-item><w-item>¦‸¦</w-item><w-item>¦b¦</w-item></w-item-list>",
    [["enter"]],
    "<w-item-list><w-item>¦a¦</w-item></w-item-list><w-paragraph>¦‸¦</w-paragraph><w-item-list><w-item>¦b¦</w-item></w-item-list>",
  ],
  [
    "Enter in a cell breaks the line",
    TABLE("<w-cell>¦a‸b¦</w-cell>"),
    [["enter"]],
    TABLE("<w-cell>¦a<w-line-break></w-line-break>‸b¦</w-cell>").replaceAll("¦¦", "¦¦"),
  ],
  [
    "Enter at the end of a cell (no follower) breaks the line too",
    TABLE("<w-cell>¦ab‸¦</w-cell>"),
    [["enter"]],
    TABLE("<w-cell>¦ab<w-line-break></w-line-break>‸¦</w-cell>"),
  ],
  ["Enter in the middle of a caption does nothing", FIGURE("¦ca‸p¦"), [["enter"]], FIGURE("¦ca‸p¦")],
  [
    "Enter at the end of a caption makes a paragraph after the figure",
    FIGURE("¦cap‸¦"),
    [["enter"]],
    FIGURE("¦cap¦") + "<w-paragraph>¦‸¦</w-paragraph>",
  ],
  [
    "Enter over a range deletes it first",
    "<w-paragraph>¦a[bc]d¦</w-paragraph>",
    [["enter"]],
    "<w-paragraph>¦a¦</w-paragraph><w-paragraph>¦‸d¦</w-paragraph>",
  ],
  [
    "a line break at the first stop leaves the caret before it",
    "<w-paragraph>¦‸ab¦</w-paragraph>",
    [["lineBreak"]],
    "<w-paragraph>¦‸<w-line-break></w-line-break>ab¦</w-paragraph>",
  ],
  [
    "a line break in the middle puts the caret after it",
    "<w-paragraph>¦a‸b¦</w-paragraph>",
    [["lineBreak"]],
    "<w-paragraph>¦a<w-line-break></w-line-break>‸b¦</w-paragraph>",
  ],
  ["no line break where the element takes none", "<w-section>¦a[b]c¦</w-section>", [["lineBreak"]], "<w-section>¦a[b]c¦</w-section>"],
  [
    "Backspace at the start of the second paragraph joins them",
    "<w-paragraph>¦ab¦</w-paragraph><w-paragraph>¦‸cd¦</w-paragraph>",
    [["deleteBackward"]],
    "<w-paragraph>¦ab‸cd¦</w-paragraph>",
  ],
  [
    "Backspace between a paragraph and a heading only drops the marks",
    "<w-paragraph>¦ab¦</w-paragraph><w-section>¦‸cd¦</w-section>",
    [["deleteBackward"]],
    "<w-paragraph>¦ab‸¦</w-paragraph><w-section>¦cd¦</w-section>",
  ],
  ["Backspace deletes one character", "<w-paragraph>¦ab‸c¦</w-paragraph>", [["deleteBackward"]], "<w-paragraph>¦a‸c¦</w-paragraph>"],
  ["Delete deletes the next character", "<w-paragraph>¦ab‸c¦</w-paragraph>", [["deleteForward"]], "<w-paragraph>¦ab‸¦</w-paragraph>"],
  ["Delete word forward", "<w-paragraph>¦‸one two¦</w-paragraph>", [["deleteWordForward"]], "<w-paragraph>¦‸ two¦</w-paragraph>"],
  ["Delete word backward", "<w-paragraph>¦one two‸¦</w-paragraph>", [["deleteWordBackward"]], "<w-paragraph>¦one ‸¦</w-paragraph>"],
  [
    "Delete at the very end of a non-empty last paragraph adds one after it",
    "<w-paragraph>¦ab‸¦</w-paragraph>",
    [["deleteForward"]],
    "<w-paragraph>¦ab¦</w-paragraph><w-paragraph>¦‸¦</w-paragraph>",
  ],
  [
    "a range from a paragraph into a table empties the cells between and joins nothing",
    `<w-paragraph>¦a[b¦</w-paragraph>${TABLE("<w-cell>¦cd¦</w-cell><w-cell>¦e]f¦</w-cell>")}`,
    [["deleteBackward"]],
    `<w-paragraph>¦a‸¦</w-paragraph>${TABLE("<w-cell>¦¦</w-cell><w-cell>¦f¦</w-cell>")}`,
  ],
  [
    "a table wholly inside the range goes",
    `<w-paragraph>¦a[b¦</w-paragraph>${TABLE("<w-cell>¦cd¦</w-cell>")}<w-paragraph>¦e]f¦</w-paragraph>`,
    [["deleteForward"]],
    "<w-paragraph>¦a‸f¦</w-paragraph>",
  ],
  [
    "the image in a figure's part slot stays when the figure is only partly in the range",
    `<w-paragraph>¦a[b¦</w-paragraph>${FIGURE("¦ca]p¦")}`,
    [["deleteBackward"]],
    `<w-paragraph>¦a‸¦</w-paragraph>${FIGURE("¦p¦")}`,
  ],
  [
    "atoms wholly inside the range go",
    "<w-paragraph>¦a[b<w-line-break></w-line-break>c]d¦</w-paragraph>",
    [["deleteBackward"]],
    "<w-paragraph>¦a‸d¦</w-paragraph>",
  ],
];

describe("typing, Enter and deletion", () => {
  it.each(cases)("%s", (_name, before, commands, after) => {
    const d = doc(before);
    for (const [name, arg] of commands) d.run(name, arg);
    expect(d.shown()).toBe(after);
    expect(violations(d)).toEqual([]);
  });
});

describe("pending formats", () => {
  it("typed text takes the pending formats, until the caret moves", () => {
    const d = doc('<w-paragraph>¦<span class="italic">ab‸</span>¦</w-paragraph>');
    d.session.togglePending("bold");
    expect(d.session.cursorFormat()).toEqual(["italic", "bold"]);
    d.run("insertText", "X");
    expect(d.shown()).toBe('<w-paragraph>¦<span class="italic">ab</span><span class="bold italic">X‸</span>¦</w-paragraph>');
    d.session.togglePending("italic");
    d.run("move", "backward");
    d.run("insertText", "Y");
    // The stale pending formats (italic off) are ignored: Y takes the text before the caret.
    expect(d.shown()).toBe('<w-paragraph>¦<span class="italic">abY‸</span><span class="bold italic">X</span>¦</w-paragraph>');
    expect(violations(d)).toEqual([]);
  });

  it("removing a pending class lifts the text out of its span", () => {
    const d = doc('<w-paragraph>¦<span class="bold">a‸b</span>¦</w-paragraph>');
    d.session.togglePending("bold");
    d.run("insertText", "X");
    expect(d.shown()).toBe('<w-paragraph>¦<span class="bold">a</span>X‸<span class="bold">b</span>¦</w-paragraph>');
  });
});

describe("undo of typing", () => {
  it("a, b and c are one entry; undo puts the caret before a, redo after c", () => {
    const d = doc("<w-paragraph>¦x‸¦</w-paragraph>");
    for (const ch of "abc") d.run("insertText", ch);
    expect(d.editor.undoStack.length).toBe(1);
    d.run("undo");
    expect(d.shown()).toBe("<w-paragraph>¦x‸¦</w-paragraph>");
    d.run("redo");
    expect(d.shown()).toBe("<w-paragraph>¦xabc‸¦</w-paragraph>");
  });

  it("typing, Backspace, typing make three entries; a caret move between typing keeps one", () => {
    const d = doc("<w-paragraph>¦x‸¦</w-paragraph>");
    d.run("insertText", "a");
    d.run("deleteBackward");
    d.run("insertText", "b");
    expect(d.editor.undoStack.length).toBe(3);
    const e = doc("<w-paragraph>¦xy‸¦</w-paragraph>");
    e.run("insertText", "a");
    e.run("move", "backward");
    e.run("insertText", "b");
    expect(e.editor.undoStack.length).toBe(1);
    e.run("undo");
    expect(e.shown()).toBe("<w-paragraph>¦xy‸¦</w-paragraph>");
  });
});

it("newJoinToken takes the smallest free number, in single tokens and lists", () => {
  expect(newJoinToken(body("<w-paragraph>\u200ba\u200b</w-paragraph>"))).toBe("1");
  expect(newJoinToken(body('<w-paragraph w-join="1">\u200ba\u200b</w-paragraph><w-section w-join="4 2">\u200bb\u200b</w-section>'))).toBe("3");
});
