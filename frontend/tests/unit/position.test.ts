import { describe, expect, it } from "vitest";
import {
  blockSlots,
  caretStops,
  comparePositions,
  gapBeside,
  inlineEdge,
  modelPosition,
  moveCaret,
  normalizePosition,
  orderedEnds,
  pathText,
  positionAtPath,
  positionPath,
  selectionAtPath,
  selectionPath,
  stopIndex,
  type Position,
} from "../../src/editor/position";
import { headingSection, outlineTitle, outlineTree, type OutlineNode } from "../../src/editor/outline";
import { body, t, Z } from "./helpers";

const text = (el: Element | null | undefined, i = 0): Text => {
  const nodes: Text[] = [];
  const walk = (n: Node) => n.childNodes.forEach((c) => (c.nodeType === 3 ? nodes.push(c as Text) : walk(c)));
  if (el) walk(el);
  return nodes[i];
};
/** A position as "text before the caret|text after" within its text node. */
const show = (pos: Position | null): string => (pos ? `${pos.node.data.slice(0, pos.offset)}|${pos.node.data.slice(pos.offset)}`.split(Z).join("") : "none");

describe("caret stops and normalization", () => {
  it("offers a stop between every two units, none outside the edges", () => {
    const root = body(`<w-paragraph>${t("AB")}</w-paragraph><w-paragraph>${Z}${Z}</w-paragraph>` +
      `<w-paragraph>${Z}x<w-space></w-space><w-space></w-space>${Z}</w-paragraph><w-paragraph>${t("a😀")}</w-paragraph>`);
    const [ab, empty, spaces, emoji] = Array.from(root.children);
    expect(caretStops(ab).map((s) => s.pos.offset)).toEqual([1, 2, 3]);
    expect(caretStops(empty).map((s) => s.pos.offset)).toEqual([1]);
    // No stop between two elements: only characters give the caret a place.
    expect(caretStops(spaces).map((s) => [s.before && ("ch" in s.before ? s.before.ch : "el"), s.after && ("ch" in s.after ? s.after.ch : "el")])).toEqual([
      [null, "x"],
      ["x", "el"],
      ["el", null],
    ]);
    expect(caretStops(emoji).map((s) => s.pos.offset)).toEqual([1, 2, 4]);
  });

  it("moves span boundaries to the text before, and keeps off the edges", () => {
    const root = body(`<w-paragraph>${Z}A<span class="bold">B</span>${Z}</w-paragraph>`);
    const par = root.firstElementChild as Element;
    const [a, b, end] = [text(par, 0), text(par, 1), text(par, 2)];
    expect(normalizePosition({ node: b, offset: 0 })).toEqual({ node: a, offset: a.length });
    expect(normalizePosition({ node: a, offset: 0 })).toEqual({ node: a, offset: 1 });
    expect(normalizePosition({ node: end, offset: 1 })).toEqual({ node: b, offset: 1 });
    const stray = document.createTextNode("x");
    expect(normalizePosition({ node: stray, offset: 0 })).toEqual({ node: stray, offset: 0 });
    const stops = caretStops(par);
    expect(stopIndex(stops, { node: end, offset: 0 })).toBe(2);
    expect(comparePositions({ node: a, offset: 2 }, { node: b, offset: 0 })).toBe(-1);
    expect(orderedEnds({ anchor: { node: b, offset: 1 }, focus: { node: a, offset: 1 } })[0].node).toBe(a);
  });
});

describe("moving the caret", () => {
  const doc = () =>
    body(
      `<w-paragraph>${Z}ab<w-footnote collapsed=""><w-footnote-icon></w-footnote-icon>${t("shut")}</w-footnote>c` +
        `<w-footnote><w-footnote-icon></w-footnote-icon>${t("open")}</w-footnote>d${Z}</w-paragraph>` +
        `<w-rule></w-rule><w-math-block collapsed=""><w-math-icon></w-math-icon>${t("x")}</w-math-block>` +
        `<w-paragraph>${t("Hello, world")}</w-paragraph>`,
    );

  it("steps over collapsed notes, enters open ones and skips blocks without text", () => {
    const root = doc();
    const first = root.firstElementChild as Element;
    const walk: string[] = [];
    let pos: Position | null = caretStops(first)[0].pos;
    while (pos) {
      walk.push(show(pos));
      pos = moveCaret(root, pos, "forward");
    }
    expect(walk).toEqual([
      "|ab", "a|b", "ab|", "|c", "c|", "|open", "o|pen", "op|en", "ope|n", "open|", "|d", "d|",
      "|Hello, world", "H|ello, world", "He|llo, world", "Hel|lo, world", "Hell|o, world", "Hello|, world",
      "Hello,| world", "Hello, |world", "Hello, w|orld", "Hello, wo|rld", "Hello, wor|ld", "Hello, worl|d", "Hello, world|",
    ]);
    const back: string[] = [];
    pos = moveCaret(root, caretStops(first)[0].pos, "documentEnd");
    while (pos && back.length < 14) {
      back.push(show(pos));
      pos = moveCaret(root, pos, "backward");
    }
    expect(back.slice(12)).toEqual(["|Hello, world", "d|"]);
    expect(moveCaret(root, caretStops(first)[0].pos, "backward")).toBeNull();
    expect(show(moveCaret(root, caretStops(root.lastElementChild as Element)[3].pos, "documentStart"))).toBe("|ab");
  });

  it("moves by words", () => {
    const root = doc();
    const last = root.lastElementChild as Element;
    const start = caretStops(last)[0].pos;
    const one = moveCaret(root, start, "wordForward");
    expect(show(one)).toBe("Hello|, world");
    const two = moveCaret(root, one as Position, "wordForward");
    expect(show(two)).toBe("Hello, world|");
    expect(show(moveCaret(root, two as Position, "wordBackward"))).toBe("Hello, |world");
    expect(moveCaret(root, two as Position, "wordForward")).toBeNull();
  });

  it("knows the edges of inline text elements", () => {
    const root = doc();
    const open = root.querySelectorAll("w-footnote")[1];
    const stops = caretStops(open);
    expect(inlineEdge(stops[stops.length - 1].pos, "forward")).toBeNull();
    const root2 = body(`<w-paragraph>${Z}a<w-footnote><w-footnote-icon></w-footnote-icon>${t("n")}</w-footnote><w-space></w-space>b${Z}</w-paragraph>`);
    const note = root2.querySelector("w-footnote") as Element;
    const noteStops = caretStops(note);
    expect(inlineEdge(noteStops[1].pos, "forward")).toBe(note);
    expect(inlineEdge(noteStops[0].pos, "backward")).toBeNull();
  });
});

describe("paths", () => {
  it("carries positions into a copy and fails where the structure differs", () => {
    const root = body(`<w-paragraph>${Z}a<span class="bold">bc</span>${Z}</w-paragraph>`);
    const span = text(root, 1);
    const path = positionPath(root, { node: span, offset: 1 });
    expect(path).toEqual({ path: [0, 1, 0], offset: 1 });
    const copy = root.cloneNode(true) as Element;
    expect(positionAtPath(copy, path)).toEqual({ node: text(copy, 1), offset: 1 });
    const selection = { anchor: { node: span, offset: 0 }, focus: { node: text(root, 0), offset: 1 } };
    expect(selectionAtPath(copy, selectionPath(root, selection))?.focus.node).toBe(text(copy, 0));
    expect(selectionPath(root, null)).toBeNull();
    copy.querySelector("span")?.replaceWith("plain");
    expect(() => positionAtPath(copy, path)).toThrow("position path does not lead to a text node");
  });

  it("writes path texts", () => {
    const root = body(
      `<w-paragraph>${t("1")}</w-paragraph><w-item-list><w-item>${t("x")}</w-item></w-item-list><w-paragraph>${t("2")}</w-paragraph>` +
        `<w-item-list><w-item>${t("a")}</w-item><w-item>${t("b")}</w-item><w-item>${Z}<span class="bold">c</span>${Z}</w-item></w-item-list>` +
        `<w-paragraph>${t("3")}</w-paragraph><w-table><w-caption-title>${Z}${Z}</w-caption-title><w-table-caption>${Z}${Z}</w-table-caption></w-table>`,
    );
    expect(pathText(root, root.querySelector("span") as Element)).toBe("w-body > w-item-list[2] > w-item[3] > span");
    expect(pathText(root, root.querySelectorAll("w-paragraph")[2])).toBe("w-body > w-paragraph[3]");
    expect(pathText(root, root.querySelector("w-table") as Element)).toBe("w-body > w-table");
    expect(pathText(root, root)).toBe("w-body");
  });
});

describe("block slots and model positions", () => {
  it("finds gaps where no neighbour holds a stop", () => {
    const only = body("<w-rule></w-rule>");
    expect(blockSlots(only)).toEqual([{ gap: { parent: only, before: only.firstElementChild } }, { gap: { parent: only, before: null } }]);
    const root = body(`<w-paragraph>${t("a")}</w-paragraph><w-rule></w-rule><w-page-break></w-page-break><w-table-of-contents></w-table-of-contents>`);
    const [par, rule, pageBreak] = Array.from(root.children);
    expect(blockSlots(root)).toEqual([
      { element: par },
      { gap: { parent: root, before: pageBreak } },
      { gap: { parent: root, before: pageBreak.nextElementSibling } },
      { gap: { parent: root, before: null } },
    ]);
    const pos = caretStops(par)[0].pos;
    expect(gapBeside(root, pos, null, "forward")).toEqual({ parent: root, before: pageBreak });
    expect(rule.nextElementSibling).toBe(pageBreak);
    const lone = body(`<w-rule></w-rule><w-paragraph>${t("a")}</w-paragraph>`);
    const p = caretStops(lone.lastElementChild as Element)[0].pos;
    expect(gapBeside(lone, p, null, "backward")).toEqual({ parent: lone, before: lone.firstElementChild });
    expect(gapBeside(lone, p, caretStops(lone.lastElementChild as Element)[1].pos, "backward")).toBeNull();
  });

  it("maps DOM points to model positions", () => {
    const root = body(
      `<w-paragraph>${t("ab")}</w-paragraph><w-rule></w-rule>` +
        `<w-paragraph>${Z}c<w-footnote collapsed=""><w-footnote-icon></w-footnote-icon>${t("n")}</w-footnote>d${Z}</w-paragraph>`,
    );
    const [p1, rule, p2] = Array.from(root.children);
    expect(show(modelPosition(root, text(p1), 0))).toBe("|ab");
    expect(show(modelPosition(root, text(p1), 99))).toBe("ab|");
    expect(show(modelPosition(root, root, 1))).toBe("|c");
    expect(show(modelPosition(root, rule, 0))).toBe("|c");
    expect(show(modelPosition(root, root, 3))).toBe("d|");
    expect(show(modelPosition(root, text(p2.querySelector("w-footnote")), 1))).toBe("|d");
    expect(modelPosition(body("<w-rule></w-rule>"), document.body, 0)).toBeNull();
  });
});

describe("outline", () => {
  it("builds the tree from the sections", () => {
    const root = body(
      `<w-title>${t("T")}</w-title><w-paragraph>${Z}p<w-footnote><w-footnote-icon></w-footnote-icon>${t("n")}</w-footnote>${Z}</w-paragraph>` +
        `<w-section>${t("S1")}</w-section><w-subsection>${t("A")}</w-subsection><w-paragraph>${t("q")}</w-paragraph>` +
        `<w-subsubsection>${t("B")}</w-subsubsection><w-section>${t("S2")}</w-section><w-subsection>${t("C")}</w-subsection>`,
    );
    const shape = (nodes: OutlineNode[]): unknown[] =>
      nodes.map((n) => (n.children.length ? [outlineTitle(n.element), shape(n.children)] : outlineTitle(n.element)));
    expect(shape(outlineTree(root))).toEqual(["T", ["p", ["n"]], ["S1", [["A", ["q", "B"]]]], ["S2", ["C"]]]);
    expect(headingSection(root.children[2]).map((e) => e.localName)).toEqual(["w-section", "w-subsection", "w-paragraph", "w-subsubsection"]);
    expect(headingSection(root.children[1])).toEqual([root.children[1]]);
  });

  it("writes titles without code, notes or cells", () => {
    const root = body(
      `<w-paragraph>${Z} a <w-line-break></w-line-break>b<w-quorel><w-quorel-icon></w-quorel-icon>${t("code")}</w-quorel>` +
        `<w-footnote><w-footnote-icon></w-footnote-icon>${t("note")}</w-footnote>  c ${Z}</w-paragraph>` +
        `<w-table><w-caption-title>${t("Title")}</w-caption-title><w-table-caption>${t("Cap")}</w-table-caption><w-row><w-cell>${t("cell")}</w-cell></w-row></w-table>`,
    );
    expect(outlineTitle(root.children[0])).toBe("a b c");
    expect(outlineTitle(root.children[1])).toBe("Title Cap");
  });
});
