import { strFromU8, unzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import type { WordPictureSource } from "../../src/editor/element";
import { buildWordModel, type WordModel } from "../../src/word/model";
import { prepareWordPicture, type PictureDecoder, type PreparedPicture } from "../../src/word/pictures";
import { escapeXml, wordNumbering, wordParts, writeWordPackage } from "../../src/word/writer";
import { body, t } from "./helpers";

const Z = "\u200b";
const partsOf = (html: string, pictures = new Map<WordPictureSource, PreparedPicture>()) =>
  wordParts(buildWordModel(body(html)), pictures);
const documentXml = (html: string): string => partsOf(html).get("word/document.xml") ?? "";
const SECT =
  '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1418" w:right="1418" w:bottom="1418" w:left="1418" w:header="709" w:footer="709" w:gutter="0"/></w:sectPr>';
const cellP = (text: string): string => `<w:p><w:pPr><w:pStyle w:val="Normal"/></w:pPr><w:r><w:t xml:space="preserve">${text}</w:t></w:r></w:p>`;

describe("the Word writer", () => {
  it.each<[string, string, string[]]>([
    ["an empty root gives one empty paragraph before the section properties", "", [`<w:p/>${SECT}`]],
    ["a trailing table gets an empty paragraph after it", `<w-table><w-row><w-cell>${t("a")}</w-cell></w-row></w-table>`, [`</w:tbl><w:p/>${SECT}`]],
    [
      "forbidden characters vanish, quotes are escaped, apostrophes stay",
      `<w-paragraph>${t("a\u0001b\uffffc \"d\" 'e' &lt;&amp;&gt;")}</w-paragraph>`,
      ['<w:t xml:space="preserve">abc &quot;d&quot; \'e\' &lt;&amp;&gt;</w:t>'],
    ],
    [
      "size factors are half-points of 11 pt; colours in upper case; properties in their order",
      `<w-paragraph>${Z}<span class="size-larger">a</span><span class="size-smaller bold italic underline superscript color-blue">b</span>${Z}</w-paragraph>`,
      [
        '<w:rPr><w:sz w:val="26"/></w:rPr>',
        '<w:rPr><w:b/><w:i/><w:color w:val="0074D9"/><w:sz w:val="18"/><w:u w:val="single"/><w:vertAlign w:val="superscript"/></w:rPr>',
      ],
    ],
    [
      "width 60 and widths 1 2: a fixed table of 60 % with columns in proportion",
      `<w-table width="60" widths="1 2"><w-row><w-cell>${t("a")}</w-cell><w-cell>${t("b")}</w-cell></w-row></w-table>`,
      [
        '<w:tblPr><w:tblW w:w="3000" w:type="pct"/><w:tblLayout w:type="fixed"/></w:tblPr><w:tblGrid><w:gridCol w:w="1814"/><w:gridCol w:w="3628"/></w:tblGrid>',
        '<w:tcW w:w="1814" w:type="dxa"/>',
        '<w:tcW w:w="3628" w:type="dxa"/>',
      ],
    ],
    [
      "a row span of 2 starts a merge and leaves a placeholder with an empty paragraph; a short row writes fewer cells",
      `<w-table header=""><w-row><w-cell rowspan="2">${t("a")}</w-cell><w-cell>${t("b")}</w-cell></w-row><w-row><w-cell>${t("c")}</w-cell></w-row><w-row><w-cell>${t("d")}</w-cell></w-row></w-table>`,
      [
        '<w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr><w:tblGrid><w:gridCol w:w="4535"/><w:gridCol w:w="4535"/></w:tblGrid>',
        `<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:tcW w:w="4535" w:type="dxa"/><w:vMerge w:val="restart"/></w:tcPr>${cellP("a")}</w:tc>`,
        `<w:tr><w:tc><w:tcPr><w:tcW w:w="4535" w:type="dxa"/><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:tcPr><w:tcW w:w="4535" w:type="dxa"/></w:tcPr>${cellP("c")}</w:tc></w:tr>`,
        `<w:tr><w:tc><w:tcPr><w:tcW w:w="4535" w:type="dxa"/></w:tcPr>${cellP("d")}</w:tc></w:tr>`,
      ],
    ],
    [
      "cell lines: outer on the first top and last bottom edge, inner elsewhere",
      `<w-table><w-row><w-cell colspan="2" line-above="">${t("a")}</w-cell></w-row><w-row><w-cell line-above="" line-below="">${t("b")}</w-cell><w-cell>${t("c")}</w-cell></w-row></w-table>`,
      [
        '<w:gridSpan w:val="2"/><w:tcBorders><w:top w:val="single" w:sz="7" w:space="0" w:color="000000"/></w:tcBorders>',
        '<w:tcBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="000000"/><w:bottom w:val="single" w:sz="7" w:space="0" w:color="000000"/></w:tcBorders>',
      ],
    ],
    [
      "fields, page breaks, rules and aligned paragraphs",
      `<w-table-of-contents></w-table-of-contents><w-page-break></w-page-break><w-rule></w-rule><w-paragraph align="center">${t("x")}</w-paragraph>`,
      [
        '<w:p><w:r><w:fldChar w:fldCharType="begin" w:dirty="true"/></w:r><w:r><w:instrText xml:space="preserve"> TOC \\o &quot;1-3&quot; \\h </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r><w:r><w:t>Update the field (F9) to see it.</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>',
        '<w:p><w:r><w:br w:type="page"/></w:r></w:p><w:p><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="auto"/></w:pBdr></w:pPr></w:p>',
        '<w:pPr><w:pStyle w:val="Normal"/><w:jc w:val="center"/></w:pPr>',
      ],
    ],
    [
      "a figure's caption starts with its label, the number a sequence field; a reference to it shows the same number",
      `<w-figure w-id="cat"><w-image src="media/x.png"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("A cat")}</w-caption></w-figure>` +
        `<w-paragraph>${Z}See <w-ref to="cat"></w-ref>.${Z}</w-paragraph>` +
        `<w-table><w-caption-title>${t("Sums")}</w-caption-title><w-table-caption>${t("")}</w-table-caption><w-row><w-cell>${t("a")}</w-cell></w-row></w-table>`,
      [
        '<w:pStyle w:val="Caption"/></w:pPr><w:r><w:t xml:space="preserve">Figure </w:t></w:r><w:r><w:fldChar w:fldCharType="begin"/></w:r>' +
          '<w:r><w:instrText xml:space="preserve"> SEQ Figure \\* ARABIC </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>' +
          '<w:r><w:t xml:space="preserve">1</w:t></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:t xml:space="preserve">: A cat</w:t></w:r></w:p>',
        '<w:t xml:space="preserve">See Figure 1.</w:t>',
        '<w:pStyle w:val="CaptionTitle"/></w:pPr><w:r><w:t xml:space="preserve">Table </w:t></w:r>',
        "<w:r><w:instrText xml:space=\"preserve\"> SEQ Table \\* ARABIC </w:instrText></w:r>",
        '<w:r><w:t xml:space="preserve">: Sums</w:t></w:r></w:p><w:p><w:pPr><w:pStyle w:val="Caption"/></w:pPr></w:p>',
      ],
    ],
  ])("%s", (_name, html, expected) => {
    const xml = documentXml(html);
    for (const piece of expected) expect(xml).toContain(piece);
  });

  it("never gives tables of a kind with line attributes the grid style", () => {
    const xml = documentXml(`<w-table><w-row><w-cell>${t("a")}</w-cell></w-row></w-table>`);
    expect(xml).not.toContain("TableGrid");
  });

  it("escapes exactly what XML needs and removes what it forbids", () => {
    const forbidden = [0, 8, 0xb, 0xc, 0xe, 0x1f, 0xfffe, 0xffff].map((c) => String.fromCharCode(c)).join("");
    expect(escapeXml(`${forbidden}\t\n\r<a href="x">&'`)).toBe("\t\n\r&lt;a href=&quot;x&quot;&gt;&amp;'");
  });

  it("wraps stretches of one link in one hyperlink numbered over the package; breaks and notes end a stretch", () => {
    const link = (href: string, inner: string): string => `<span class="link" href="${href}">${inner}</span>`;
    const parts = partsOf(
      `<w-paragraph>${Z}${link("https://a.org/?x=1&amp;y", "a")}${link("https://a.org/?x=1&amp;y", '<span class="code">b</span>')}` +
        `<w-line-break></w-line-break>${link("https://a.org/?x=1&amp;y", "c")}<span class="link">d</span>` +
        `<w-footnote><w-footnote-icon></w-footnote-icon>${Z}${link("https://n.org/", "n")}${Z}</w-footnote>${Z}</w-paragraph>`,
    );
    const xml = parts.get("word/document.xml") ?? "";
    expect(xml).toContain(
      '<w:hyperlink r:id="rIdLink1" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t xml:space="preserve">a</w:t></w:r>' +
        '<w:r><w:rPr><w:rStyle w:val="InlineCode"/></w:rPr><w:t xml:space="preserve">b</w:t></w:r></w:hyperlink><w:r><w:br/></w:r>' +
        '<w:hyperlink r:id="rIdLink2" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t xml:space="preserve">c</w:t></w:r></w:hyperlink>' +
        '<w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr><w:t xml:space="preserve">d</w:t></w:r>',
    );
    expect(parts.get("word/_rels/document.xml.rels")).toContain(
      '<Relationship Id="rIdLink1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://a.org/?x=1&amp;y" TargetMode="External"/>' +
        '<Relationship Id="rIdLink2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://a.org/?x=1&amp;y" TargetMode="External"/></Relationships>',
    );
    expect(parts.get("word/footnotes.xml")).toContain('<w:hyperlink r:id="rIdLink3" w:history="1">');
    expect(parts.get("word/_rels/footnotes.xml.rels")).toContain('Id="rIdLink3"');
    expect(partsOf(`<w-paragraph>${t("no links")}</w-paragraph>`).has("word/_rels/footnotes.xml.rels")).toBe(false);
  });

  it("writes footnotes after the separators, their mark and a space after the first paragraph properties", () => {
    const parts = partsOf(`<w-paragraph>${Z}a<w-footnote><w-footnote-icon></w-footnote-icon>${t("one")}</w-footnote>${Z}</w-paragraph>`);
    expect(parts.get("word/footnotes.xml")).toContain(
      '<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>' +
        '<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>' +
        '<w:footnote w:id="1"><w:p><w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr><w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteRef/></w:r>' +
        '<w:r><w:t xml:space="preserve"> </w:t></w:r><w:r><w:t xml:space="preserve">one</w:t></w:r></w:p></w:footnote></w:footnotes>',
    );
    expect(parts.get("word/document.xml")).toContain(
      '<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="1"/></w:r>',
    );
  });

  it("numbers lists in order of first use, each restarting at its first level", () => {
    const xml = partsOf(
      `<w-item-list><w-item depth="2">${t("a")}</w-item><w-enumeration-item depth="2">${t("b")}</w-enumeration-item><w-item>${t("c")}</w-item></w-item-list>`,
    ).get("word/numbering.xml") ?? "";
    expect(xml.match(/<w:num .*<\/w:numbering>/)?.[0]).toBe(
      '<w:num w:numId="1"><w:abstractNumId w:val="0"/><w:lvlOverride w:ilvl="1"><w:startOverride w:val="1"/></w:lvlOverride></w:num>' +
        '<w:num w:numId="2"><w:abstractNumId w:val="1"/><w:lvlOverride w:ilvl="1"><w:startOverride w:val="1"/></w:lvlOverride></w:num></w:numbering>',
    );
    const levels = wordNumbering([]);
    expect(levels.match(/<w:lvlText w:val="[^"]*"\/>/g)?.slice(0, 4)).toEqual([
      '<w:lvlText w:val="•"/>', '<w:lvlText w:val="◦"/>', '<w:lvlText w:val="▪"/>', '<w:lvlText w:val="•"/>',
    ]);
    expect(levels).toContain('<w:lvl w:ilvl="1"><w:start w:val="1"/><w:numFmt w:val="decimal"/><w:lvlText w:val="%2."/><w:lvlJc w:val="left"/><w:pPr><w:ind w:left="1134" w:hanging="283"/></w:pPr></w:lvl>');
  });

  it("gives every other style used anywhere a plain style, and the fonts of the model to the defaults and titles", () => {
    const root = body(
      `<w-subtitle>${t("s")}</w-subtitle><w-paragraph>${Z}a<w-footnote><w-footnote-icon></w-footnote-icon>${t("n")}</w-footnote>${Z}</w-paragraph>`,
      { "title-font": "georgia", "text-font": "courier" },
    );
    const model: WordModel = buildWordModel(root);
    model.footnotes[0][0] = { kind: "paragraph", style: "OnlyInNote", runs: [] };
    model.blocks.push({
      kind: "table", widths: null, columns: 1, width: null, header: false, lines: false,
      rows: [[{ span: 1, rows: 1, merged: false, blocks: [{ kind: "paragraph", style: "Only&Cell", runs: [] }] }]],
    });
    const styles = wordParts(model, new Map()).get("word/styles.xml") ?? "";
    for (const id of ["Subtitle", "OnlyInNote", "Only&amp;Cell"]) {
      expect(styles).toContain(`<w:style w:type="paragraph" w:styleId="${id}"><w:name w:val="${id}"/><w:basedOn w:val="Normal"/><w:qFormat/><w:pPr></w:pPr><w:rPr></w:rPr></w:style>`);
    }
    expect(styles.match(/w:styleId="Normal"/g)).toHaveLength(1);
    expect(styles).toContain('<w:rPrDefault><w:rPr><w:rFonts w:ascii="Courier New" w:hAnsi="Courier New" w:cs="Courier New"/><w:sz w:val="22"/><w:lang w:val="en-US"/>');
    expect(styles).toContain(
      '<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/>' +
        '<w:pPr><w:keepNext/><w:spacing w:before="240" w:after="120"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:rFonts w:ascii="Georgia" w:hAnsi="Georgia" w:cs="Georgia"/><w:b/><w:sz w:val="28"/></w:rPr></w:style>',
    );
  });
});

describe("pictures of the Word copy", () => {
  const source = (type: string, width?: number, bytes: Uint8Array | null = new Uint8Array([1, 2, 3])): WordPictureSource => ({
    name: "p",
    type,
    ...(width !== undefined ? { width } : {}),
    bytes: async () => bytes ?? undefined,
  });
  const decoder = (width: number, height: number): PictureDecoder => async (_bytes, _type, toPng) => ({
    width,
    height,
    ...(toPng ? { png: new Uint8Array([9]) } : {}),
  });

  it.each<[string, WordPictureSource, PictureDecoder, Partial<PreparedPicture> | undefined]>([
    ["a wide PNG is shrunk to the text width", source("image/png"), decoder(2000, 1000), { path: "word/media/image3.png", width: 5759450, height: 2879725 }],
    ["a width in percent ignores the pixels", source("image/jpeg", 50), decoder(10, 10), { path: "word/media/image3.jpeg", width: 2879725, height: 2879725 }],
    ["an SVG becomes a PNG sized from its natural size", source("image/svg+xml"), decoder(120, 80), { path: "word/media/image3.png", bytes: new Uint8Array([9]), width: 1143000, height: 762000 }],
    ["missing bytes drop it", source("image/png", undefined, null), decoder(1, 1), undefined],
    ["a failing decoder drops it", source("image/gif"), async () => { throw new Error("bad"); }, undefined],
    ["no PNG from the canvas drops a WebP", source("image/webp"), async () => ({ width: 1, height: 1 }), undefined],
  ])("%s", async (_name, src, decode, expected) => {
    const prepared = await prepareWordPicture(src, 3, decode);
    if (expected === undefined) expect(prepared).toBeUndefined();
    else expect(prepared).toMatchObject(expected);
  });

  it("counts every picture for the media path, only the prepared ones for drawings; zips the parts in order", async () => {
    const root = body(
      `<w-figure><w-image src="media/a.png"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("A")}</w-caption></w-figure>` +
        `<w-figure><w-image src="media/b.png"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("B")}</w-caption></w-figure>` +
        `<w-figure><w-image src="media/c.gif"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("C")}</w-caption></w-figure>`,
    );
    const model = buildWordModel(root);
    const pictures = model.blocks.filter((b) => b.kind === "picture").map((b) => (b as { picture: WordPictureSource }).picture);
    pictures[0].bytes = async () => new Uint8Array([1]);
    pictures[1].bytes = async () => undefined;
    pictures[2].bytes = async () => new Uint8Array([2]);
    const entries = unzipSync(await writeWordPackage(model, decoder(100, 50)));
    expect(Object.keys(entries)).toEqual([
      "[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml", "word/numbering.xml", "word/footnotes.xml",
      "word/settings.xml", "word/_rels/document.xml.rels", "word/media/image1.png", "word/media/image3.gif",
    ]);
    const xml = strFromU8(entries["word/document.xml"]);
    expect(xml).toContain('<wp:extent cx="952500" cy="476250"/><wp:docPr id="1" name="Picture 1"/>');
    expect(xml).toContain('<pic:cNvPr id="2" name="image3.gif"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rIdImage2"/>');
    expect(xml.match(/<w:drawing>/g)).toHaveLength(2);
    expect(strFromU8(entries["word/_rels/document.xml.rels"])).toContain(
      '<Relationship Id="rIdImage2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image3.gif"/>',
    );
    const types = strFromU8(entries["[Content_Types].xml"]);
    expect(types).toContain('<Default Extension="png" ContentType="image/png"/><Default Extension="gif" ContentType="image/gif"/>');
    expect(types).toContain('<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>');
    for (const [name, bytes] of Object.entries(entries)) {
      if (name.endsWith(".xml") || name.endsWith(".rels")) expect(strFromU8(bytes).startsWith('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n')).toBe(true);
    }
    expect(strFromU8(entries["word/settings.xml"])).toContain('<w:updateFields w:val="true"/><w:footnotePr><w:footnote w:id="-1"/><w:footnote w:id="0"/></w:footnotePr>');
  });
});
