import { afterEach, describe, expect, it, vi } from "vitest";
import { Documents, bundleName, pdfName, quorelDocumentName, wordDocumentName } from "../../src/files/documents";
import { manifestOf, readDocumentFile, writeDocumentFile } from "../../src/files/saved";
import { ShellFiles, acceptedExtensions, isOpenableLink, openNewDocumentWindow, type FileService } from "../../src/shell/files";
import { loadedTemplate } from "../../src/editor/registry";
import { doc } from "./commandHelpers";

type Call = [string, unknown, unknown];

/** A shell that answers dialogs from a queue and keeps written files. */
function fakeShell(answers: unknown[], disk = new Map<string, Uint8Array>()) {
  const calls: Call[] = [];
  window.__TARVEL_SHELL__ = {
    invoke: async (command, args, options) => {
      calls.push([command, args, options]);
      if (command === "plugin:dialog|open" || command === "plugin:dialog|save") return answers.shift() ?? null;
      if (command === "plugin:fs|read_file") {
        const bytes = disk.get((args as { path: string }).path);
        if (!bytes) throw new Error("forbidden path");
        return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
      }
      if (command === "plugin:fs|write_file") {
        const path = decodeURIComponent((options as { headers: { path: string } }).headers.path);
        if (path.includes("full")) throw new Error("disk full");
        disk.set(path, new Uint8Array(args as Uint8Array));
        return null;
      }
      throw new Error(`unexpected ${command}`);
    },
  };
  return { calls, disk };
}

afterEach(() => {
  delete window.__TARVEL_SHELL__;
});

describe("the shell's file service", () => {
  it("asks where to save once, with one filter for the extension, then writes to the same path", async () => {
    const { calls, disk } = fakeShell(["/home/u/report.tarvel"]);
    const files = new ShellFiles();
    const blob = new Blob([new Uint8Array([1, 2])]);
    expect(await files.save("report.tarvel", blob)).toEqual({ name: "report.tarvel", place: "/home/u/report.tarvel" });
    expect(calls[0]).toEqual([
      "plugin:dialog|save",
      { options: { defaultPath: "report.tarvel", filters: [{ name: "TARVEL", extensions: ["tarvel"] }] } },
      {},
    ]);
    expect(calls[1][2]).toEqual({ headers: { path: encodeURIComponent("/home/u/report.tarvel") } });
    await files.save("report.tarvel", blob, "/home/u/report.tarvel");
    expect(calls.map((c) => c[0])).toEqual(["plugin:dialog|save", "plugin:fs|write_file", "plugin:fs|write_file"]);
    expect(disk.get("/home/u/report.tarvel")).toEqual(new Uint8Array([1, 2]));
    await files.save("README", blob);
    expect((calls[3][1] as { options: { filters: unknown[] } }).options.filters).toEqual([]);
  });

  it("opens a picked file with its name, type and place; cancelling gives nothing", async () => {
    const disk = new Map([["C:\\pics\\a.PNG", new Uint8Array([5])]]);
    const { calls } = fakeShell(["C:\\pics\\a.PNG", null], disk);
    const files = new ShellFiles();
    const file = await files.open("image/png,image/jpeg");
    expect(calls[0][1]).toEqual({
      options: { multiple: false, directory: false, filters: [{ name: "Files", extensions: ["png", "jpg"] }] },
    });
    expect([file?.name, file?.type, files.placeOf(file as File)]).toEqual(["a.PNG", "image/png", "C:\\pics\\a.PNG"]);
    expect(new Uint8Array(await (file as File).arrayBuffer())).toEqual(new Uint8Array([5]));
    expect(await files.open(".tarvel")).toBeUndefined();
  });

  it("opens each new document in a window of its own label", async () => {
    const { calls } = fakeShell([]);
    openNewDocumentWindow();
    openNewDocumentWindow();
    const labels = calls.map(([command, args]) => {
      expect(command).toBe("plugin:webview|create_webview_window");
      const options = (args as { options: Record<string, unknown> }).options;
      expect(options).toMatchObject({ url: `${location.pathname}?choose&nosplash`, title: "Tarvel", width: 1280, height: 860 });
      return options.label as string;
    });
    expect(labels[0]).toMatch(/^document-[0-9a-f-]{36}$/);
    expect(labels[1]).not.toBe(labels[0]);
  });

  it("reads accept lists and link schemes", () => {
    expect(acceptedExtensions(".tarvel, .docx,.qrl")).toEqual(["tarvel", "docx", "qrl"]);
    expect(acceptedExtensions("image/jpeg,text/plain,.")).toEqual(["jpg"]);
    expect(["https://a.org", "MAILTO:x@y", "java\tscript:x", "javascript:x", "ftp://x"].map(isOpenableLink)).toEqual([
      true, true, false, false, false,
    ]);
  });
});

function documents(html: string, files: FileService, alerts: string[] = []) {
  const d = doc(html);
  const docs = new Documents(d.session, files, { alert: (text) => alerts.push(text), confirm: () => false, hooks: false });
  return { d, docs, alerts };
}

describe("document files", () => {
  it("derives the names of imports, PDF and bundle", () => {
    expect(["Report.DOCX", "x.qrl.docx", "a"].map(wordDocumentName)).toEqual(["Report.tarvel", "x.qrl.tarvel", "a.tarvel"]);
    expect(quorelDocumentName("Notes.QRL")).toBe("Notes.tarvel");
    expect(["notes.TARVEL", "notes.tarvel", "doc"].map(pdfName)).toEqual(["notes.TARVEL.pdf", "notes.pdf", "doc.pdf"]);
    expect(bundleName("notes.tarvel")).toBe("notes.zip");
  });

  it("counts typing then undoing back as unchanged, and refuses to discard changes without consent", () => {
    fakeShell([]);
    const { d, docs } = documents(`<w-paragraph>¦a‸¦</w-paragraph>`, new ShellFiles());
    expect(docs.changed).toBe(false);
    d.run("insertText", "b");
    d.run("insertText", "c");
    expect(docs.changed).toBe(true);
    expect(docs.mayDiscard()).toBe(false);
    d.run("undo");
    expect(docs.changed).toBe(false);
    expect(docs.mayDiscard()).toBe(true);
  });

  it("saves the whole document, and a failed save keeps the name, place and baseline", async () => {
    const { disk } = fakeShell(["/d/full.tarvel", "/d/report.tarvel"]);
    const { d, docs, alerts } = documents(`<w-paragraph>¦a‸¦</w-paragraph>`, new ShellFiles());
    d.run("insertText", "b");
    await docs.save();
    expect(alerts).toEqual(["The document could not be saved: disk full"]);
    expect([docs.name, docs.place, docs.changed]).toEqual(["document.tarvel", undefined, true]);
    await docs.save();
    expect([docs.name, docs.place, docs.changed]).toEqual(["report.tarvel", "/d/report.tarvel", false]);
    const read = readDocumentFile(disk.get("/d/report.tarvel") as Uint8Array, loadedTemplate());
    expect(read.html).toBe(d.root.outerHTML);
  });

  it("opens saved documents, keeps the current one when a file is corrupt, and counts imports as changed", async () => {
    const { disk } = fakeShell(["/d/a.tarvel"]);
    const first = documents(`<w-paragraph>¦saved‸¦</w-paragraph>`, new ShellFiles());
    await first.docs.save();
    const html = first.d.root.outerHTML;
    disk.set("/d/bad.tarvel", new Uint8Array([1, 2, 3]));
    fakeShell(["/d/bad.tarvel", "/d/a.tarvel"], disk);
    const files = new ShellFiles();
    const { d, docs, alerts } = documents(`<w-paragraph>¦other‸¦</w-paragraph>`, files);
    const before = d.root.outerHTML;
    await docs.open();
    expect(alerts).toEqual(["The file is not a Tarvel document."]);
    expect([d.root.outerHTML, docs.name, docs.saved]).toEqual([before, "document.tarvel", before]);
    await docs.open();
    expect([d.root.outerHTML, docs.name, docs.place, docs.changed, d.editor.canUndo]).toEqual([
      html, "a.tarvel", "/d/a.tarvel", false, false,
    ]);

    const word = new Documents(d.session, files, {
      hooks: false,
      alert: (text) => alerts.push(text),
      providers: { word: () => `<w-paragraph>\u200bfrom word\u200b</w-paragraph>` },
    });
    await word.openFile(new File([new Uint8Array([0])], "Report.DOCX"));
    expect([word.name, word.place, word.changed]).toEqual(["Report.tarvel", undefined, true]);
    expect(d.root.textContent).toContain("from word");
  });

  it("opens a damaged file with its text kept and says what it mended", async () => {
    const Z = "\u200b";
    const missing = `media/${"a".repeat(64)}.png`;
    const html =
      `<w-body look="nope" paper="b7" bogus="1"><div><w-cell>${Z}cell text${Z}</w-cell></div><w-paragraph>${Z}kept${Z}</w-paragraph>` +
      `<w-row><w-cell>${Z}row text${Z}</w-cell></w-row><w-item-list><span class="bold">bold words</span></w-item-list>` +
      `<w-figure><w-image src="${missing}"></w-image><w-caption-title>${Z}${Z}</w-caption-title><w-caption>${Z}${Z}</w-caption></w-figure></w-body>`;
    const bytes = writeDocumentFile(manifestOf(loadedTemplate()), html, new Map());
    const { d, docs, alerts } = documents(`<w-paragraph>¦a‸¦</w-paragraph>`, { placeOf: () => undefined } as unknown as FileService);
    await docs.openFile(new File([bytes as BlobPart], "damaged.tarvel"));
    const texts = Array.from(d.root.querySelectorAll("w-paragraph, w-item"), (el) => el.textContent?.replaceAll(Z, ""));
    expect(texts).toEqual(["cell text", "kept", "row text", "bold words"]);
    expect([...d.root.attributes].map((a) => a.name)).toEqual([]);
    expect(alerts).toHaveLength(1);
    expect(alerts[0].split("\n")).toEqual([
      "The document was damaged; it opened with these changes:",
      '- The look "nope" is not one of this template\'s; the document takes the first look.',
      '- The setting "paper" cannot be "b7"; it takes its default.',
      '- The unknown setting "bogus" was left out.',
      "- A cell stood where it cannot be; its text is kept as a paragraph.",
      "- A row stood where it cannot be; its text is kept.",
      "- A formatted text stood where it cannot be; its text is kept.",
      `- The document uses ${missing}, which is missing from the file.`,
    ]);
    // A sound file opens without a word.
    d.root.querySelector("w-figure")?.remove();
    await docs.openFile(new File([writeDocumentFile(manifestOf(loadedTemplate()), d.root.outerHTML, new Map()) as BlobPart], "sound.tarvel"));
    expect(alerts).toHaveLength(1);
    expect(d.root.textContent?.replaceAll(Z, "")).toBe("cell textkeptrow textbold words");
  });

  it("saves on Ctrl+S to the document's place and on Ctrl+Shift+S elsewhere", () => {
    const d = doc(`<w-paragraph>¦a‸¦</w-paragraph>`);
    const docs = new Documents(d.session, {} as FileService, { alert: () => undefined });
    const save = vi.spyOn(docs, "save").mockResolvedValue(undefined);
    const press = (shiftKey: boolean): boolean => {
      const event = new KeyboardEvent("keydown", { key: shiftKey ? "S" : "s", ctrlKey: true, shiftKey, cancelable: true });
      window.dispatchEvent(event);
      return event.defaultPrevented;
    };
    expect(press(false)).toBe(true);
    expect(press(true)).toBe(true);
    expect(save.mock.calls).toEqual([[], [true]]);
  });

  it("replaces sample names by content names", async () => {
    const d = doc(`<w-paragraph>¦a‸¦</w-paragraph>`);
    const svg = new TextEncoder().encode("<svg/>");
    const docs = new Documents(d.session, {} as FileService, { hooks: false, providers: { sample: async () => svg } });
    const html = await docs.storeSamples(`<w-image src="media/chart.svg"></w-image>`);
    expect(html).toMatch(/^<w-image src="media\/[0-9a-f]{64}\.svg"><\/w-image>$/);
  });
});
