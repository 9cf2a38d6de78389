// Generated Word packages for the import benchmark: paragraphs and table rows
// as word processors write them (run properties, proofing marks, bookmarks,
// cell properties), optionally with merged, spanning and short rows.
import { createRequire } from "node:module";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "../../frontend/package.json"));
const { strToU8, zipSync } = require("fflate");

const NS =
  'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" ' +
  'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
const STYLES =
  `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:styles ${NS}>` +
  '<w:docDefaults><w:rPrDefault><w:rPr><w:sz w:val="22"/></w:rPr></w:rPrDefault></w:docDefaults>' +
  '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style>' +
  '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>' +
  '<w:style w:type="paragraph" w:styleId="TableText"><w:name w:val="Table Text"/><w:basedOn w:val="Normal"/></w:style>' +
  "</w:styles>";

const words = (i, n) => Array.from({ length: n }, (_, k) => ["alpha", "beta", "gamma", "delta", "epsilon"][(i + k) % 5]).join(" ");

/** A run as word processors write them: its own properties, proofing marks around some. */
const run = (text, bold) =>
  `<w:r w:rsidR="00A1B2C3"><w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri" w:cs="Calibri"/>${bold ? "<w:b/><w:bCs/>" : ""}` +
  `<w:sz w:val="20"/><w:szCs w:val="20"/><w:lang w:val="en-GB"/></w:rPr><w:t xml:space="preserve">${text}</w:t></w:r>`;

function cell(i, c, runs) {
  const inner = Array.from({ length: runs }, (_, k) => run(words(i + c + k, 3) + " ", k === 0)).join('<w:proofErr w:type="spellStart"/>');
  return (
    `<w:tc><w:tcPr><w:tcW w:w="1500" w:type="dxa"/><w:tcBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:tcBorders>` +
    `<w:shd w:val="clear" w:color="auto" w:fill="F2F2F2"/><w:vAlign w:val="center"/></w:tcPr>` +
    `<w:p w:rsidR="00A1B2C3" w:rsidRDefault="00A1B2C3"><w:pPr><w:pStyle w:val="TableText"/><w:spacing w:before="0" w:after="0"/><w:jc w:val="left"/></w:pPr>` +
    `<w:bookmarkStart w:id="${i * 10 + c}" w:name="_r${i}c${c}"/>${inner}<w:bookmarkEnd w:id="${i * 10 + c}"/></w:p></w:tc>`
  );
}

/**
 * Row i of a ragged table: its first cell merged down over three rows, every
 * fifth row one cell spanning two columns after it, every seventh row a cell short.
 */
function raggedCells(i, columns, runs) {
  const first = cell(i, 0, runs).replace("<w:tcPr>", i % 3 === 0 ? '<w:tcPr><w:vMerge w:val="restart"/>' : "<w:tcPr><w:vMerge/>");
  if (i % 5 === 0) return first + cell(i, 1, runs).replace("<w:tcPr>", '<w:tcPr><w:gridSpan w:val="2"/>');
  const count = i % 7 === 0 ? columns - 2 : columns - 1;
  return first + Array.from({ length: count }, (_, c) => cell(i, c + 1, runs)).join("");
}

/** A package of `rows` table rows of `columns` cells (ragged ones on request) and `paragraphs`
 * paragraphs before the table: its bytes and the length of its document part.
 */
export function packageOf(rows, paragraphs, columns, runs, ragged = false) {
  const body = [];
  for (let i = 0; i < paragraphs; i++) {
    body.push(i % 50 === 0 ? `<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr>${run(`Part ${i / 50 + 1}`, false)}</w:p>` : `<w:p>${run(words(i, 12) + ".", false)}${run(" " + words(i + 1, 6), true)}</w:p>`);
  }
  const grid = `<w:tblGrid>${'<w:gridCol w:w="1500"/>'.repeat(columns)}</w:tblGrid>`;
  const tr = (i) =>
    `<w:tr w:rsidR="00A1B2C3"><w:trPr>${i === 0 ? "<w:tblHeader/>" : ""}<w:cantSplit/></w:trPr>` +
    (ragged ? raggedCells(i, columns, runs) : Array.from({ length: columns }, (_, c) => cell(i, c, runs)).join("")) +
    "</w:tr>";
  const table = `<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="0" w:type="auto"/></w:tblPr>${grid}${Array.from({ length: rows }, (_, i) => tr(i)).join("")}</w:tbl>`;
  const document = `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document ${NS}><w:body>${body.join("")}${table}<w:p/><w:sectPr/></w:body></w:document>`;
  const files = {
    "[Content_Types].xml": strToU8(
      '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>' +
        '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>' +
        '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>',
    ),
    "_rels/.rels": strToU8(
      '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    ),
    "word/_rels/document.xml.rels": strToU8(
      '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
        '<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>',
    ),
    "word/document.xml": strToU8(document),
    "word/styles.xml": strToU8(STYLES),
  };
  return { bytes: zipSync(files), xml: document.length };
}

