import { describe, expect, it } from "vitest";
import { buildWordModel, mergeRuns, type WordBlock, type WordRun } from "../../src/word/model";
import { mediaStore } from "../../src/output/media";
import { body, t } from "./helpers";

const Z = "\u200b";
const model = (html: string, attributes: Record<string, string> = {}) => buildWordModel(body(html, attributes));
const blocks = (html: string): WordBlock[] => model(html).blocks;
const run = (text: string, props = {}): WordRun => ({ kind: "text", text, props });
/** The number of a caption as its sequence field. */
const seq = (name: string, n: number): WordRun => ({ kind: "field", code: `SEQ ${name} \\* ARABIC`, text: String(n), props: {} });
const para = (style: string, runs: WordRun[], extra = {}): WordBlock => ({ kind: "paragraph", style, runs, ...extra });
const list = (kind: "bullet" | "number", level: number, n: number) => ({ list: { kind, level, list: n } });

describe("the Word model", () => {
  it.each<[string, string, WordBlock[]]>([
    [
      "headings are numbered once over the root, missing counters as 0, number and one space unformatted",
      `<w-section>${t("A")}</w-section><w-subsubsection>${Z}<span class="bold">B</span>${Z}</w-subsubsection><w-section>${t("C")}</w-section><w-subsection>${t("D")}</w-subsection>`,
      [
        para("Heading1", [run("1 A")]),
        para("Heading3", [run("1.0.1 "), run("B", { bold: true })]),
        para("Heading1", [run("2 C")]),
        para("Heading2", [run("2.1 D")]),
      ],
    ],
    [
      "a figure gives its picture then its captions; an empty caption title is left out, an empty caption is not",
      `<w-figure><w-image src="media/x.png" width="40"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("")}</w-caption></w-figure>`,
      [{ kind: "picture", picture: expect.objectContaining({ name: "media/x.png", type: "image/png", width: 40 }) }, para("Caption", [run("Figure "), seq("Figure", 1)])],
    ],
    [
      "a diagram is a picture of its drawing, or nothing when its code is blank",
      `<w-diagram><w-diagram-source><w-diagram-icon></w-diagram-icon>${t("#diagram()")}</w-diagram-source><w-caption-title>${t("D")}</w-caption-title><w-caption>${t("c")}</w-caption></w-diagram>` +
        `<w-diagram><w-diagram-source><w-diagram-icon></w-diagram-icon>${t(" ")}</w-diagram-source><w-caption-title>${t("")}</w-caption-title><w-caption>${t("e")}</w-caption></w-diagram>`,
      [
        { kind: "picture", picture: expect.objectContaining({ name: "diagram.svg", type: "image/svg+xml" }) },
        para("CaptionTitle", [run("Figure "), seq("Figure", 1), run(": D")]),
        para("Caption", [run("c")]),
        para("Caption", [run("Figure "), seq("Figure", 2), run(": e")]),
      ],
    ],
    [
      "a description list gives Term and Description paragraphs; a quote's attribution follows a break and a dash",
      `<w-description-list><w-description-item><w-term>${t("T")}</w-term><w-description>${t("D")}</w-description></w-description-item></w-description-list>` +
        `<w-quote align="right">${Z}Q<w-attribution>${t("Ann")}</w-attribution>${Z}</w-quote>`,
      [para("Term", [run("T")]), para("Description", [run("D")]), para("Quote", [run("Q"), { kind: "break" }, run("\u2014 Ann")], { align: "right" })],
    ],
    [
      "spans add their formats; equal neighbours merge, different ones do not; a link takes its href, or true without one",
      `<w-paragraph>${Z}<span class="bold">a</span><span class="bold">b</span><span class="bold italic">c</span>` +
        `<span class="link" href="https://x.org/">d</span><span class="link">e</span><span class="size-larger color-red">f</span>${Z}</w-paragraph>`,
      [
        para("Normal", [
          run("ab", { bold: true }),
          run("c", { bold: true, italic: true }),
          run("d", { link: "https://x.org/" }),
          run("e", { link: true }),
          run("f", { size: 1.2, color: "#ff4136" }),
        ]),
      ],
    ],
    [
      "line feeds of code become breaks; inline quotes, formulas, Quorel code and spaces give their runs; icons are skipped",
      `<w-verbatim>${t("a\n\nb")}</w-verbatim><w-paragraph>${Z}<w-inline-quote>${t("q")}</w-inline-quote><w-space></w-space>` +
        `<w-math><w-math-icon></w-math-icon>${t("x^2")}</w-math><w-quorel><w-quorel-icon></w-quorel-icon>${t("#v")}</w-quorel>${Z}</w-paragraph>`,
      [
        para("Code", [run("a"), { kind: "break" }, { kind: "break" }, run("b")]),
        para("Normal", [run("\u201cq\u201d "), run("x^2", { italic: true, font: "Cambria Math" }), run("#v", { code: true })]),
      ],
    ],
    [
      "fields, page breaks, rules and the bibliography's paragraphs",
      "<w-table-of-contents></w-table-of-contents><w-table-of-figures></w-table-of-figures><w-page-break></w-page-break><w-rule></w-rule>",
      [
        { kind: "field", code: 'TOC \\o "1-3" \\h' },
        { kind: "field", code: 'TOC \\h \\c "Figure"' },
        { kind: "pageBreak" },
        { kind: "rule" },
      ],
    ],
  ])("%s", (_name, html, expected) => {
    expect(blocks(html)).toEqual(expected);
  });

  it("takes a fresh list number for an item of another kind, and per depth", () => {
    const out = blocks(
      `<w-item-list><w-item>${t("a")}</w-item><w-item depth="2">${t("b")}</w-item><w-enumeration-item depth="2">${t("c")}</w-enumeration-item>` +
        `<w-item>${t("d")}</w-item><w-enumeration-item>${t("e")}</w-enumeration-item><w-enumeration-item>${t("f")}</w-enumeration-item></w-item-list>` +
        `<w-enumeration-list><w-enumeration-item>${t("g")}</w-enumeration-item></w-enumeration-list>`,
    );
    expect(out).toEqual([
      para("ListParagraph", [run("a")], list("bullet", 1, 1)),
      para("ListParagraph", [run("b")], list("bullet", 2, 1)),
      para("ListParagraph", [run("c")], list("number", 2, 2)),
      para("ListParagraph", [run("d")], list("bullet", 1, 1)),
      para("ListParagraph", [run("e")], list("number", 1, 3)),
      para("ListParagraph", [run("f")], list("number", 1, 3)),
      para("ListParagraph", [run("g")], list("number", 1, 4)),
    ]);
  });

  it("makes footnotes of notes, numbered in order, without the formatting around their marks", () => {
    const m = model(
      `<w-paragraph>${Z}<span class="bold">a<w-footnote><w-footnote-icon></w-footnote-icon>${t("one")}</w-footnote></span>` +
        `<w-marginnote>${Z}<span class="italic">two</span>${Z}</w-marginnote>${Z}</w-paragraph>`,
    );
    expect(m.blocks).toEqual([para("Normal", [run("a", { bold: true }), { kind: "footnote", id: 1 }, { kind: "footnote", id: 2 }])]);
    expect(m.footnotes).toEqual([[para("FootnoteText", [run("one")])], [para("FootnoteText", [run("two", { italic: true })])]]);
  });

  it("writes a table from its grid layout: spans, placeholders, uncovered positions and lines", () => {
    const out = blocks(
      `<w-table widths="1 2 1" header=""><w-caption-title>${t("T")}</w-caption-title><w-table-caption>${t("cap")}</w-table-caption>` +
        `<w-row><w-cell rowspan="2" line-above="" line-below="">${t("a")}</w-cell><w-cell colspan="2" line-above="">${t("b")}</w-cell></w-row>` +
        `<w-row><w-cell line-below="">${t("c")}</w-cell></w-row>` +
        `<w-row><w-cell>${t("d")}</w-cell><w-cell line-above="" line-below="">${t("e")}</w-cell></w-row></w-table>`,
    );
    const cell = (text: string, extra = {}) => ({ span: 1, rows: 1, merged: false, blocks: [para("Normal", [run(text)])], ...extra });
    expect(out).toEqual([
      para("CaptionTitle", [run("Table "), seq("Table", 1), run(": T")]),
      para("Caption", [run("cap")]),
      {
        kind: "table",
        widths: [1, 2, 1],
        columns: 3,
        width: null,
        header: true,
        lines: true,
        rows: [
          [cell("a", { rows: 2, above: "outer" }), cell("b", { span: 2, above: "outer" })],
          [{ span: 1, rows: 1, merged: true, blocks: [], below: "inner" }, cell("c", { below: "inner" })],
          [cell("d"), cell("e", { above: "inner", below: "outer" })],
        ],
      },
    ]);
  });

  it("gives citations their display text and the bibliography a heading and one paragraph per entry", () => {
    mediaStore.put("media/word.bib", new TextEncoder().encode("@article{a, author={Young, B.}, title={Alpha}, year=2020}"));
    expect(blocks(`<w-paragraph>${Z}See <w-cite key="a"></w-cite>.${Z}</w-paragraph><w-bibliography src="media/word.bib"></w-bibliography>`)).toEqual([
      para("Normal", [run("See [1].")]),
      para("Heading1", [run("Bibliography")]),
      para("Normal", [run("[1] Young. Alpha. 2020.")]),
    ]);
  });

  it("names the fonts of the root's font attributes by their first family", () => {
    expect(model("", { "title-font": "palatino", "text-font": "nothing-known" }).fonts).toEqual({ title: "Palatino Linotype" });
    expect(model("").fonts).toEqual({});
  });

  it("joins only text runs whose properties are equal, booleans compared as booleans", () => {
    expect(mergeRuns([run("a", { bold: false }), run("b"), { kind: "break" }, run("c", { size: 1.2 }), run("d", { size: 0.8 })])).toEqual([
      run("ab", { bold: false }),
      { kind: "break" },
      run("c", { size: 1.2 }),
      run("d", { size: 0.8 }),
    ]);
  });
});
