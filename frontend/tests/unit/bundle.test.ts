import { strFromU8, unzipSync } from "fflate";
import { afterEach, describe, expect, it } from "vitest";
import type { FileService } from "../../src/shell/files";
import { Documents } from "../../src/files/documents";
import { exportBundle, fontFileName, fontsToInstall } from "../../src/files/bundle";
import type { OutputSection } from "../../src/editor/template";
import { looks } from "../../src/templates/document/looks";
import { mediaStore } from "../../src/output/media";
import { CompileError } from "../../src/output/quorel";
import { doc } from "./commandHelpers";
import { body, t } from "./helpers";

const png = new Uint8Array([137, 80, 78, 71, 42]);
const pdfBytes = new TextEncoder().encode("%PDF-1.7");
const compiled = async (): Promise<Uint8Array> => pdfBytes;
const unreachable = async (): Promise<Uint8Array> => {
  throw new CompileError("The compiler cannot be reached.");
};
const FIGURE = (src: string): string =>
  `<w-figure><w-image src="${src}"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("c")}</w-caption></w-figure>`;

const WORD_LINE =
  "- `notes.docx`: the document in Word, a moderate copy: formulas as text, heading numbers as text, margin notes as footnotes; the tables of contents and of figures are fields that Word fills when they are updated.";

describe("the export bundle", () => {
  const micro = looks[2].output as OutputSection & { fonts?: readonly string[] };
  const shipped = micro.fonts;
  afterEach(() => {
    micro.fonts = shipped;
  });

  it("holds source, media once, PDF, Word copy, HTML and README, in that order", async () => {
    const src = mediaStore.add(png, "image/png");
    const root = body(`<w-paragraph>${t("Hello")}</w-paragraph>${FIGURE(src)}${FIGURE(src)}`);
    const bytes = await exportBundle(root, "notes", mediaStore, { compile: compiled, word: async () => new Uint8Array([80, 75]) });
    const entries = unzipSync(bytes);
    expect(Object.keys(entries)).toEqual(["quorel/notes.qrl", `quorel/${src}`, "notes.pdf", "notes.docx", "notes.html", "README.md"]);
    expect(strFromU8(entries["quorel/notes.qrl"])).toContain("Hello");
    expect(strFromU8(entries["notes.html"])).toBe(root.outerHTML);
    expect(strFromU8(entries["README.md"])).toBe(
      [
        "# notes",
        "",
        "Exported from Tarvel, with the document template.",
        "",
        "- `quorel/`: the document in Quorel. To make the PDF, in that folder: `quorel compile notes.qrl` (Quorel 0.14 or later). The packages it imports are downloaded by Quorel the first time.",
        "- `notes.pdf`: the PDF.",
        WORD_LINE,
        "- `notes.html`: the DOM of the document, as Tarvel saves it.",
        "",
        "",
      ].join("\n"),
    );
  });

  it("says what failed, carries the credit and the fonts that could be fetched", async () => {
    micro.fonts = ["assets/fonts/Source%20Sans%20Regular.otf?v=2", "assets/fonts/missing.otf", "data:text/plain;base64,TElDRU5TRQ=="];
    const root = body(`<w-paragraph>${t("x")}</w-paragraph>`, { look: "micro", "text-font": "georgia" });
    const fetched: string[] = [];
    const bytes = await exportBundle(root, "notes", mediaStore, {
      compile: unreachable,
      fetch: async (address) => {
        fetched.push(address);
        return new Response(address.includes("missing") ? null : "font", { status: address.includes("missing") ? 404 : 200 });
      },
    });
    const entries = unzipSync(bytes);
    expect(Object.keys(entries)).toEqual([
      "quorel/notes.qrl", "quorel/fonts/Source Sans Regular.otf", "quorel/fonts/license-3.txt", "notes.html", "README.md",
    ]);
    expect(fetched).toHaveLength(3);
    const readme = strFromU8(entries["README.md"]).split("\n");
    expect(readme.slice(3, 9)).toEqual([
      "",
      "This is adapted from the template of the manual of microtype in LaTeX.",
      "We thank its author, the authors of microtype, and its LPPL 1.3c License, which allows us to use it.",
      "If you find any problem with the template or have suggestions, write to us.",
      "",
      "- `quorel/`: the document in Quorel. To make the PDF, in that folder: `quorel compile --font-path fonts notes.qrl` (Quorel 0.14 or later). The packages it imports are downloaded by Quorel the first time. The fonts of the template are in `fonts/`, with their licenses. It uses these fonts, which must be installed: Georgia.",
    ]);
    expect(readme.slice(9, 11)).toEqual([
      "- The PDF could not be made: The compiler cannot be reached.",
      "- The Word document could not be made: this build has no Word writer",
    ]);
  });

  it("reports a failed save of the bundle", async () => {
    const d = doc("<w-paragraph>¦a‸¦</w-paragraph>");
    const files = { save: async () => Promise.reject(new Error("disk full")) } as unknown as FileService;
    const alerts: string[] = [];
    const docs = new Documents(d.session, files, { hooks: false, alert: (text) => alerts.push(text), providers: { compile: compiled } });
    await docs.exportAll();
    expect(alerts).toEqual(["The document could not be exported: disk full"]);
  });

  it.each([
    ["assets/fonts/XCharter-Roman.otf", "XCharter-Roman.otf"],
    ["https://x.org/a/Source%20Serif.ttf?x=1#y", "Source Serif.ttf"],
    ["assets/fonts/%2E%2E%2Fevil.otf", ".._evil.otf"],
    ["data:text/plain,MIT", "license-1.txt"],
  ])("names the font file of %s", (address, name) => {
    expect(fontFileName(address, 0)).toBe(name);
  });

  it("lists the fonts the document uses, in the order of the font list", () => {
    const root = body(`<w-paragraph>${Z}<span class="font-courier">c</span>${Z}</w-paragraph>`, { "title-font": "verdana" });
    expect(fontsToInstall(root)).toEqual(["Verdana", "Courier New"]);
    expect(fontsToInstall(body(`<w-paragraph>${t("x")}</w-paragraph>`))).toEqual([]);
  });

  it("is saved through the dialog under the document's base name", async () => {
    const d = doc("<w-paragraph>¦a‸¦</w-paragraph>");
    const saved: { name: string; place?: string; type: string }[] = [];
    const files = {
      save: async (name: string, blob: Blob, place?: string) => {
        saved.push({ name, place, type: blob.type });
        return { name, place: undefined };
      },
    } as unknown as FileService;
    const alerts: string[] = [];
    const docs = new Documents(d.session, files, { hooks: false, alert: (text) => alerts.push(text), providers: { compile: compiled } });
    docs.name = "notes.TARVEL";
    docs.place = "/d/notes.TARVEL";
    await docs.exportAll();
    expect(alerts).toEqual([]);
    expect(saved).toEqual([{ name: "notes.TARVEL.zip", place: undefined, type: "application/zip" }]);
  });
});

const Z = "\u200b";
