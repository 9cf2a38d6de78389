import { describe, expect, it } from "vitest";
import { bibliographyEntries, bibliographyLines, citationText, citedEntries, entryCount } from "../../src/bib/citations";
import { bibliographyLines as shownLines, citationText as shownCitation } from "../../src/editor/bibliography";
import { mediaStore } from "../../src/output/media";
import { body, t, Z } from "./helpers";

const BIB = `@article{b, author={Zed, A.}, title={Beta}, year=2010}
@article{a, author={Young, B. and Xu, C.}, title={Alpha}, year=2020}
@misc{c, title={Gamma}}`;
mediaStore.put("media/works.BIB", new TextEncoder().encode(BIB));

const cite = (key: string) => `<w-cite key="${key}"></w-cite>`;
const doc = (attributes: Record<string, string> = {}) =>
  body(
    `<w-paragraph>${Z}${cite("a")}${cite("missing")}${cite("b")}${cite("a")}${Z}</w-paragraph>` +
      `<w-bibliography src="media/works.BIB"></w-bibliography>`,
    attributes,
  );

describe("the document's bibliography", () => {
  it("reads the file of the first element naming one and lists cited entries in citation order", () => {
    const root = doc();
    expect(bibliographyEntries(root).map((e) => e.key)).toEqual(["b", "a", "c"]);
    expect(citedEntries(root).map((e) => e.key)).toEqual(["a", "b"]);
    expect(entryCount(root.querySelector("w-bibliography") as Element)).toBe(3);
  });

  it("numbers citations in numeric styles and writes numbered lines", () => {
    const root = doc();
    const [a, missing, b, again] = Array.from(root.querySelectorAll("w-cite"));
    expect([a, missing, b, again].map((c) => citationText(c, true))).toEqual(["[1]", "", "[2]", "[1]"]);
    expect(bibliographyLines(root.querySelector("w-bibliography") as Element)).toEqual([
      "[1] Young, Xu. Alpha. 2020.",
      "[2] Zed. Beta. 2010.",
    ]);
  });

  it("cites by author and year and sorts the lines in other styles", () => {
    const root = doc({ "citation-style": "apa" });
    const bibliography = root.querySelector("w-bibliography") as Element;
    expect(citationText(root.querySelector("w-cite") as Element, false)).toBe("(Young and Xu 2020)");
    expect(bibliographyLines(bibliography)).toEqual(["Young, Xu. Alpha. 2020.", "Zed. Beta. 2010."]);
    // The catalogue's source is this reader once the template is loaded.
    expect(shownLines(bibliography)).toEqual(["Young, Xu. Alpha. 2020.", "Zed. Beta. 2010."]);
    expect(shownCitation(root.querySelector("w-cite") as Element, true)).toBe("[1]");
  });

  it("labels citation chips as the page cites: by number in numeric styles, else the short citation; the key without an entry", () => {
    const label = (el: Element) => el.shadowRoot?.querySelector(".label")?.textContent;
    const [a, missing, b] = Array.from(doc().querySelectorAll("w-cite"));
    expect([label(a), label(missing), label(b)]).toEqual(["[1]", "missing", "[2]"]);
    const [byName, missingByName] = Array.from(doc({ "citation-style": "apa" }).querySelectorAll("w-cite"));
    expect([label(byName), label(missingByName)]).toEqual(["Young and Xu 2020", "missing"]);
  });

  it("has no entries without a readable file, and reads the file once it arrives", () => {
    const root = body(`<w-bibliography src="media/later.bib"></w-bibliography><w-paragraph>${t("x")}</w-paragraph>`);
    expect(bibliographyEntries(root)).toEqual([]);
    mediaStore.put("media/later.bib", new TextEncoder().encode("@misc{x, title={X}}"));
    expect(bibliographyEntries(root).map((e) => e.key)).toEqual(["x"]);
    expect(bibliographyEntries(body(`<w-paragraph>${t("x")}</w-paragraph>`))).toEqual([]);
  });
});
