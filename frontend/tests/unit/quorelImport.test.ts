import { describe, expect, it } from "vitest";
import { Editor } from "../../src/editor/transaction";
import { documentHtml, loadHtml } from "../../src/files/saved";
import { importQuorelMarkup, isQuorelFileName } from "../../src/import/quorel";
import { mediaName } from "../../src/output/media";
import { documentSource } from "../../src/output/source";
import { body, useDocumentTemplate } from "./helpers";

/** The repaired document the source opens as, with "¦" for edge characters. */
function opened(source: string, files?: Map<string, Uint8Array>): string {
  const root = body("<w-paragraph>\u200bold\u200b</w-paragraph>");
  loadHtml(new Editor(root), importQuorelMarkup(source, files));
  return root.innerHTML.replaceAll("\u200b", "¦");
}
const raw = (source: string): string => {
  useDocumentTemplate();
  return importQuorelMarkup(source).replaceAll("\u200b", "¦");
};

describe("the Quorel markup importer", () => {
  it.each<[string, string, string]>([
    ["headings by their equals signs", "= A\n\n== B", "<w-section>¦A¦</w-section><w-subsection>¦B¦</w-subsection>"],
    ["list depth follows the marker columns", "- a\n  - b\n- c", '<w-item-list><w-item>¦a¦</w-item><w-item depth="2">¦b¦</w-item><w-item>¦c¦</w-item></w-item-list>'],
    ["strong around emphasis", "*bold _both_*", '<w-paragraph>¦<span class="bold">bold </span><span class="bold italic">both</span>¦</w-paragraph>'],
    ["a backslash and a space break the line; before # it escapes", "a\\ b \\#c", "<w-paragraph>¦a<w-line-break></w-line-break>b #c¦</w-paragraph>"],
    ["a raw block drops its first line and the common indentation", "```qrl\n    x\n      y\n```", "<w-verbatim>¦x\n  y¦</w-verbatim>"],
    [
      "spaced dollars make a block formula, tight ones an inline formula",
      "$ x^2 $\n\nSo $y$.",
      "<w-math-block><w-math-icon></w-math-icon>¦x^2¦</w-math-block><w-paragraph>¦So <w-math><w-math-icon></w-math-icon>¦y¦</w-math>.¦</w-paragraph>",
    ],
    [
      "a named colour maps to the palette, a three-digit rgb is expanded and dropped",
      '#text(fill: red)[r] #text(fill: rgb("#0f0"))[g]',
      '<w-paragraph>¦<span class="color-red">r</span> g¦</w-paragraph>',
    ],
    ["labels vanish, one space stays; a reference keeps its text", "See <intro> it @fig and more", "<w-paragraph>¦See it @fig and more¦</w-paragraph>"],
    ["a let spanning lines is skipped whole", '#let x = (\n  a: "[",\n)\nText', "<w-paragraph>¦Text¦</w-paragraph>"],
    ["a URL in running text stops before a full stop", "Go to https://example.org/a.", '<w-paragraph>¦Go to <span class="link" href="https://example.org/a">https://example.org/a</span>.¦</w-paragraph>'],
    ["a term line", "/ Grid: Lines", "<w-description-list><w-description-item><w-term>¦Grid¦</w-term><w-description>¦Lines¦</w-description></w-description-item></w-description-list>"],
    ["dashes", "a -- b --- c", "<w-paragraph>¦a – b — c¦</w-paragraph>"],
  ])("%s", (_name, source, html) => {
    expect(opened(source)).toBe(html);
  });

  it("places table cells on the grid with fractional widths", () => {
    expect(raw("#table(columns: (1fr, 2fr), [a], [b], [c], [d], [e])")).toBe(
      '<w-table widths="33 67"><w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption>' +
        "<w-row><w-cell>¦a¦</w-cell><w-cell>¦b¦</w-cell></w-row><w-row><w-cell>¦c¦</w-cell><w-cell>¦d¦</w-cell></w-row><w-row><w-cell>¦e¦</w-cell><w-cell>¦¦</w-cell></w-row></w-table>",
    );
    expect(raw("#Table(columns: 2, width: 50%, caption: [Cap], header: ([H], [I],), table.cell(rowspan: 2)[x], [y], [z])")).toBe(
      '<w-table width="50" header=""><w-caption-title>¦¦</w-caption-title><w-table-caption>¦Cap¦</w-table-caption>' +
        '<w-row><w-cell>¦H¦</w-cell><w-cell>¦I¦</w-cell></w-row><w-row><w-cell rowspan="2">¦x¦</w-cell><w-cell>¦y¦</w-cell></w-row><w-row><w-cell>¦z¦</w-cell></w-row></w-table>',
    );
  });

  it("lowers a heading too deep to the deepest one, and keeps an empty formula", () => {
    expect(raw("======= C")).toBe("<w-subsubsubsection>¦C¦</w-subsubsubsection>");
    expect(importQuorelMarkup("c~d")).toContain("c&nbsp;d");
    expect(raw("So $ $.")).toBe("<w-paragraph>¦So <w-math><w-math-icon></w-math-icon>¦¦</w-math>.¦</w-paragraph>");
  });

  it("reads description lists of term items", () => {
    expect(raw("#DescriptionList(terms.item([T], [D]))")).toBe(
      "<w-description-item><w-term>¦T¦</w-term><w-description>¦D¦</w-description></w-description-item>",
    );
  });

  it("takes pictures from the file map only", () => {
    const png = new Uint8Array([137, 80, 78, 71, 9]);
    const source = '#Figure("media/cat.png", width: 50%)[A cat]';
    expect(raw(source)).toBe("<w-paragraph>¦A cat¦</w-paragraph>");
    const html = importQuorelMarkup(source, new Map([["media/cat.png", png]]));
    expect(html).toContain(`<w-image src="${mediaName(png, "image/png")}"></w-image>`);
    expect(html).toContain("<w-caption>\u200bA cat\u200b</w-caption>");
  });

  it("reads back what the source writer writes", () => {
    const original =
      '<w-title>¦Report¦</w-title><w-section w-id="intro">¦Intro¦</w-section>' +
      '<w-paragraph>¦Some <span class="bold">bold</span> and <span class="link" href="https://example.org">a link</span>, a note<w-footnote><w-footnote-icon></w-footnote-icon>¦Note¦</w-footnote> and <w-quorel><w-quorel-icon></w-quorel-icon>¦1 + 1¦</w-quorel>.¦</w-paragraph>' +
      '<w-item-list><w-item>¦one¦</w-item><w-item depth="2">¦two¦</w-item></w-item-list>' +
      "<w-enumeration-list><w-enumeration-item>¦first¦</w-enumeration-item></w-enumeration-list>" +
      "<w-quote>¦Wise words<w-attribution>¦Someone¦</w-attribution>¦</w-quote>" +
      '<w-verbatim>¦code  line\nnext¦</w-verbatim><w-math-block><w-math-icon></w-math-icon>¦a + b¦</w-math-block>' +
      "<w-diagram><w-diagram-source><w-diagram-icon></w-diagram-icon>¦node((0, 0), [A])¦</w-diagram-source><w-caption-title>¦Flow¦</w-caption-title><w-caption>¦Steps¦</w-caption></w-diagram>" +
      "<w-page-break></w-page-break><w-table-of-contents></w-table-of-contents><w-rule></w-rule>";
    const root = body(original.replaceAll("¦", "\u200b"));
    const before = documentHtml(root);
    const source = documentSource(root);
    expect(opened(source)).toBe(before.replace(/^<w-body>|<\/w-body>$/g, "").replaceAll("\u200b", "¦").replace(' w-id="intro"', ""));
  });

  it("reads any text without exhausting the stack", () => {
    useDocumentTemplate();
    for (const source of ["*_".repeat(50_000), "#f(".repeat(50_000), "#f(" + "1 + ".repeat(50_000) + "1)", "#strong[".repeat(20_000), "[", '"', "$", "```"]) {
      expect(typeof importQuorelMarkup(source)).toBe("string");
    }
  });

  it.each([
    ["notes.qrl", true],
    ["NOTES.QRL", true],
    ["notes.qrl.txt", false],
  ])("knows a Quorel file name: %s", (name, yes) => {
    expect(isQuorelFileName(name)).toBe(yes);
  });
});
