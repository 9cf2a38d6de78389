import { describe, expect, it } from "vitest";
import { repair, setRepairObserver, type Violation } from "../../src/editor/repair";
import { editOf, repaired, shown, type Case } from "./repairHelpers";
import { body } from "./helpers";

const p = (inner: string): string => `<w-paragraph>${inner}</w-paragraph>`;
const fn = (text: string): string => `<w-footnote><w-footnote-icon></w-footnote-icon>¦${text}¦</w-footnote>`;

function cases(table: readonly Case[]): void {
  it.each(table)("%s", (_, before, after) => expect(repaired(before)).toBe(after));
}

describe("text-nodes", () => {
  it("removes empty text nodes and merges neighbours, inside spans too", () => {
    const root = body("<w-paragraph></w-paragraph>");
    const para = root.firstElementChild as Element;
    const span = document.createElement("span");
    span.className = "bold";
    span.append("b", "", "c");
    para.append("\u200ba", "", span, "d", "\u200b");
    const edit = editOf("");
    edit.root.replaceChildren(para);
    repair(edit);
    expect(shown(edit.root)).toBe(p(`¦a<span class="bold">bc</span>d¦`));
    expect(span.childNodes).toHaveLength(1);
  });
});

describe("edges", () => {
  cases([
    ["text without edges", p("a"), p("¦a¦")],
    ["a stray edge character", p("¦a¦b¦"), p("¦ab¦")],
    ["end missing after a span", p(`¦<span class="bold">a</span>`), p(`¦<span class="bold">a</span>¦`)],
    ["start missing before a span", p(`<span class="bold">a</span>¦`), p(`¦<span class="bold">a</span>¦`)],
    ["an edge inside a span", p(`<span class="bold">¦a</span>¦`), p(`¦<span class="bold">a</span>¦`)],
    [
      "empty parts get both edges",
      `<w-description-list><w-description-item><w-term>t</w-term><w-description></w-description></w-description-item></w-description-list>`,
      `<w-description-list><w-description-item><w-term>¦t¦</w-term><w-description>¦¦</w-description></w-description-item></w-description-list>`,
    ],
  ]);

  it("adds the start edge first, then the end edge, and keeps the caret inside", () => {
    const seen: Violation[] = [];
    setRepairObserver((v) => seen.push(v));
    const end = editOf(p("ab‸"));
    repair(end);
    const start = editOf(p("‸ab"));
    repair(start);
    setRepairObserver(null);
    expect(seen.map((v) => v.rule)).toEqual(["edges", "edges", "edges", "edges"]);
    expect(shown(end.root)).toBe(p("¦ab¦"));
    // The caret stays before the new end edge and moves behind the new start edge.
    expect(end.selection?.focus.offset).toBe(3);
    expect(start.selection?.focus.offset).toBe(1);
  });
});

describe("whitespace", () => {
  const lb = "<w-line-break></w-line-break>";
  cases([
    ["runs of spaces and spaces at the ends", p("¦ a  b ¦"), p("¦a b¦")],
    ["a tab, a line end and other spaces; a no-break space is kept", p("¦a\tb\nc\u2003d\u00a0e¦"), p("¦a b c d&nbsp;e¦")],
    ["a control character", p("¦a\u0001b¦"), p("¦ab¦")],
    ["a space after a space across a span", p(`¦a <span class="bold"> b</span>¦`), p(`¦a <span class="bold">b</span>¦`)],
    ["verbatim keeps spaces, tabs and line ends", `<w-verbatim>¦ a  b\tc\n¦</w-verbatim>`, `<w-verbatim>¦ a  b\tc\n¦</w-verbatim>`],
    ["verbatim drops a vertical tab", `<w-verbatim>¦a\u000bb¦</w-verbatim>`, `<w-verbatim>¦ab¦</w-verbatim>`],
    ["a doubled line break", p(`¦a${lb}${lb}b¦`), p(`¦a${lb}b¦`)],
    ["a line break at the start", p(`¦${lb}a¦`), p("¦a¦")],
    ["a line break at the end", p(`¦a${lb}¦`), p("¦a¦")],
    ["a space typed at the end, caret beside it", p("¦word ‸¦"), p("¦word ¦")],
    ["a line break typed at the end, caret beside it", p(`¦a${lb}‸¦`), p(`¦a${lb}¦`)],
    ["a space at the start, caret beside it", p("¦‸ a¦"), p("¦ a¦")],
  ]);

  it("deletes the kept space once the caret has moved away", () => {
    const edit = editOf(p("¦word ‸¦") + p("¦next¦"));
    repair(edit);
    expect(shown(edit.root)).toBe(p("¦word ¦") + p("¦next¦"));
    const next = edit.root.lastElementChild?.firstChild as Text;
    edit.selection = { anchor: { node: next, offset: 2 }, focus: { node: next, offset: 2 } };
    repair(edit);
    expect(shown(edit.root)).toBe(p("¦word¦") + p("¦next¦"));
  });
});

describe("flatten-spans", () => {
  cases([
    [
      "a nested span splits its parent and combines the formats",
      p(`¦<span class="italic">x<span class="italic bold">y</span>z</span>¦`),
      p(`¦<span class="italic">x</span><span class="bold italic">y</span><span class="italic">z</span>¦`),
    ],
    ["classes in format-list order", p(`¦<span class="italic bold">x</span>¦`), p(`¦<span class="bold italic">x</span>¦`)],
    ["the last class of a group wins", p(`¦<span class="superscript subscript">x</span>¦`), p(`¦<span class="subscript">x</span>¦`)],
    [
      "a superscript inside a subscript",
      p(`¦<span class="subscript"><span class="superscript">x</span></span>¦`),
      p(`¦<span class="superscript">x</span>¦`),
    ],
    [
      "a link inside a link keeps the inner address",
      p(`¦<span class="link" href="a">x<span class="link" href="b">y</span></span>¦`),
      p(`¦<span class="link" href="a">x</span><span class="link" href="b">y</span>¦`),
    ],
    [
      "the parent's value is copied to the inner span",
      p(`¦<span class="link" href="a"><span class="bold">y</span></span>¦`),
      p(`¦<span class="link bold" href="a">y</span>¦`),
    ],
  ]);
});

describe("allowed-formats and meaningless-spans", () => {
  cases([
    ["a verbatim drops code but keeps bold", `<w-verbatim>¦<span class="code bold">x</span>¦</w-verbatim>`, `<w-verbatim>¦<span class="bold">x</span>¦</w-verbatim>`],
    ["a class-less span left by rule 5 is unwrapped", `<w-verbatim>¦a<span class="code">x</span>¦</w-verbatim>`, `<w-verbatim>¦ax¦</w-verbatim>`],
    ["two spans with one signature merge", p(`¦<span class="bold">a</span><span class="bold">b</span>¦`), p(`¦<span class="bold">ab</span>¦`)],
    ["links to different places stay apart", p(`¦<span class="link" href="a">a</span><span class="link" href="b">b</span>¦`), p(`¦<span class="link" href="a">a</span><span class="link" href="b">b</span>¦`)],
    ["a span without class", p(`¦a<span>b</span>¦`), p("¦ab¦")],
    ["an empty span", p(`¦a<span class="bold"></span>¦`), p("¦a¦")],
    ["a link with a blank address", p(`¦<span class="link" href=" ">x</span>¦`), p("¦x¦")],
  ]);
});

describe("required-parts", () => {
  const image = `<w-image src="a.png"></w-image>`;
  cases([
    [
      "missing captions are created and stay when empty",
      `<w-figure>${image}</w-figure>`,
      `<w-figure>${image}<w-caption-title>¦¦</w-caption-title><w-caption>¦¦</w-caption></w-figure>`,
    ],
    [
      "parts out of order are moved into place",
      `<w-figure><w-caption>¦c¦</w-caption>${image}<w-caption-title>¦t¦</w-caption-title></w-figure>`,
      `<w-figure>${image}<w-caption-title>¦t¦</w-caption-title><w-caption>¦c¦</w-caption></w-figure>`,
    ],
    ["a figure whose image is gone", `<w-figure><w-caption-title>¦t¦</w-caption-title><w-caption>¦c¦</w-caption></w-figure>${p("¦p¦")}`, p("¦p¦")],
    ["a footnote without its icon", p(`¦a<w-footnote>¦n¦</w-footnote>¦`), p(`¦a${fn("n")}¦`)],
  ]);
});

describe("disallowed-children", () => {
  cases([
    ["text typed into the root", "plain", p("¦plain¦")],
    ["blank text in the root", `${p("¦a¦")}\n  `, p("¦a¦")],
    [
      "text in a description list becomes an item whose term holds it",
      `<w-description-list>term</w-description-list>`,
      `<w-description-list><w-description-item><w-term>¦term¦</w-term><w-description>¦¦</w-description></w-description-item></w-description-list>`,
    ],
    ["items pasted into the root", `<w-item>¦a¦</w-item><w-item>¦b¦</w-item>`, `<w-item-list><w-item>¦a¦</w-item><w-item>¦b¦</w-item></w-item-list>`],
    ["a paragraph inside a paragraph", p(`¦a${p("¦b¦")}c¦`), p("¦a¦") + p("¦b¦") + p("¦c¦")],
    [
      "a footnote inside a span splits the span",
      p(`¦<span class="bold">a${fn("n")}b</span>¦`),
      p(`¦<span class="bold">a</span>${fn("n")}<span class="bold">b</span>¦`),
    ],
    ["a span directly in the root", `<span class="bold">x</span>${p("¦p¦")}`, p("¦p¦")],
    ["a foreign element in text", p("¦a<b>bold</b>c¦"), p("¦aboldc¦")],
    ["a foreign element in the root", "<div>text</div>", p("¦text¦")],
    ["a comment", p("¦a<!-- c -->b¦"), p("¦ab¦")],
    [
      "an inline quote where it is not accepted keeps its text",
      `<w-description-list><w-description-item><w-term>¦a<w-inline-quote>¦q¦</w-inline-quote>¦</w-term><w-description>¦¦</w-description></w-description-item></w-description-list>`,
      `<w-description-list><w-description-item><w-term>¦aq¦</w-term><w-description>¦¦</w-description></w-description-item></w-description-list>`,
    ],
    ["a second caption in a figure", `<w-figure><w-image src="a.png"></w-image><w-caption-title>¦¦</w-caption-title><w-caption>¦c¦</w-caption><w-caption>¦d¦</w-caption></w-figure>`, `<w-figure><w-image src="a.png"></w-image><w-caption-title>¦¦</w-caption-title><w-caption>¦c¦</w-caption></w-figure>`],
  ]);
});

describe("join-marks", () => {
  const list = (tag: string, inner: string) => `<w-${tag}-list>${inner}</w-${tag}-list>`;
  const enumItem = `<w-enumeration-item>¦x¦</w-enumeration-item>`;
  cases([
    [
      "halves of an item cut by a deletion are one again",
      list("item", `<w-item w-join="j1">¦ab¦</w-item><w-item w-join="j1">¦cd¦</w-item>`),
      list("item", `<w-item>¦abcd¦</w-item>`),
    ],
    [
      "halves with different tags lose their marks",
      `<w-section w-join="j">¦a¦</w-section><w-paragraph w-join="j">¦b¦</w-paragraph>`,
      `<w-section>¦a¦</w-section><w-paragraph>¦b¦</w-paragraph>`,
    ],
    [
      "halves under different parents stay apart",
      list("item", `<w-item w-join="j">¦a¦</w-item>`) + list("enumeration", `${enumItem}<w-item w-join="j" depth="2">¦b¦</w-item>`),
      list("item", `<w-item>¦a¦</w-item>`) + list("enumeration", `${enumItem}<w-item depth="2">¦b¦</w-item>`),
    ],
    ["lonely marks go", `<w-paragraph w-join="x y">¦a¦</w-paragraph>`, p("¦a¦")],
    [
      "cells never join",
      `<w-table><w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption><w-row><w-cell w-join="k">¦a¦</w-cell><w-cell w-join="k">¦b¦</w-cell></w-row></w-table>`,
      `<w-table><w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption><w-row><w-cell>¦a¦</w-cell><w-cell>¦b¦</w-cell></w-row></w-table>`,
    ],
  ]);
});

describe("empty-elements and adjacent-merge", () => {
  const math = (inner: string) => `<w-math><w-math-icon></w-math-icon>¦${inner}¦</w-math>`;
  cases([
    ["an empty paragraph", p("¦¦") + p("¦a¦"), p("¦a¦")],
    ["an empty paragraph holding the caret", p("¦‸¦"), p("¦¦")],
    ["a paragraph holding only an atom stays", p(`¦<w-space></w-space>¦`) + p("¦¦"), p(`¦<w-space></w-space>¦`)],
    ["an empty list goes with its last item", `<w-item-list><w-item>¦¦</w-item></w-item-list>`, ""],
    ["an empty formula", p(`¦a${math("")}¦`), p("¦a¦")],
    ["an empty formula holding the caret", p(`¦a${math("‸")}¦`), p(`¦a${math("")}¦`)],
    [
      "adjacent lists of one kind merge",
      `<w-item-list><w-item>¦a¦</w-item></w-item-list><w-item-list><w-item>¦b¦</w-item></w-item-list><w-enumeration-list><w-enumeration-item>¦c¦</w-enumeration-item></w-enumeration-list>`,
      `<w-item-list><w-item>¦a¦</w-item><w-item>¦b¦</w-item></w-item-list><w-enumeration-list><w-enumeration-item>¦c¦</w-enumeration-item></w-enumeration-list>`,
    ],
  ]);
});
