// The Word copy read back: by the page's own Word reader, and by mammoth.
import { unzipSync } from "fflate";
import mammoth from "mammoth";
import { describe, expect, it } from "vitest";
import { newDocument } from "../../src/templates/document/document";
import { readWordDocument } from "../../src/import/word";
import { loadHtml } from "../../src/files/saved";
import { mediaStore } from "../../src/output/media";
import { buildWordModel } from "../../src/word/model";
import { writeWordPackage } from "../../src/word/writer";
import { doc } from "./commandHelpers";
import { catalogueDocument, pngDecoder, solidPng } from "./wordFixtures";

/** A document loaded as the editor holds it: repaired. */
function loaded(html: string): Element {
  const d = doc("");
  loadHtml(d.editor, html);
  return d.root;
}

const docx = (root: Element): Promise<Uint8Array> => writeWordPackage(buildWordModel(root), pngDecoder);

const gcd = (a: number, b: number): number => (b === 0 ? a : gcd(b, a % b));

/** Elements with sorted attributes and merged text; column widths as their smallest ratio. */
function shape(node: Node): string {
  if (node.nodeType === 3) return (node as Text).data.replaceAll("\u200b", "¦");
  if (node.nodeType !== 1) return "";
  const el = node as Element;
  const attributes = Array.from(el.attributes)
    .map((a) => {
      if (a.name !== "widths") return `${a.name}="${a.value}"`;
      const values = a.value.split(" ").map(Number);
      const d = values.reduce(gcd);
      return `widths="${values.map((v) => v / d).join(" ")}"`;
    })
    .sort();
  return `<${el.localName}${attributes.map((a) => " " + a).join("")}>${Array.from(el.childNodes).map(shape).join("")}</${el.localName}>`;
}

/** What the Word copy does not carry, by design: ids, margin notes, attributions, picture widths, references, empty lines. */
function asWordCarriesIt(root: Element): Element {
  const copy = root.cloneNode(true) as Element;
  for (const el of Array.from(copy.querySelectorAll("[w-id]"))) el.removeAttribute("w-id");
  for (const el of Array.from(copy.querySelectorAll("w-image"))) el.removeAttribute("width");
  for (const el of Array.from(copy.querySelectorAll("w-empty-line"))) el.remove();
  for (const el of Array.from(copy.querySelectorAll("w-ref"))) el.replaceWith("Section 1");
  for (const el of Array.from(copy.querySelectorAll("w-attribution"))) {
    el.replaceWith(copy.ownerDocument.createElement("w-line-break"), "\u2014 " + (el.textContent ?? "").replaceAll("\u200b", ""));
  }
  for (const el of Array.from(copy.querySelectorAll("w-marginnote"))) {
    const note = copy.ownerDocument.createElement("w-footnote");
    note.append(copy.ownerDocument.createElement("w-footnote-icon"), ...Array.from(el.childNodes));
    el.replaceWith(note);
  }
  copy.normalize();
  return copy;
}

describe("the Word copy read back", () => {
  it("gives the catalogue's elements, styles, depths, fields, header flag and lines back through the Word reader", async () => {
    const picture = mediaStore.add(solidPng(40, 20), "image/png");
    const original = loaded(catalogueDocument(picture));
    const entries = unzipSync(await docx(original));
    const back = loaded(readWordDocument(entries));
    back.normalize();
    expect(shape(back)).toBe(shape(asWordCarriesIt(original)));
    expect(shape(back)).toContain('<w-cell colspan="2" line-above="" line-below="">¦Values¦</w-cell>');
  });

  it("reads in mammoth: the new document's headings, list and note; the catalogue's links", async () => {
    const convert = async (root: Element) => mammoth.convertToHtml({ buffer: Buffer.from(await docx(root)) });
    const fresh = await convert(loaded(newDocument));
    expect(fresh.messages.filter((m) => m.type === "error")).toEqual([]);
    const page = new DOMParser().parseFromString(`<body>${fresh.value}</body>`, "text/html");
    expect(Array.from(page.querySelectorAll("h1")).map((h) => h.textContent)).toEqual(["1 How Tarvel works", "2 When it is written"]);
    expect(page.querySelectorAll("ul")).toHaveLength(1);
    expect(page.querySelectorAll("ul > li")).toHaveLength(4);
    expect(page.querySelector("ol li[id^=footnote]")?.textContent).toContain("Like this one: a click on its mark opens and closes it.");

    const picture = mediaStore.add(solidPng(40, 20), "image/png");
    const catalogue = await convert(loaded(catalogueDocument(picture)));
    expect(catalogue.messages.filter((m) => m.type === "error")).toEqual([]);
    const links = new DOMParser().parseFromString(`<body>${catalogue.value}</body>`, "text/html");
    expect(Array.from(links.querySelectorAll("a[href^=https]")).map((a) => [a.getAttribute("href"), a.textContent])).toEqual([
      ["https://example.org/tarvel", "a link"],
      ["https://example.org/code", "code"],
      ["https://example.org/note", "a link"],
    ]);
    expect(links.querySelector("img")?.getAttribute("src")).toMatch(/^data:image\/png;base64,/);
  });
});
