import { strToU8 } from "fflate";
import { describe, expect, it } from "vitest";
import { WordReader, isWordFileName, readWordDocument } from "../../src/import/word";
import type { ImportBlock } from "../../src/import/records";
import { mediaName } from "../../src/output/media";
import { useDocumentTemplate } from "./helpers";

const NS =
  'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' +
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" ' +
  'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"';
const xml = (root: string, inner: string): Uint8Array => strToU8(`<?xml version="1.0" encoding="UTF-8"?><${root} ${NS}>${inner}</${root.split(" ")[0]}>`);
const STYLES = xml(
  "w:styles",
  '<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="24"/></w:rPr></w:rPrDefault></w:docDefaults>' +
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:rPr><w:sz w:val="22"/></w:rPr></w:style>' +
    '<w:style w:type="paragraph" w:styleId="H5"><w:name w:val="heading 5"/></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Mine"><w:name w:val="My Fancy"/><w:basedOn w:val="H2x"/></w:style>' +
    '<w:style w:type="paragraph" w:styleId="H2x"><w:name w:val="heading 2"/></w:style>' +
    '<w:style w:type="paragraph" w:styleId="Plain"><w:name w:val="Caption Title"/><w:basedOn w:val="Normal"/></w:style>' +
    '<w:style w:type="character" w:styleId="Code"><w:name w:val="HTML Code"/></w:style>',
);
const NUMBERING = xml(
  "w:numbering",
  '<w:abstractNum w:abstractNumId="0"><w:lvl w:ilvl="0"><w:numFmt w:val="bullet"/></w:lvl><w:lvl w:ilvl="1"><w:numFmt w:val="decimal"/></w:lvl></w:abstractNum>' +
    '<w:num w:numId="5"><w:abstractNumId w:val="0"/></w:num>',
);

function docx(body: string, extra: Record<string, Uint8Array> = {}): Map<string, Uint8Array> {
  return new Map(
    Object.entries({
      "word/document.xml": xml("w:document", `<w:body>${body}</w:body>`),
      "word/styles.xml": STYLES,
      "word/numbering.xml": NUMBERING,
      ...extra,
    }),
  );
}
const read = (body: string, extra?: Record<string, Uint8Array>): ImportBlock[] => new WordReader(docx(body, extra)).read();
const p = (inner: string, pPr = ""): string => `<w:p>${pPr ? `<w:pPr>${pPr}</w:pPr>` : ""}${inner}</w:p>`;
const r = (text: string, rPr = ""): string => `<w:r>${rPr ? `<w:rPr>${rPr}</w:rPr>` : ""}<w:t xml:space="preserve">${text}</w:t></w:r>`;

describe("the Word reader", () => {
  it("resolves style names through built-in names and based-on chains", () => {
    const reader = new WordReader(docx(""));
    expect(["H5", "Mine", "Plain", "Undeclared Id", null].map((id) => reader.resolveStyle(id))).toEqual([
      "Heading5", "Heading2", "CaptionTitle", "UndeclaredId", "Normal",
    ]);
  });

  it("keeps list items and text, drops blank paragraphs, turns a bordered empty one into a rule", () => {
    const blocks = read(
      p(r("   ")) +
        p("", '<w:numPr><w:ilvl w:val="1"/><w:numId w:val="5"/></w:numPr>') +
        p(r("dot"), '<w:numPr><w:numId w:val="5"/></w:numPr><w:jc w:val="end"/>') +
        p("", '<w:pBdr><w:bottom w:val="single"/></w:pBdr>') +
        p("", '<w:pBdr><w:bottom w:val="none"/></w:pBdr>'),
    );
    expect(blocks).toEqual([
      { kind: "paragraph", style: "Normal", runs: [], list: "number", depth: 2 },
      { kind: "paragraph", style: "Normal", runs: [{ kind: "text", text: "dot", props: {} }], list: "bullet", align: "right" },
      { kind: "rule" },
    ]);
  });

  it("reads direct formatting against the body size", () => {
    const [block] = read(
      p(
        r("a", '<w:b w:val="0"/><w:u w:val="none"/><w:color w:val="auto"/><w:sz w:val="22"/>') +
          r("b", '<w:b/><w:i w:val="true"/><w:color w:val="FF4136"/><w:sz w:val="33"/><w:vertAlign w:val="superscript"/><w:rStyle w:val="Code"/><w:highlight w:val="yellow"/><w:rFonts w:ascii="Inter"/>'),
      ),
    );
    expect(block).toMatchObject({
      runs: [
        { text: "a", props: {} },
        { text: "b", props: { bold: true, italic: true, color: "#ff4136", size: 1.5, script: "super", code: true, highlight: true, font: "Inter" } },
      ],
    });
  });

  it("places page breaks before or after their paragraph", () => {
    const blocks = read(
      p('<w:r><w:br w:type="page"/></w:r>' + r("x") + '<w:r><w:br w:type="page"/></w:r>') + p('<w:r><w:br w:type="page"/></w:r>'),
    );
    expect(blocks.map((b) => b.kind)).toEqual(["pageBreak", "paragraph", "pageBreak", "pageBreak"]);
  });

  it("makes one field of a table of contents and skips its cached entries, nested fields too", () => {
    const begin = '<w:r><w:fldChar w:fldCharType="begin"/></w:r>';
    const separate = '<w:r><w:fldChar w:fldCharType="separate"/></w:r>';
    const end = '<w:r><w:fldChar w:fldCharType="end"/></w:r>';
    const blocks = read(
      `<w:sdt><w:sdtContent>${p(begin + '<w:r><w:instrText> TOC \\o "1-3" \\h </w:instrText></w:r>' + separate + r("Intro 1"))}` +
        p(begin + "<w:r><w:instrText>PAGEREF x</w:instrText></w:r>" + separate + r("2") + end + r("More")) +
        `${p(end)}</w:sdtContent></w:sdt>` +
        p(begin + '<w:r><w:instrText>HYPERLINK "https://example.org"</w:instrText></w:r>' + separate + r("site") + end) +
        p('<w:hyperlink w:anchor="x">' + r("local") + "</w:hyperlink>"),
    );
    expect(blocks).toEqual([
      { kind: "field", code: 'TOC \\o "1-3" \\h' },
      { kind: "paragraph", style: "Normal", runs: [{ kind: "text", text: "site", props: { link: "https://example.org" } }] },
      { kind: "paragraph", style: "Normal", runs: [{ kind: "text", text: "local", props: {} }] },
    ]);
  });

  it("reads tables with spans, merges, rules, header and width", () => {
    const tc = (text: string, tcPr = ""): string => `<w:tc>${tcPr ? `<w:tcPr>${tcPr}</w:tcPr>` : ""}${p(r(text))}</w:tc>`;
    const [table] = read(
      '<w:tbl><w:tblPr><w:tblW w:w="2500" w:type="pct"/></w:tblPr><w:tblGrid><w:gridCol w:w="2000"/><w:gridCol w:w="6000"/></w:tblGrid>' +
        `<w:tr><w:trPr><w:tblHeader/></w:trPr>${tc("a", '<w:vMerge w:val="restart"/><w:tcBorders><w:top w:val="single"/><w:bottom w:val="nil"/></w:tcBorders>')}${tc("b")}</w:tr>` +
        `<w:tr>${tc("", "<w:vMerge/>")}${tc("c", '<w:gridSpan w:val="2"/>')}</w:tr></w:tbl>`,
    );
    expect(table).toMatchObject({
      kind: "table",
      grid: [2000, 6000],
      width: 50,
      header: true,
      rows: [
        [{ span: 1, merge: "restart", above: true }, { span: 1 }],
        [{ span: 1, merge: "continue" }, { span: 2 }],
      ],
    });
    const full = read('<w:tbl><w:tblPr><w:tblW w:w="5000" w:type="pct"/></w:tblPr></w:tbl>')[0];
    expect(full).not.toHaveProperty("width");
  });

  it("reads footnotes and pictures through their relationships", () => {
    const png = new Uint8Array([137, 80, 78, 71, 7]);
    const rels = (inner: string): Uint8Array =>
      strToU8(`<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${inner}</Relationships>`);
    const blocks = read(
      p(r("see") + '<w:r><w:footnoteReference w:id="2"/></w:r><w:r><w:drawing><a:blip r:embed="rPic"/></w:drawing></w:r>') +
        p('<w:r><w:pict><a:blip r:embed="rMissing"/></w:pict></w:r>' + r("x")),
      {
        "word/_rels/document.xml.rels": rels('<Relationship Id="rPic" Target="media/cat.png"/><Relationship Id="rMissing" Target="media/gone.png"/>'),
        "word/media/cat.png": png,
        "word/footnotes.xml": xml("w:footnotes", `<w:footnote w:id="2">${p('<w:r><w:footnoteRef/></w:r>' + r(" A note"), '<w:pStyle w:val="FootnoteText"/>')}</w:footnote>`),
      },
    );
    expect(blocks).toEqual([
      {
        kind: "paragraph",
        style: "Normal",
        runs: [
          { kind: "text", text: "see", props: {} },
          { kind: "footnote", blocks: [{ kind: "paragraph", style: "FootnoteText", runs: [{ kind: "text", text: " A note", props: {} }] }] },
        ],
      },
      { kind: "picture", bytes: png, type: "image/png" },
      { kind: "paragraph", style: "Normal", runs: [{ kind: "text", text: "x", props: {} }] },
    ]);
  });

  it("gives document HTML, and refuses a package without a body", () => {
    useDocumentTemplate();
    const png = new Uint8Array([137, 80, 78, 71, 8]);
    const html = readWordDocument(
      docx(p(r("2.1 Methods"), '<w:pStyle w:val="H2x"/>') + p(r("Hello ") + r("world", "<w:b/>")), {}),
    );
    expect(html).toBe('<w-subsection>\u200bMethods\u200b</w-subsection><w-paragraph>\u200bHello <span class="bold">world</span>\u200b</w-paragraph>');
    expect(() => readWordDocument(new Map([["word/styles.xml", STYLES]]))).toThrow("The file is not a Word document.");
    expect(() => readWordDocument(new Map([["word/document.xml", xml("w:document", "")]]))).toThrow("The file is not a Word document.");
    expect(mediaName(png, "image/png")).toMatch(/^media\/[0-9a-f]{64}\.png$/);
  });

  it.each([
    ["Report.DOCX", true],
    ["a.docx", true],
    ["a.doc", false],
  ])("knows a Word file name: %s", (name, yes) => {
    expect(isWordFileName(name)).toBe(yes);
  });
});

describe("Word packages as other programs write them", () => {
  const Z = "\u200b";
  const BR = "<w-line-break></w-line-break>";
  const tc = (inner: string, tcPr = ""): string => `<w:tc>${tcPr ? `<w:tcPr>${tcPr}</w:tcPr>` : ""}${inner}</w:tc>`;
  const tbl = (rows: string): string => `<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w="1"/><w:gridCol w:w="1"/></w:tblGrid>${rows}</w:tbl>`;
  const html = (body: string, extra?: Record<string, Uint8Array>): string => {
    useDocumentTemplate();
    return readWordDocument(docx(body, extra)).replaceAll(Z, "¦");
  };
  const rows = (shown: string): string[] => Array.from(shown.matchAll(/<w-row>(.*?)<\/w-row>/g), (m) => m[1]);

  it("keeps the text of a table inside a cell in that cell, in reading order", () => {
    const inner = tbl(`<w:tr>${tc(p(r("n1")))}${tc(p(r("n2")) + p(r("n3")))}</w:tr><w:tr>${tc(p(r("n4")))}</w:tr>`);
    const shown = html(tbl(`<w:tr>${tc(p(r("before")) + inner + p(r("after")))}${tc(p(r("right")))}</w:tr>`));
    expect(rows(shown)).toEqual([`<w-cell>¦before${BR}n1${BR}n2${BR}n3${BR}n4${BR}after¦</w-cell><w-cell>¦right¦</w-cell>`]);
  });

  it("places the pictures of cells, nested ones too, after their table in reading order", () => {
    const png = (n: number): Uint8Array => new Uint8Array([137, 80, 78, 71, n]);
    const drawing = (id: string): string => `<w:r><w:drawing><a:blip r:embed="${id}"/></w:drawing></w:r>`;
    const inner = tbl(`<w:tr>${tc(p(drawing("r2")))}</w:tr>`);
    const shown = html(tbl(`<w:tr>${tc(p(r("one") + drawing("r1")))}${tc(inner)}</w:tr>`) + p(r("next")), {
      "word/_rels/document.xml.rels": strToU8(
        '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
          '<Relationship Id="r1" Target="media/a.png"/><Relationship Id="r2" Target="media/b.png"/></Relationships>',
      ),
      "word/media/a.png": png(1),
      "word/media/b.png": png(2),
    });
    const figure = (n: number): string => `<w-figure><w-image src="${mediaName(png(n), "image/png")}"></w-image>`;
    const order = ["<w-table", "¦one¦", figure(1), figure(2), "¦next¦"].map((s) => shown.indexOf(s));
    expect(order.every((at, i) => at >= 0 && (i === 0 || at > order[i - 1])), shown).toBe(true);
  });

  it("reads rows and cells wrapped in content controls and keeps cells in their columns", () => {
    const sdt = (inner: string): string => `<w:sdt><w:sdtPr/><w:sdtContent>${inner}</w:sdtContent></w:sdt>`;
    const shown = html(
      tbl(
        `<w:tr>${tc(p(r("a")))}${sdt(tc(p(r("b"))))}</w:tr>` +
          sdt(`<w:tr>${sdt(tc(p(r("c"))))}<w:customXml>${tc(p(r("d")))}</w:customXml></w:tr>`) +
          `<w:tr><w:trPr><w:gridBefore w:val="1"/></w:trPr>${tc(p(r("e")))}</w:tr>`,
      ),
    );
    expect(rows(shown)).toEqual([
      "<w-cell>¦a¦</w-cell><w-cell>¦b¦</w-cell>",
      "<w-cell>¦c¦</w-cell><w-cell>¦d¦</w-cell>",
      "<w-cell>¦¦</w-cell><w-cell>¦e¦</w-cell>",
    ]);
  });

  it("strips a heading number only when white space follows it in its run", () => {
    const h = (style: string, ...runs: string[]): string => p(runs.join(""), `<w:pStyle w:val="${style}"/>`);
    const shown = html(h("Heading1", r("2010"), r(" adds:")) + h("H2x", r("12.04.2006"), r(" 23:03")) + h("H2x", r("2.3 "), r("Methods", "<w:i/>")));
    expect(shown).toBe(
      '<w-section>¦2010 adds:¦</w-section><w-subsection>¦12.04.2006 23:03¦</w-subsection><w-subsection>¦<span class="italic">Methods</span>¦</w-subsection>',
    );
  });

  it("keeps a contents list whose switches differ from the template's", () => {
    const field = (code: string): string =>
      p(`<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText>${code}</w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>${r("Entry 1")}`) +
      p(r("Entry 2") + '<w:r><w:fldChar w:fldCharType="end"/></w:r>');
    expect(html(field(' TOC \\o "1-2" \\h \\z \\u ') + field('TOC \\h \\z \\c "Table"') + p(r("text")))).toBe(
      "<w-table-of-contents></w-table-of-contents><w-table-of-figures></w-table-of-figures><w-paragraph>¦text¦</w-paragraph>",
    );
  });

  it("drops the label a caption's number field gives it, not a number field in body text", () => {
    const caption = (style: string, number: string, text: string): string =>
      p(r("Figure ") + `<w:fldSimple w:instr=" SEQ Figure \\* ARABIC ">${r(number)}</w:fldSimple>` + r(text), `<w:pStyle w:val="${style}"/>`);
    const complex =
      r("Step ") +
      '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> SEQ Step </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>' +
      r("2") +
      '<w:r><w:fldChar w:fldCharType="end"/></w:r>' +
      r(" – done");
    const blocks = read(caption("Caption", "3", ": A cat") + caption("Plain", "4", " Dog") + p(complex, '<w:pStyle w:val="Caption"/>') + p(complex));
    expect(blocks.map((b) => (b.kind === "paragraph" ? b.runs.map((run) => (run.kind === "text" ? run.text : "")).join("") : b.kind))).toEqual([
      "A cat",
      "Dog",
      "done",
      "Step 2 – done",
    ]);
  });

  it("reads parts whose XML declaration is in single quotes", () => {
    const single = (bytes: Uint8Array): Uint8Array =>
      strToU8(new TextDecoder().decode(bytes).replace(/^<\?xml[^?]*\?>/, "\ufeff<?xml version='1.0' encoding='UTF-8' standalone='yes'?>\r\n"));
    useDocumentTemplate();
    const entries = docx(p(r("Results"), '<w:pStyle w:val="H2x"/>'));
    for (const name of ["word/document.xml", "word/styles.xml"]) entries.set(name, single(entries.get(name) as Uint8Array));
    expect(readWordDocument(entries)).toBe(`<w-subsection>${Z}Results${Z}</w-subsection>`);
  });
});
