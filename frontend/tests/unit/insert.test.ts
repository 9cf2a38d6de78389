import { describe, expect, it } from "vitest";
import { doc, violations } from "./commandHelpers";
import { canInsert, insertFragment } from "../../src/editor/insert";
import { mediaStore } from "../../src/output/media";
import { sha256Hex } from "../../src/output/sha256";

const b64 = (text: string): string => btoa(text);
const CAPTIONS = "<w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption>";
const FIRST = '<w-cell line-below="">';
const row = (...cells: string[]): string => `<w-row>${cells.map((c) => `<w-cell>¦${c}¦</w-cell>`).join("")}</w-row>`;

type Case = [name: string, before: string, commands: [string, unknown?][], after: string];

const cases: Case[] = [
  [
    "a table in the middle of a paragraph splits it; the caret is in the first cell, a rule under the first row",
    "<w-paragraph>¦ab‸cd¦</w-paragraph>",
    [["insertElement", "w-table"]],
    `<w-paragraph>¦ab¦</w-paragraph><w-table>${CAPTIONS}<w-row>${FIRST}¦‸¦</w-cell>${FIRST}¦¦</w-cell></w-row>${row("", "")}</w-table><w-paragraph>¦cd¦</w-paragraph>`,
  ],
  [
    "a table in an empty paragraph replaces it; 0 rows and a string count give 2 × 2",
    "<w-paragraph>¦‸¦</w-paragraph>",
    [["insertElement", { tag: "w-table", rows: 0, columns: "3" }]],
    `<w-table>${CAPTIONS}<w-row>${FIRST}¦‸¦</w-cell>${FIRST}¦¦</w-cell></w-row>${row("", "")}</w-table>`,
  ],
  [
    "the requested size counts",
    "<w-paragraph>¦‸¦</w-paragraph>",
    [["insertElement", { tag: "w-table", rows: 3, columns: 1 }]],
    `<w-table>${CAPTIONS}<w-row>${FIRST}¦‸¦</w-cell></w-row>${row("")}${row("")}</w-table>`,
  ],
  [
    "a math block at the end of a paragraph leaves no empty half; the caret ends its text",
    "<w-paragraph>¦ab‸¦</w-paragraph>",
    [["insertElement", "w-math-block"]],
    "<w-paragraph>¦ab¦</w-paragraph><w-math-block><w-math-icon></w-math-icon>¦‸¦</w-math-block>",
  ],
  [
    "an inline quote over a selection takes the text with its formats",
    '<w-paragraph>¦a[b<span class="bold">c]</span>d¦</w-paragraph>',
    [["insertElement", "w-inline-quote"]],
    '<w-paragraph>¦a<w-inline-quote>¦b<span class="bold">c‸</span>¦</w-inline-quote>d¦</w-paragraph>',
  ],
  [
    "an inline quote over two paragraphs does nothing",
    "<w-paragraph>¦a[b¦</w-paragraph><w-paragraph>¦c]d¦</w-paragraph>",
    [["insertElement", "w-inline-quote"]],
    "<w-paragraph>¦a[b¦</w-paragraph><w-paragraph>¦c]d¦</w-paragraph>",
  ],
  [
    "a footnote goes inline with the caret inside",
    "<w-paragraph>¦ab‸cd¦</w-paragraph>",
    [["insertFootnote"]],
    "<w-paragraph>¦ab<w-footnote><w-footnote-icon></w-footnote-icon>¦‸¦</w-footnote>cd¦</w-paragraph>",
  ],
  [
    "a reference to a section without an id gives it r1",
    "<w-section>¦S¦</w-section><w-paragraph>¦ab‸¦</w-paragraph>",
    [["insertReference", { to: [0], form: "number" }]],
    '<w-section w-id="r1">¦S¦</w-section><w-paragraph>¦ab<w-ref to="r1" form="number"></w-ref>‸¦</w-paragraph>',
  ],
  [
    "classes inserted from something else, and unknown tags, are not inserted by tag",
    "<w-paragraph>¦ab‸¦</w-paragraph>",
    [["insertElement", "w-figure"], ["insertElement", "w-nothing"], ["insertElement", "w-ref"]],
    "<w-paragraph>¦ab‸¦</w-paragraph>",
  ],
  [
    "a footnote is not allowed inside a footnote",
    "<w-paragraph>¦a<w-footnote><w-footnote-icon></w-footnote-icon>¦b‸¦</w-footnote>¦</w-paragraph>",
    [["insertFootnote"]],
    "<w-paragraph>¦a<w-footnote><w-footnote-icon></w-footnote-icon>¦b‸¦</w-footnote>¦</w-paragraph>",
  ],
];

describe("inserting elements", () => {
  it.each(cases)("%s", (_name, before, commands, after) => {
    const d = doc(before);
    for (const [name, arg] of commands) d.run(name, arg);
    expect(d.shown()).toBe(after);
    expect(violations(d)).toEqual([]);
    expect(d.editor.undoStack.length).toBeLessThanOrEqual(1);
  });

  it("a diagram puts the caret at the start of its code, in one undo step", () => {
    const d = doc("<w-paragraph>¦ab‸¦</w-paragraph>");
    d.run("insertElement", "w-diagram");
    const source = d.root.querySelector("w-diagram-source")!;
    const focus = d.editor.selection!.focus;
    expect(source.contains(focus.node)).toBe(true);
    expect(focus.offset).toBe(1);
    expect(d.editor.undoStack.length).toBe(1);
    d.run("undo");
    expect(d.shown()).toBe("<w-paragraph>¦ab‸¦</w-paragraph>");
  });

  it("a picture goes into a new figure under its content name; other types fail", () => {
    const d = doc("<w-paragraph>¦ab‸¦</w-paragraph>");
    d.run("insertImage", { type: "image/png", data: b64("abc") });
    const name = "media/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.png";
    expect(d.root.querySelector("w-figure > w-image")?.getAttribute("src")).toBe(name);
    expect(mediaStore.get(name)).toEqual(new TextEncoder().encode("abc"));
    expect(() => d.run("insertImage", { type: "text/html", data: b64("x") })).toThrow("not a file Tarvel accepts: text/html");
    expect(violations(d)).toEqual([]);
  });

  it("content names hash the bytes over several blocks", () => {
    expect(sha256Hex(new TextEncoder().encode("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"))).toBe(
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
    );
    expect(sha256Hex(new Uint8Array(0))).toBe("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  });

  it("a second BibTeX file replaces the bibliography's file; citations need a known key", () => {
    const d = doc("<w-paragraph>¦ab‸¦</w-paragraph>");
    d.run("insertFile", { tag: "w-bibliography", name: "a.BIB", data: b64("@book{k1, title={T}}") });
    d.run("insertFile", { tag: "w-bibliography", name: "b.bib", data: b64("@book{k2, title={U}}") });
    d.run("insertFile", { tag: "w-bibliography", name: "c.txt", data: b64("x") });
    expect(d.root.querySelectorAll("w-bibliography").length).toBe(1);
    d.run("insertCitation", { key: "k1" });
    expect(d.root.querySelector("w-cite")).toBeNull();
    d.run("insertCitation", { key: "k2" });
    expect(d.root.querySelector("w-cite")?.getAttribute("key")).toBe("k2");
    expect(violations(d)).toEqual([]);
  });

  it("canInsert walks out to an ancestor that takes the tag or its container", () => {
    const d = doc("<w-item-list><w-item>¦a‸¦</w-item></w-item-list><w-table>" + CAPTIONS + row("x") + "</w-table>");
    const caret = d.editor.selection!.focus;
    expect(canInsert(d.root, caret, "w-table")).toBe(true);
    expect(canInsert(d.root, caret, "w-item")).toBe(true);
    const cell = d.root.querySelector("w-cell")!.firstChild as Text;
    expect(canInsert(d.root, { node: cell, offset: 1 }, "w-table")).toBe(false);
    expect(canInsert(d.root, { node: cell, offset: 1 }, "w-footnote")).toBe(true);
  });
});

describe("inserting fragments", () => {
  const fragment = (html: string): Element => {
    const f = document.createElement("w-fragment");
    f.innerHTML = html.replaceAll("¦", "\u200b");
    return f;
  };
  const fcases: [name: string, before: string, inserted: string, after: string][] = [
    [
      "two paragraphs into the middle of one give three",
      "<w-paragraph>¦ab‸cd¦</w-paragraph>",
      "<w-paragraph>¦X¦</w-paragraph><w-paragraph>¦Y¦</w-paragraph>",
      "<w-paragraph>¦abX¦</w-paragraph><w-paragraph>¦Y‸cd¦</w-paragraph>",
    ],
    ["one paragraph goes in as text", "<w-paragraph>¦ab‸cd¦</w-paragraph>", "<w-paragraph>¦X¦</w-paragraph>", "<w-paragraph>¦abX‸cd¦</w-paragraph>"],
    [
      "a section under a subsection becomes a subsubsection; deeper headings become paragraphs",
      "<w-section>¦S¦</w-section><w-subsection>¦H¦</w-subsection><w-paragraph>¦ab‸¦</w-paragraph>",
      "<w-section>¦A¦</w-section><w-subsection>¦B¦</w-subsection><w-subsubsection>¦C¦</w-subsubsection>",
      "<w-section>¦S¦</w-section><w-subsection>¦H¦</w-subsection><w-paragraph>¦ab¦</w-paragraph><w-subsubsection>¦A¦</w-subsubsection><w-subsubsubsection>¦B¦</w-subsubsubsection><w-paragraph>¦C‸¦</w-paragraph>",
    ],
    [
      "blocks into a table cell go in as text separated by spaces",
      `<w-table>${CAPTIONS}<w-row><w-cell>¦a‸b¦</w-cell></w-row></w-table>`,
      "<w-paragraph>¦X¦</w-paragraph><w-paragraph>¦Y¦</w-paragraph>",
      `<w-table>${CAPTIONS}<w-row><w-cell>¦aX Y‸b¦</w-cell></w-row></w-table>`,
    ],
    [
      "blocks into a code block go in separated by line feeds",
      "<w-verbatim>¦a‸b¦</w-verbatim>",
      "<w-paragraph>¦X¦</w-paragraph><w-paragraph>¦Y¦</w-paragraph>",
      "<w-verbatim>¦aX\nY‸b¦</w-verbatim>",
    ],
  ];

  it.each(fcases)("%s", (_name, before, inserted, after) => {
    const d = doc(before);
    insertFragment(d.editor, fragment(inserted));
    expect(d.shown()).toBe(after);
    expect(violations(d)).toEqual([]);
    expect(d.editor.undoStack.length).toBe(1);
  });
});
