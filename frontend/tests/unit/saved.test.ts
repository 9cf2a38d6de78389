import { strToU8, unzipSync, zipSync } from "fflate";
import { describe, expect, it } from "vitest";
import { loadedTemplate } from "../../src/editor/registry";
import { Editor } from "../../src/editor/transaction";
import { mediaStore } from "../../src/output/media";
import {
  DocumentFormatError,
  isMediaName,
  loadHtml,
  manifestOf,
  parseSafeHtml,
  peekTemplate,
  readDocumentFile,
  writeDocumentFile,
} from "../../src/files/saved";
import { body, t, useDocumentTemplate } from "./helpers";

const HEX = "ab".repeat(32);

function archive(manifest: unknown, html: string | null = "<w-body></w-body>", extra: Record<string, Uint8Array> = {}): Uint8Array {
  const entries: Record<string, Uint8Array> = {};
  if (manifest !== null) entries["manifest.json"] = strToU8(typeof manifest === "string" ? manifest : JSON.stringify(manifest));
  if (html !== null) entries["document.html"] = strToU8(html);
  return zipSync({ ...entries, ...extra });
}

const failure = (bytes: Uint8Array): string => {
  useDocumentTemplate();
  try {
    readDocumentFile(bytes, loadedTemplate());
  } catch (error) {
    expect(error).toBeInstanceOf(DocumentFormatError);
    return (error as Error).message;
  }
  return "read";
};

describe("the saved archive", () => {
  it("writes manifest, document and media in order, and reads them back", () => {
    useDocumentTemplate();
    const manifest = manifestOf(loadedTemplate());
    const media = new Map([[`media/${HEX}.png`, new Uint8Array([1, 2, 3])], [`media/${"cd".repeat(32)}.svg`, strToU8("<svg/>")]]);
    const html = `<w-body look="modern"><w-paragraph>${t("é")}</w-paragraph></w-body>`;
    const bytes = writeDocumentFile(manifest, html, media);
    const entries = unzipSync(bytes);
    expect(Object.keys(entries)).toEqual(["manifest.json", "document.html", ...media.keys()]);
    const text = new TextDecoder().decode(entries["manifest.json"]);
    expect(text).toBe(JSON.stringify(manifest, null, 2) + "\n");
    expect(Object.keys(JSON.parse(text))).toEqual(["format", "formatVersion", "template", "templateVersion", "tarvelVersion"]);
    expect(manifest.tarvelVersion).toMatch(/^[0-9a-f]{7}$/);
    const read = readDocumentFile(bytes, loadedTemplate());
    expect(read.html).toBe(html);
    expect([...read.media]).toEqual([...media]);
    expect(peekTemplate(bytes)).toBe("document");
  });

  it("refuses what it cannot open, with the user's message", () => {
    const ok = { format: "tarvel", template: "document" };
    expect(failure(strToU8("not a zip"))).toBe("The file is not a Tarvel document.");
    expect(failure(archive(null))).toBe("The file is not a Tarvel document: it lacks the manifest or the document.");
    expect(failure(archive(ok, null))).toBe("The file is not a Tarvel document: it lacks the manifest or the document.");
    expect(failure(archive("{oops"))).toBe("The manifest of the document cannot be read.");
    expect(failure(archive({ ...ok, format: "other" }))).toBe("The file is not a Tarvel document.");
    expect(failure(archive({ ...ok, formatVersion: 2 }))).toBe(
      "The document uses version 2 of the Tarvel format; this version of Tarvel opens up to 1.",
    );
    expect(failure(archive({ ...ok, template: "ieee" }))).toBe(
      'The document uses the template "ieee", not the one this page has loaded ("document").',
    );
    expect(failure(archive({ ...ok, template: "modern", templateVersion: 3 }))).toBe(
      'The document uses version 3 of the template "modern"; the installed one is 1.',
    );
    expect(failure(archive(ok))).toBe("read");
    expect(peekTemplate(strToU8("junk"))).toBeUndefined();
    expect(peekTemplate(archive({ format: "x", template: "book" }))).toBeUndefined();
  });

  it("takes only well-formed media names from a file", () => {
    useDocumentTemplate();
    const good = `media/${HEX}.png`;
    const bytes = archive({ format: "tarvel", template: "document" }, "<w-body></w-body>", {
      [good]: new Uint8Array([1]),
      "media/../evil.png": new Uint8Array([2]),
      [`media/${HEX}.exe`]: new Uint8Array([3]),
      [`media/${HEX.toUpperCase()}.png`]: new Uint8Array([4]),
      "media/readme.txt": new Uint8Array([5]),
    });
    expect([...readDocumentFile(bytes, loadedTemplate()).media.keys()]).toEqual([good]);
    expect(isMediaName(good)).toBe(true);
    expect(() => writeDocumentFile(manifestOf(loadedTemplate()), "", new Map([["media/../x.png", new Uint8Array()]]))).toThrow();
  });

  it("migrates documents of former templates", () => {
    useDocumentTemplate();
    const metropole = archive(
      { format: "tarvel", template: "metropole", templateVersion: 1 },
      `<w-body><w-cover><w-cover-title>${t("T")}</w-cover-title><w-cover-subtitle>${t("S")}</w-cover-subtitle>` +
        `<w-cover-authors>${t("A")}</w-cover-authors><w-cover-date>${t("D")}</w-cover-date>` +
        `<w-cover-abstract><w-paragraph>${t("Abs")}</w-paragraph></w-cover-abstract><w-cover-logo></w-cover-logo></w-cover>` +
        `<w-paragraph>${t("P")}</w-paragraph></w-body>`,
    );
    const read = readDocumentFile(metropole, loadedTemplate());
    expect(read.html).toBe(
      `<w-body look="metropole"><w-title>${t("T")}</w-title><w-subtitle>${t("S")}</w-subtitle><w-author>${t("A")}</w-author>` +
        `<w-date>${t("D")}</w-date><w-paragraph>${t("Abs")}</w-paragraph><w-paragraph>${t("P")}</w-paragraph></w-body>`,
    );
    // An abstract of text, formats and all, becomes a paragraph of this template, which has no abstract.
    const formatted = archive(
      { format: "tarvel", template: "metropole" },
      `<w-body><w-cover><w-cover-abstract>${t('Abs <span class="bold">bold</span>')}</w-cover-abstract></w-cover></w-body>`,
    );
    expect(readDocumentFile(formatted, loadedTemplate()).html).toBe(
      `<w-body look="metropole"><w-paragraph>${t('Abs <span class="bold">bold</span>')}</w-paragraph></w-body>`,
    );
    const basic = archive({ format: "tarvel", template: "basic" }, `<w-paragraph>${t("x")}</w-paragraph>`);
    expect(readDocumentFile(basic, loadedTemplate()).html).toBe(`<w-body><w-paragraph>${t("x")}</w-paragraph></w-body>`);
  });
});

describe("parseSafeHtml", () => {
  it("removes dangerous elements and attributes", () => {
    const cleaned = parseSafeHtml(
      `<w-paragraph onclick="x()" style="color:red" data-x="1">a<script>bad()</script><img src="x.png">` +
        `<a href="javascript:bad()">1</a><a href=" JaVa\tScRiPt:bad()">2</a><a href="java\nscript:bad()">3</a>` +
        `<a href="https://example.org/">4</a><a href="data:text/html,x">5</a><span><svg><a href="x"></a></svg></span></w-paragraph>` +
        `<w-image src="data:image/png;base64,AAAA"></w-image><w-image src=" data:image/png;base64,AAAA"></w-image>`,
    );
    expect(cleaned.innerHTML).toBe(
      `<w-paragraph data-x="1">a<a>1</a><a>2</a><a>3</a><a href="https://example.org/">4</a><a>5</a><span></span></w-paragraph>` +
        `<w-image src="data:image/png;base64,AAAA"></w-image><w-image></w-image>`,
    );
  });
});

describe("loadHtml", () => {
  it("loads a w-body with its attributes, repairs it and forgets the history", () => {
    const root = body(`<w-paragraph>${t("old")}</w-paragraph>`, { look: "modern", lang: "de" });
    const editor = new Editor(root);
    loadHtml(editor, `<w-body look="micro"><w-paragraph>${t("new")}</w-paragraph><w-paragraph onclick="x">${t("two")}</w-paragraph></w-body>`);
    expect(root.getAttribute("look")).toBe("micro");
    expect(root.hasAttribute("lang")).toBe(false);
    expect(root.innerHTML).toBe(`<w-paragraph>${t("new")}</w-paragraph><w-paragraph>${t("two")}</w-paragraph>`);
    expect(editor.canUndo).toBe(false);
    expect(editor.selection?.anchor.node).toBe(root.firstElementChild?.firstChild);
    expect(editor.selection?.anchor.offset).toBe(1);
  });

  it("keeps the current look for bare blocks, and selects the first block's text in mode first", () => {
    const root = body(`<w-paragraph>${t("old")}</w-paragraph>`, { look: "modern", lang: "de" });
    const editor = new Editor(root);
    loadHtml(editor, `<w-title>${t("Title")}</w-title><w-paragraph>${t("p")}</w-paragraph>`, "first");
    expect(root.getAttribute("look")).toBe("modern");
    expect(root.hasAttribute("lang")).toBe(false);
    const title = root.firstElementChild?.firstChild;
    expect(editor.selection?.anchor).toEqual({ node: title, offset: 1 });
    expect(editor.selection?.focus).toEqual({ node: title, offset: 6 });
  });

  it("round-trips a document through its saved form", () => {
    const root = body("");
    const editor = new Editor(root);
    const name = mediaStore.add(new Uint8Array([9, 9]), "image/png");
    loadHtml(
      editor,
      `<w-body look="micro"><w-paragraph>${t("one ")}<span class="bold">two</span><span class="link" href="https://example.org/">${t("x")}</span></w-paragraph>` +
        `<w-figure><w-image src="${name}"></w-image></w-figure></w-body>`,
    );
    const before = root.outerHTML;
    expect(before).toContain("bold");
    expect(before).toContain("link");
    const bytes = writeDocumentFile(manifestOf(loadedTemplate()), before, mediaStore.usedBy(root));
    const read = readDocumentFile(bytes, loadedTemplate());
    expect([...read.media.keys()]).toEqual([name]);
    loadHtml(editor, `<w-body></w-body>`);
    loadHtml(editor, read.html);
    expect(root.outerHTML).toBe(before);
  });
});
