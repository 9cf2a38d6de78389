// The Word writer: the XML parts of a WordprocessingML package made from the
// Word model, and the package itself. XML is written as text; every value
// taken from the document goes through escapeXml.
import { strToU8, zipSync, type Zippable } from "fflate";
import type { RunProperties, WordPictureSource } from "../editor/element";
import { buildWordModel, type ListKind, type WordBlock, type WordCell, type WordModel, type WordParagraph, type WordRun, type WordTable } from "./model";
import { prepareWordPicture, type PictureDecoder, type PreparedPicture } from "./pictures";

const DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';

const NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const NS_WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
const NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main";
const NS_PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture";
const NS_TYPES = "http://schemas.openxmlformats.org/package/2006/content-types";
const NS_RELS = "http://schemas.openxmlformats.org/package/2006/relationships";
const REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
const MAIN_TYPE = "application/vnd.openxmlformats-officedocument.wordprocessingml";

const DOCUMENT_NAMESPACES = `xmlns:w="${NS_W}" xmlns:r="${NS_R}" xmlns:wp="${NS_WP}" xmlns:a="${NS_A}" xmlns:pic="${NS_PIC}"`;

/** Page geometry in twips: A4 portrait with 2.5 cm margins. */
export const PAGE = { width: 11906, height: 16838, margin: 1418, header: 709, footer: 709 };
export const TEXT_WIDTH_TWIPS = PAGE.width - 2 * PAGE.margin;

const FORBIDDEN = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/g;
const ESCAPES: Readonly<Record<string, string>> = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;" };

/** Text for XML content and attribute values: forbidden characters removed, `& < > "` escaped. */
export function escapeXml(text: string): string {
  return text.replace(FORBIDDEN, "").replace(/[&<>"]/g, (c) => ESCAPES[c]);
}

interface Relationship {
  id: string;
  type: string;
  target: string;
  external?: boolean;
}

/** A list number met while writing: its Word number and the level of its first paragraph. */
interface ListUse {
  numId: number;
  kind: ListKind;
  level: number;
}

/** The style ids that styles.xml defines with properties of their own. */
const OWN_STYLES = new Set([
  "Normal", "Title", "Heading1", "Heading2", "Heading3", "Heading4", "Caption", "CaptionTitle", "Picture",
  "Code", "QuorelCode", "Math", "Term", "Description", "Quote", "ListParagraph", "FootnoteText",
]);

const CODE_FONT = "Courier New";

const fontsXml = (family: string, cs = true): string =>
  `<w:rFonts w:ascii="${escapeXml(family)}" w:hAnsi="${escapeXml(family)}"${cs ? ` w:cs="${escapeXml(family)}"` : ""}/>`;

function runPropertiesXml(props: RunProperties): string {
  let out = "";
  if (props.code) out += '<w:rStyle w:val="InlineCode"/>';
  else if (props.link !== undefined) out += '<w:rStyle w:val="Hyperlink"/>';
  if (props.font !== undefined) out += fontsXml(props.font);
  if (props.bold) out += "<w:b/>";
  if (props.italic) out += "<w:i/>";
  if (props.smallCaps) out += "<w:smallCaps/>";
  if (props.strike) out += "<w:strike/>";
  if (props.color !== undefined && /^#[0-9a-fA-F]{6}$/.test(props.color)) {
    out += `<w:color w:val="${props.color.slice(1).toUpperCase()}"/>`;
  }
  if (props.size !== undefined && Number.isFinite(props.size) && props.size > 0) {
    out += `<w:sz w:val="${Math.max(1, Math.round(22 * props.size))}"/>`;
  }
  if (props.highlight) out += '<w:highlight w:val="yellow"/>';
  if (props.underline) out += '<w:u w:val="single"/>';
  if (props.script === "sub") out += '<w:vertAlign w:val="subscript"/>';
  else if (props.script === "super") out += '<w:vertAlign w:val="superscript"/>';
  return out === "" ? "" : `<w:rPr>${out}</w:rPr>`;
}

const textRunXml = (text: string, props: RunProperties): string =>
  `<w:r>${runPropertiesXml(props)}<w:t xml:space="preserve">${escapeXml(text)}</w:t></w:r>`;

/** One part being written: document or footnotes, each with its relationships. */
class PartWriter {
  readonly relationships: Relationship[] = [];
  readonly links: Relationship[] = [];

  constructor(private readonly w: PackageWriter) {}

  blocks(blocks: readonly WordBlock[]): { xml: string; last: WordBlock["kind"] | undefined } {
    let xml = "";
    let last: WordBlock["kind"] | undefined;
    for (const block of blocks) {
      const written = this.block(block);
      if (written === "") continue;
      xml += written;
      last = block.kind;
    }
    return { xml, last };
  }

  block(block: WordBlock): string {
    switch (block.kind) {
      case "paragraph":
        return this.#paragraph(block);
      case "pageBreak":
        return '<w:p><w:r><w:br w:type="page"/></w:r></w:p>';
      case "rule":
        return '<w:p><w:pPr><w:pBdr><w:bottom w:val="single" w:sz="6" w:space="1" w:color="auto"/></w:pBdr></w:pPr></w:p>';
      case "field":
        return (
          '<w:p><w:r><w:fldChar w:fldCharType="begin" w:dirty="true"/></w:r>' +
          `<w:r><w:instrText xml:space="preserve"> ${escapeXml(block.code)} </w:instrText></w:r>` +
          '<w:r><w:fldChar w:fldCharType="separate"/></w:r>' +
          "<w:r><w:t>Update the field (F9) to see it.</w:t></w:r>" +
          '<w:r><w:fldChar w:fldCharType="end"/></w:r></w:p>'
        );
      case "picture":
        return this.#picture(block.picture);
      case "table":
        return this.#table(block);
    }
  }

  #paragraph(p: WordParagraph): string {
    let pPr = `<w:pStyle w:val="${escapeXml(p.style)}"/>`;
    if (p.list) {
      const numId = this.w.listNumber(p.list.list, p.list.kind, p.list.level);
      pPr += `<w:numPr><w:ilvl w:val="${p.list.level - 1}"/><w:numId w:val="${numId}"/></w:numPr>`;
    }
    if (p.align) pPr += `<w:jc w:val="${p.align}"/>`;
    return `<w:p><w:pPr>${pPr}</w:pPr>${this.#runs(p.runs)}</w:p>`;
  }

  #runs(runs: readonly WordRun[]): string {
    let out = "";
    let i = 0;
    while (i < runs.length) {
      const run = runs[i];
      if (run.kind === "break") {
        out += "<w:r><w:br/></w:r>";
        i++;
      } else if (run.kind === "footnote") {
        out += `<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteReference w:id="${run.id}"/></w:r>`;
        i++;
      } else if (run.kind === "field") {
        out +=
          '<w:r><w:fldChar w:fldCharType="begin"/></w:r>' +
          `<w:r><w:instrText xml:space="preserve"> ${escapeXml(run.code)} </w:instrText></w:r>` +
          '<w:r><w:fldChar w:fldCharType="separate"/></w:r>' +
          textRunXml(run.text, run.props) +
          '<w:r><w:fldChar w:fldCharType="end"/></w:r>';
        i++;
      } else if (typeof run.props.link === "string") {
        // One hyperlink for the stretch of text runs pointing to the same place.
        const link = run.props.link;
        let inner = "";
        while (i < runs.length) {
          const next = runs[i];
          if (next.kind !== "text" || next.props.link !== link) break;
          inner += textRunXml(next.text, next.props);
          i++;
        }
        const id = this.w.linkId();
        this.links.push({ id, type: REL + "hyperlink", target: link, external: true });
        out += `<w:hyperlink r:id="${id}" w:history="1">${inner}</w:hyperlink>`;
      } else {
        out += textRunXml(run.text, run.props);
        i++;
      }
    }
    return out;
  }

  #picture(source: WordPictureSource): string {
    const prepared = this.w.pictures.get(source);
    if (!prepared) return "";
    const d = this.w.drawingId();
    const id = `rIdImage${d}`;
    this.relationships.push({ id, type: REL + "image", target: prepared.path.replace(/^word\//, "") });
    const file = prepared.path.slice(prepared.path.lastIndexOf("/") + 1);
    const extent = `cx="${prepared.width}" cy="${prepared.height}"`;
    return (
      '<w:p><w:pPr><w:pStyle w:val="Picture"/></w:pPr><w:r><w:drawing>' +
      '<wp:inline distT="0" distB="0" distL="0" distR="0">' +
      `<wp:extent ${extent}/><wp:docPr id="${d}" name="Picture ${d}"/>` +
      `<a:graphic><a:graphicData uri="${NS_PIC}"><pic:pic>` +
      `<pic:nvPicPr><pic:cNvPr id="${d}" name="${escapeXml(file)}"/><pic:cNvPicPr/></pic:nvPicPr>` +
      `<pic:blipFill><a:blip r:embed="${id}"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>` +
      `<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext ${extent}/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>` +
      "</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>"
    );
  }

  #table(table: WordTable): string {
    const total = Math.round((TEXT_WIDTH_TWIPS * (table.width ?? 100)) / 100);
    const weights = Array.from({ length: table.columns }, (_, i) => table.widths?.[i] ?? 1);
    const sum = weights.reduce((a, b) => a + b, 0) || 1;
    const columns = weights.map((weight) => Math.round((total * weight) / sum));
    let tblPr = table.lines ? "" : '<w:tblStyle w:val="TableGrid"/>';
    if (table.widths !== null || table.width !== null) {
      tblPr += `<w:tblW w:w="${(table.width ?? 100) * 50}" w:type="pct"/><w:tblLayout w:type="fixed"/>`;
    } else tblPr += '<w:tblW w:w="0" w:type="auto"/>';
    let out = `<w:tbl><w:tblPr>${tblPr}</w:tblPr><w:tblGrid>${columns.map((c) => `<w:gridCol w:w="${c}"/>`).join("")}</w:tblGrid>`;
    table.rows.forEach((row, r) => {
      out += "<w:tr>";
      if (r === 0 && table.header) out += "<w:trPr><w:tblHeader/></w:trPr>";
      let column = 0;
      for (const cell of row) {
        out += this.#cell(cell, columns.slice(column, column + cell.span).reduce((a, b) => a + b, 0));
        column += cell.span;
      }
      out += "</w:tr>";
    });
    return out + "</w:tbl>";
  }

  #cell(cell: WordCell, width: number): string {
    let tcPr = `<w:tcW w:w="${width}" w:type="dxa"/>`;
    if (cell.span > 1) tcPr += `<w:gridSpan w:val="${cell.span}"/>`;
    if (cell.merged) tcPr += "<w:vMerge/>";
    else if (cell.rows > 1) tcPr += '<w:vMerge w:val="restart"/>';
    if (cell.above || cell.below) {
      const side = (name: string, line: "outer" | "inner"): string =>
        `<w:${name} w:val="single" w:sz="${line === "outer" ? 7 : 4}" w:space="0" w:color="000000"/>`;
      tcPr += `<w:tcBorders>${cell.above ? side("top", cell.above) : ""}${cell.below ? side("bottom", cell.below) : ""}</w:tcBorders>`;
    }
    const { xml, last } = this.blocks(cell.blocks);
    // A cell ends with a paragraph.
    const content = xml === "" || last === "table" ? xml + "<w:p/>" : xml;
    return `<w:tc><w:tcPr>${tcPr}</w:tcPr>${content}</w:tc>`;
  }
}

class PackageWriter {
  readonly lists = new Map<number, ListUse>();
  #drawings = 0;
  #links = 0;

  constructor(readonly pictures: ReadonlyMap<WordPictureSource, PreparedPicture>) {}

  drawingId(): number {
    return ++this.#drawings;
  }

  linkId(): string {
    return `rIdLink${++this.#links}`;
  }

  listNumber(list: number, kind: ListKind, level: number): number {
    let use = this.lists.get(list);
    if (!use) {
      use = { numId: this.lists.size + 1, kind, level };
      this.lists.set(list, use);
    }
    return use.numId;
  }
}

const relationshipsXml = (relationships: readonly Relationship[]): string =>
  DECLARATION +
  `<Relationships xmlns="${NS_RELS}">` +
  relationships
    .map(
      (rel) =>
        `<Relationship Id="${rel.id}" Type="${rel.type}" Target="${escapeXml(rel.target)}"${rel.external ? ' TargetMode="External"' : ""}/>`,
    )
    .join("") +
  "</Relationships>";

function footnoteXml(id: number, blocks: string): string {
  const mark = '<w:r><w:rPr><w:rStyle w:val="FootnoteReference"/></w:rPr><w:footnoteRef/></w:r><w:r><w:t xml:space="preserve"> </w:t></w:r>';
  const at = blocks.indexOf("</w:pPr>");
  const body =
    at >= 0
      ? blocks.slice(0, at + 8) + mark + blocks.slice(at + 8)
      : `<w:p><w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr>${mark}</w:p>${blocks}`;
  return `<w:footnote w:id="${id}">${body}</w:footnote>`;
}

/** The paragraph style ids of every paragraph: body, cells at any depth, footnotes. */
function usedStyles(model: WordModel): string[] {
  const used = new Set<string>();
  const walk = (blocks: readonly WordBlock[]): void => {
    for (const block of blocks) {
      if (block.kind === "paragraph") used.add(block.style);
      else if (block.kind === "table") for (const row of block.rows) for (const cell of row) walk(cell.blocks);
    }
  };
  walk(model.blocks);
  for (const note of model.footnotes) walk(note);
  return [...used];
}

interface StyleSpec {
  id: string;
  name: string;
  next?: string;
  pPr?: string;
  rPr?: string;
}

function paragraphStyleXml(style: StyleSpec): string {
  return (
    `<w:style w:type="paragraph" w:styleId="${escapeXml(style.id)}"><w:name w:val="${escapeXml(style.name)}"/>` +
    '<w:basedOn w:val="Normal"/>' +
    (style.next ? `<w:next w:val="${style.next}"/>` : "") +
    `<w:qFormat/><w:pPr>${style.pPr ?? ""}</w:pPr><w:rPr>${style.rPr ?? ""}</w:rPr></w:style>`
  );
}

/** The text of word/styles.xml. */
export function wordStyles(model: WordModel): string {
  const title = model.fonts.title !== undefined ? fontsXml(model.fonts.title) : "";
  const centred = '<w:jc w:val="center"/>';
  const codeFonts = fontsXml(CODE_FONT);
  const styles: StyleSpec[] = [
    { id: "Title", name: "Title", next: "Normal", pPr: `<w:spacing w:after="360"/>${centred}`, rPr: `${title}<w:b/><w:sz w:val="48"/>` },
    ...[1, 2, 3, 4].map((level) => ({
      id: `Heading${level}`,
      name: `heading ${level}`,
      next: "Normal",
      pPr: `<w:keepNext/><w:spacing w:before="${360 - 60 * level}" w:after="120"/><w:outlineLvl w:val="${level - 1}"/>`,
      rPr: `${title}<w:b/><w:sz w:val="${[32, 28, 24, 22][level - 1]}"/>`,
    })),
    { id: "Caption", name: "caption", pPr: `<w:spacing w:after="240"/>${centred}`, rPr: '<w:i/><w:sz w:val="18"/>' },
    { id: "CaptionTitle", name: "Caption Title", pPr: `<w:spacing w:after="0"/>${centred}`, rPr: '<w:b/><w:sz w:val="18"/>' },
    { id: "Picture", name: "Picture", pPr: `<w:keepNext/>${centred}` },
    {
      id: "Code",
      name: "Code",
      pPr: '<w:shd w:val="clear" w:color="auto" w:fill="F1F1EF"/><w:spacing w:after="120" w:line="240" w:lineRule="auto"/>',
      rPr: `${codeFonts}<w:sz w:val="19"/>`,
    },
    {
      id: "QuorelCode",
      name: "Quorel Code",
      pPr: '<w:shd w:val="clear" w:color="auto" w:fill="F4EFFA"/><w:spacing w:after="120" w:line="240" w:lineRule="auto"/>',
      rPr: `${codeFonts}<w:color w:val="5A3A8A"/><w:sz w:val="19"/>`,
    },
    { id: "Math", name: "Math", pPr: centred, rPr: `${fontsXml("Cambria Math", false)}<w:i/>` },
    { id: "Term", name: "Term", pPr: '<w:keepNext/><w:spacing w:after="0"/>', rPr: "<w:b/>" },
    { id: "Description", name: "Description", pPr: '<w:ind w:left="567"/>' },
    { id: "Quote", name: "Quote", pPr: '<w:ind w:left="567" w:right="567"/>', rPr: "<w:i/>" },
    { id: "ListParagraph", name: "List Paragraph", pPr: '<w:spacing w:after="60"/><w:contextualSpacing/>' },
    { id: "FootnoteText", name: "footnote text", pPr: '<w:spacing w:after="0" w:line="240" w:lineRule="auto"/>', rPr: '<w:sz w:val="18"/>' },
  ];
  const border = (side: string): string => `<w:${side} w:val="single" w:sz="4" w:space="0" w:color="A9A9A5"/>`;
  const text = model.fonts.text !== undefined ? fontsXml(model.fonts.text) : "";
  return (
    DECLARATION +
    `<w:styles xmlns:w="${NS_W}">` +
    `<w:docDefaults><w:rPrDefault><w:rPr>${text}<w:sz w:val="22"/><w:lang w:val="en-US"/></w:rPr></w:rPrDefault>` +
    '<w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="276" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>' +
    '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>' +
    styles.map(paragraphStyleXml).join("") +
    '<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/><w:rPr><w:color w:val="0563C1"/><w:u w:val="single"/></w:rPr></w:style>' +
    `<w:style w:type="character" w:styleId="InlineCode"><w:name w:val="Inline Code"/><w:rPr>${codeFonts}<w:shd w:val="clear" w:color="auto" w:fill="F1F1EF"/></w:rPr></w:style>` +
    '<w:style w:type="character" w:styleId="FootnoteReference"><w:name w:val="footnote reference"/><w:rPr><w:vertAlign w:val="superscript"/></w:rPr></w:style>' +
    '<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:pPr><w:spacing w:after="0"/></w:pPr><w:tblPr><w:tblBorders>' +
    ["top", "left", "bottom", "right", "insideH", "insideV"].map(border).join("") +
    '</w:tblBorders><w:tblCellMar><w:left w:w="100" w:type="dxa"/><w:right w:w="100" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>' +
    usedStyles(model)
      .filter((id) => !OWN_STYLES.has(id))
      .map((id) => paragraphStyleXml({ id, name: id }))
      .join("") +
    "</w:styles>"
  );
}

const BULLETS = ["\u2022", "\u25e6", "\u25aa"];

/** The text of word/numbering.xml for the lists met while writing, in order of first use. */
export function wordNumbering(lists: Iterable<{ kind: ListKind; level: number }>): string {
  const abstract = (id: number, kind: ListKind): string => {
    let out = `<w:abstractNum w:abstractNumId="${id}"><w:multiLevelType w:val="hybridMultilevel"/>`;
    for (let k = 0; k < 9; k++) {
      const format = kind === "bullet" ? "bullet" : "decimal";
      const text = kind === "bullet" ? BULLETS[k % 3] : `%${k + 1}.`;
      out +=
        `<w:lvl w:ilvl="${k}"><w:start w:val="1"/><w:numFmt w:val="${format}"/><w:lvlText w:val="${text}"/>` +
        `<w:lvlJc w:val="left"/><w:pPr><w:ind w:left="${567 * (k + 1)}" w:hanging="283"/></w:pPr></w:lvl>`;
    }
    return out + "</w:abstractNum>";
  };
  let nums = "";
  let n = 0;
  for (const list of lists) {
    n++;
    nums +=
      `<w:num w:numId="${n}"><w:abstractNumId w:val="${list.kind === "bullet" ? 0 : 1}"/>` +
      `<w:lvlOverride w:ilvl="${list.level - 1}"><w:startOverride w:val="1"/></w:lvlOverride></w:num>`;
  }
  return DECLARATION + `<w:numbering xmlns:w="${NS_W}">${abstract(0, "bullet")}${abstract(1, "number")}${nums}</w:numbering>`;
}

const PICTURE_TYPES: Readonly<Record<string, string>> = { png: "image/png", jpeg: "image/jpeg", jpg: "image/jpeg", gif: "image/gif" };

/** The XML parts of the package, by part name, in the package's order. */
export function wordParts(model: WordModel, pictures: ReadonlyMap<WordPictureSource, PreparedPicture>): Map<string, string> {
  const w = new PackageWriter(pictures);
  const body = new PartWriter(w);
  const { xml, last } = body.blocks(model.blocks);
  const ending = last === undefined || last === "table" ? "<w:p/>" : "";
  const sectPr =
    `<w:sectPr><w:pgSz w:w="${PAGE.width}" w:h="${PAGE.height}"/>` +
    `<w:pgMar w:top="${PAGE.margin}" w:right="${PAGE.margin}" w:bottom="${PAGE.margin}" w:left="${PAGE.margin}" ` +
    `w:header="${PAGE.header}" w:footer="${PAGE.footer}" w:gutter="0"/></w:sectPr>`;
  const document = DECLARATION + `<w:document ${DOCUMENT_NAMESPACES}><w:body>${xml}${ending}${sectPr}</w:body></w:document>`;

  const notes = new PartWriter(w);
  let footnotes = DECLARATION + `<w:footnotes ${DOCUMENT_NAMESPACES}>`;
  footnotes += '<w:footnote w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>';
  footnotes += '<w:footnote w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>';
  model.footnotes.forEach((note, i) => {
    footnotes += footnoteXml(i + 1, notes.blocks(note).xml);
  });
  footnotes += "</w:footnotes>";

  const extensions = new Set<string>();
  for (const prepared of pictures.values()) extensions.add(prepared.path.slice(prepared.path.lastIndexOf(".") + 1));
  const part = (name: string, type: string): string => `<Override PartName="/word/${name}.xml" ContentType="${MAIN_TYPE}.${type}+xml"/>`;
  const contentTypes =
    DECLARATION +
    `<Types xmlns="${NS_TYPES}">` +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    [...extensions]
      .filter((ext) => Object.hasOwn(PICTURE_TYPES, ext))
      .map((ext) => `<Default Extension="${ext}" ContentType="${PICTURE_TYPES[ext]}"/>`)
      .join("") +
    part("document", "document.main") +
    part("styles", "styles") +
    part("numbering", "numbering") +
    part("footnotes", "footnotes") +
    part("settings", "settings") +
    "</Types>";

  const parts = new Map<string, string>();
  parts.set("[Content_Types].xml", contentTypes);
  parts.set("_rels/.rels", relationshipsXml([{ id: "rId1", type: REL + "officeDocument", target: "word/document.xml" }]));
  parts.set("word/document.xml", document);
  parts.set("word/styles.xml", wordStyles(model));
  parts.set("word/numbering.xml", wordNumbering(w.lists.values()));
  parts.set("word/footnotes.xml", footnotes);
  parts.set(
    "word/settings.xml",
    DECLARATION +
      `<w:settings xmlns:w="${NS_W}"><w:updateFields w:val="true"/>` +
      '<w:footnotePr><w:footnote w:id="-1"/><w:footnote w:id="0"/></w:footnotePr></w:settings>',
  );
  parts.set(
    "word/_rels/document.xml.rels",
    relationshipsXml([
      { id: "rIdStyles", type: REL + "styles", target: "styles.xml" },
      { id: "rIdNumbering", type: REL + "numbering", target: "numbering.xml" },
      { id: "rIdFootnotes", type: REL + "footnotes", target: "footnotes.xml" },
      { id: "rIdSettings", type: REL + "settings", target: "settings.xml" },
      ...body.relationships,
      ...body.links,
    ]),
  );
  const noteRelationships = [...notes.relationships, ...notes.links];
  if (noteRelationships.length > 0) parts.set("word/_rels/footnotes.xml.rels", relationshipsXml(noteRelationships));
  return parts;
}

/** Every picture source of the model in document order: body first, then footnotes. */
export function pictureSources(model: WordModel): WordPictureSource[] {
  const out: WordPictureSource[] = [];
  const walk = (blocks: readonly WordBlock[]): void => {
    for (const block of blocks) {
      if (block.kind === "picture") out.push(block.picture);
      else if (block.kind === "table") for (const row of block.rows) for (const cell of row) walk(cell.blocks);
    }
  };
  walk(model.blocks);
  for (const note of model.footnotes) walk(note);
  return out;
}

/** The bytes of the .docx file of the model. */
export async function writeWordPackage(model: WordModel, decoder?: PictureDecoder): Promise<Uint8Array> {
  const pictures = new Map<WordPictureSource, PreparedPicture>();
  let n = 0;
  for (const source of pictureSources(model)) {
    n++;
    // One at a time, in document order: each awaits its decoding.
    const prepared = await prepareWordPicture(source, n, decoder);
    if (prepared) pictures.set(source, prepared);
  }
  const entries: Zippable = {};
  for (const [name, xml] of wordParts(model, pictures)) entries[name] = strToU8(xml);
  for (const prepared of pictures.values()) entries[prepared.path] = prepared.bytes;
  return zipSync(entries);
}

/** The Word copy of the document under the root: what the export bundle adds as its .docx file. */
export const wordCopy = (root: Element): Promise<Uint8Array> => writeWordPackage(buildWordModel(root));
