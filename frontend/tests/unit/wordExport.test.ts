import "fake-indexeddb/auto";
import { strFromU8, unzipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { Session } from "../../src/editor/commands";
import { Editor } from "../../src/editor/transaction";
import { startDocuments } from "../../src/files/page";
import type { FileService } from "../../src/shell/files";
import { body } from "./helpers";

/** Exports the page's new document; the bundle's entries and its README lines. */
async function exportNew(wordCopy?: (root: Element) => Promise<Uint8Array>): Promise<{ names: string[]; readme: string[]; docx?: Uint8Array }> {
  sessionStorage.clear();
  let saved: Blob | undefined;
  const files = {
    save: async (name: string, blob: Blob) => {
      saved = blob;
      return { name, place: undefined };
    },
  } as unknown as FileService;
  const compile = async (): Promise<Uint8Array> => new TextEncoder().encode("%PDF-1.7");
  const { documents } = await startDocuments(new Session(new Editor(body(""))), {
    search: "",
    files,
    hooks: false,
    alert: (text) => {
      throw new Error(text);
    },
    providers: { compile, fetch: async () => new Response(null, { status: 404 }), ...(wordCopy ? { wordCopy } : {}) },
  });
  await documents.exportAll();
  if (!saved) throw new Error("nothing saved");
  const entries = unzipSync(new Uint8Array(await saved.arrayBuffer()));
  return { names: Object.keys(entries), readme: strFromU8(entries["README.md"]).split("\n"), docx: entries["document.docx"] };
}

describe("the page's Word copy in the export bundle", () => {
  it("holds document.docx and says it is a moderate copy", async () => {
    const { names, readme, docx } = await exportNew();
    expect(names).toEqual(["quorel/document.qrl", "document.pdf", "document.docx", "document.html", "README.md"]);
    expect(readme).toContain(
      "- `document.docx`: the document in Word, a moderate copy: formulas as text, heading numbers as text, margin notes as footnotes; the tables of contents and of figures are fields that Word fills when they are updated.",
    );
    const parts = unzipSync(docx ?? new Uint8Array());
    expect(strFromU8(parts["word/document.xml"])).toContain("1 How Tarvel works");
  });

  it("says why when the writer fails, and the bundle is still made", async () => {
    const { names, readme } = await exportNew(async () => {
      throw new Error("no room for the pictures");
    });
    expect(names).not.toContain("document.docx");
    expect(readme).toContain("- The Word document could not be made: no room for the pictures");
  });
});
