import { describe, expect, it } from "vitest";
import { setRepairObserver } from "../../src/editor/repair/engine";
import { Editor } from "../../src/editor/transaction";
import { loadHtml } from "../../src/files/saved";
import { importHtml } from "../../src/import/builder";
import { paragraph as p, textRun as text, type ImportBlock, type ImportCell } from "../../src/import/records";
import { mediaName } from "../../src/output/media";
import { body, useDocumentTemplate } from "./helpers";

// "¦" stands for an edge character in the expected HTML.
const shown = (blocks: ImportBlock[]): string => {
  useDocumentTemplate();
  return importHtml(blocks).replaceAll("\u200b", "¦");
};
const item = (words: string, depth?: number) => p("ListParagraph", [text(words)], { list: "bullet", ...(depth ? { depth } : {}) });
const cell = (words: string, extra: Partial<ImportCell> = {}): ImportCell => ({ span: 1, blocks: [p("Normal", [text(words)])], ...extra });
const png = new Uint8Array([137, 80, 78, 71, 1]);

describe("the import builder", () => {
  it.each<[string, ImportBlock[], string]>([
    [
      "two depth-1 items make two lists; a deeper item joins the last list with a capped depth",
      [item("a"), item("b"), item("c", 3), item("d", 9)],
      '<w-item-list><w-item>¦a¦</w-item></w-item-list><w-item-list><w-item>¦b¦</w-item><w-item depth="3">¦c¦</w-item><w-item depth="6">¦d¦</w-item></w-item-list>',
    ],
    [
      "a heading number goes, a deep heading is lowered",
      [p("Heading2", [text("2.3 Methods")]), p("Heading6", [text("Deep")]), p("Heading1", [text("3D printing")])],
      "<w-subsection>¦Methods¦</w-subsection><w-subsubsubsection>¦Deep¦</w-subsubsubsection><w-section>¦3D printing¦</w-section>",
    ],
    [
      "a term and its description make one item",
      [p("Term", [text("Grid")]), p("Description", [text("Lines")])],
      "<w-description-item><w-term>¦Grid¦</w-term><w-description>¦Lines¦</w-description></w-description-item>",
    ],
    [
      "unknown styles and blank paragraphs: a plain paragraph or nothing",
      [p("Fancy", [text("kept")]), p("Normal", [text("  ")]), p("Normal", [])],
      "<w-paragraph>¦kept¦</w-paragraph>",
    ],
    [
      "a footnote where it is allowed, and in parentheses where it is not",
      [
        p("Normal", [text("x"), { kind: "footnote", blocks: [p("FootnoteText", [text("note")])] }]),
        p("Title", [text("T"), { kind: "footnote", blocks: [p("FootnoteText", [text("one")]), p("FootnoteText", [text("two")])] }]),
      ],
      "<w-paragraph>¦x<w-footnote><w-footnote-icon></w-footnote-icon>¦note¦</w-footnote>¦</w-paragraph><w-title>¦T (one two)¦</w-title>",
    ],
    [
      "formats: palette colours in any case, other colours and fonts dropped, link URL kept",
      [
        p("Normal", [
          text("g", { color: "#2ECC40", bold: true }),
          text("p", { color: "#00ff00" }),
          text("L", { link: "https://example.org", size: 1.25 }),
          text("s", { size: 0.8, font: "No Such Font" }),
        ]),
      ],
      '<w-paragraph>¦<span class="bold color-green">g</span>p<span class="link size-larger" href="https://example.org">L</span><span class="size-smaller">s</span>¦</w-paragraph>',
    ],
    [
      "breaks trim the white space around them; a verbatim block keeps line feeds",
      [p("Normal", [text("a "), { kind: "break" }, text(" b")]), p("Code", [text("x"), { kind: "break" }, text(" y")])],
      "<w-paragraph>¦a<w-line-break></w-line-break>b¦</w-paragraph><w-verbatim>¦x\n y¦</w-verbatim>",
    ],
    [
      "math runs become inline formulas, quoted runs inline quotes",
      [p("Normal", [{ kind: "math", text: "x^2" }, { kind: "inline", word: "quoted", runs: [text("q")] }])],
      "<w-paragraph>¦<w-math><w-math-icon></w-math-icon>¦x^2¦</w-math><w-inline-quote>¦q¦</w-inline-quote>¦</w-paragraph>",
    ],
    [
      "fields match by their tokens; another TOC falls back to the nearest list of its kind, another field is dropped",
      [
        { kind: "field", code: 'TOC \\o "1-3" \\h \\z \\u' },
        { kind: "field", code: 'TOC \\h \\z \\c "Figure"' },
        { kind: "field", code: 'TOC \\o "1-2"' },
        { kind: "field", code: "INDEX \\h" },
      ],
      "<w-table-of-contents></w-table-of-contents><w-table-of-figures></w-table-of-figures><w-table-of-contents></w-table-of-contents>",
    ],
    [
      "a page break and a rule",
      [{ kind: "pageBreak" }, { kind: "rule" }],
      "<w-page-break></w-page-break><w-rule></w-rule>",
    ],
    [
      "a diagram's code",
      [{ kind: "code", code: "node((0,0))" }, p("Caption", [text("Flow")])],
      "<w-diagram><w-diagram-source><w-diagram-icon></w-diagram-icon>¦node((0,0))¦</w-diagram-source><w-caption-title>¦¦</w-caption-title><w-caption>¦Flow¦</w-caption></w-diagram>",
    ],
  ])("%s", (_name, blocks, html) => {
    expect(shown(blocks)).toBe(html);
  });

  it("puts waiting captions into the picture or table that comes next, else into plain paragraphs", () => {
    const src = mediaName(png, "image/png");
    expect(shown([{ kind: "picture", bytes: png, type: "image/png", float: "top" }, p("Caption", [text("Cat")])])).toBe(
      `<w-figure float="top"><w-image src="${src}"></w-image><w-caption-title>¦¦</w-caption-title><w-caption>¦Cat¦</w-caption></w-figure>`,
    );
    expect(
      shown([
        p("Normal", [text("x")]),
        p("CaptionTitle", [text("Cities")]),
        p("Caption", [text("Swiss")]),
        { kind: "table", grid: [], header: false, rows: [[cell("a")]] },
      ]),
    ).toBe(
      "<w-paragraph>¦x¦</w-paragraph><w-table><w-caption-title>¦Cities¦</w-caption-title><w-table-caption>¦Swiss¦</w-table-caption><w-row><w-cell>¦a¦</w-cell></w-row></w-table>",
    );
    expect(shown([p("Caption", [text("lonely")]), { kind: "field", code: "NOPE" }])).toBe("<w-paragraph>¦lonely¦</w-paragraph>");
  });

  it("writes tables with widths, spans, merges, rules and the header", () => {
    const html = shown([
      {
        kind: "table",
        grid: [2000, 6000],
        width: 50,
        header: true,
        rows: [
          [cell("a", { merge: "restart", above: true }), cell("b")],
          [{ span: 1, merge: "continue", blocks: [] }, cell("c")],
          [{ span: 1, merge: "continue", blocks: [], below: true }, cell("d")],
          [cell("wide", { span: 2 })],
        ],
      },
    ]);
    expect(html).toBe(
      '<w-table widths="25 75" width="50" header=""><w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption>' +
        '<w-row><w-cell line-above="" rowspan="3" line-below="">¦a¦</w-cell><w-cell>¦b¦</w-cell></w-row>' +
        "<w-row><w-cell>¦c¦</w-cell></w-row><w-row><w-cell>¦d¦</w-cell></w-row>" +
        '<w-row><w-cell colspan="2">¦wide¦</w-cell></w-row></w-table>',
    );
  });

  it("leaves the repair nothing to mend in white space, empty parts or short rows", () => {
    const messy = [text(" \tlead,"), text("  double  \u200b"), text("tail\u0001 ", { bold: true }), text("  ", { italic: true })];
    const html = shown([
      p("Normal", messy),
      p("Normal", [{ kind: "break" }, text("after a break"), { kind: "break" }, { kind: "break" }, text("x "), { kind: "break" }]),
      {
        kind: "table",
        grid: [],
        header: false,
        rows: [[cell(" a "), cell("b", { merge: "restart" }), cell("c")], [cell("d"), { span: 1, merge: "continue", blocks: [] }], [cell("e")]],
      },
    ]);
    expect(html).toBe(
      '<w-paragraph>¦lead, double <span class="bold">tail</span>¦</w-paragraph>' +
        "<w-paragraph>¦after a break<w-line-break></w-line-break>x¦</w-paragraph>" +
        "<w-table><w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption>" +
        '<w-row><w-cell>¦a¦</w-cell><w-cell rowspan="2">¦b¦</w-cell><w-cell>¦c¦</w-cell></w-row>' +
        "<w-row><w-cell>¦d¦</w-cell><w-cell>¦¦</w-cell></w-row><w-row><w-cell>¦e¦</w-cell><w-cell>¦¦</w-cell><w-cell>¦¦</w-cell></w-row></w-table>",
    );
    const mended: string[] = [];
    setRepairObserver((v) => mended.push(`${v.rule} at ${v.path}`));
    try {
      loadHtml(new Editor(body("")), html.replaceAll("¦", "\u200b"));
    } finally {
      setRepairObserver(null);
    }
    expect(mended).toEqual([]);
  });

  it("gives HTML that loads and repairs into one list", () => {
    const root = body("<w-paragraph>\u200bold\u200b</w-paragraph>");
    const editor = new Editor(root);
    loadHtml(editor, importHtml([item("a"), item("b")]));
    expect(root.querySelectorAll("w-item-list")).toHaveLength(1);
    expect(root.querySelectorAll("w-item")).toHaveLength(2);
  });

  it("refuses picture bytes of a type the store does not take", () => {
    useDocumentTemplate();
    expect(() => importHtml([{ kind: "picture", bytes: png, type: "image/tiff" }])).toThrow("not a file Tarvel accepts: image/tiff");
  });
});
