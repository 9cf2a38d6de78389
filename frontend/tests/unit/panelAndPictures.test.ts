import { afterEach, describe, expect, it, vi } from "vitest";
import { classFor } from "../../src/editor/registry";
import { DIAGRAM_SNIPPETS, MATH_SNIPPETS, snippetTitle } from "../../src/editor/snippets";
import { openCloseCommand } from "../../src/editor/openClose";
import { mediaStore } from "../../src/output/media";
import { setPdfLibrary, type PdfLibrary } from "../../src/output/pdfPicture";
import { doc } from "./commandHelpers";
import { body, t, useDocumentTemplate } from "./helpers";

describe("snippet lists", () => {
  it("are offered by the formula elements and the diagram code", () => {
    useDocumentTemplate();
    expect(classFor("w-math")?.snippets).toBe(MATH_SNIPPETS);
    expect(classFor("w-math-block")?.snippets).toBe(MATH_SNIPPETS);
    expect(classFor("w-diagram-source")?.snippets).toBe(DIAGRAM_SNIPPETS);
    expect(classFor("w-paragraph")?.snippets).toBeNull();
  });

  it("hold the math groups in tab order, symbols inserted with a space", () => {
    expect(MATH_SNIPPETS.layout).toBe("tabs");
    expect(MATH_SNIPPETS.groups.map((g) => g.name)).toEqual([
      "Structures", "Brackets", "Greek", "Relations", "Operators", "Arrows", "Sets", "Logic", "Other",
    ]);
    const find = (group: string, label: string) =>
      MATH_SNIPPETS.groups.find((g) => g.name === group)?.items.find((i) => i.label === label);
    expect(find("Greek", "epsilon.alt")).toEqual({ label: "epsilon.alt", text: "epsilon.alt ", glyph: "ϵ" });
    expect(find("Arrows", "arrow.r.long.double")?.glyph).toBe("⟹");
    expect(find("Structures", "Text")?.text).toBe('"\u2038"');
    expect(find("Structures", "Cases")?.text).toBe('cases(\u2038 "if" x > 0, 0 "otherwise")');
    expect(MATH_SNIPPETS.groups[2].items).toHaveLength(41);
    // Every structure has exactly one caret mark.
    for (const i of [...MATH_SNIPPETS.groups[0].items, ...MATH_SNIPPETS.groups[1].items]) {
      expect(i.text.split("\u2038")).toHaveLength(2);
      expect(i.glyph).toBeTruthy();
    }
  });

  it("end every diagram text with a comma and a line feed", () => {
    expect(DIAGRAM_SNIPPETS.layout).toBe("row");
    const items = DIAGRAM_SNIPPETS.groups.flatMap((g) => g.items);
    expect(items.map((i) => i.label)).toEqual([
      "Node", "Node in color", "Round node", "Arrow", "Arrow between", "Arrow with a label", "Dashed arrow", "Double arrow",
      "Curved arrow", "Line",
    ]);
    for (const i of items) expect(i.text.endsWith(",\n")).toBe(true);
    expect(items[8].text).toBe('edge("-|>", bend: 30deg\u2038),\n');
  });

  it.each([
    [{ label: "alpha", text: "alpha " }, "alpha"],
    [{ label: "Fraction", text: "frac(\u2038, )" }, "Fraction: frac(, )"],
  ])("titles a button with its text, prefixed by a differing label", (snippet, title) => {
    expect(snippetTitle(snippet)).toBe(title);
  });

  it("inserts a diagram snippet with the caret at its mark", () => {
    const d = doc("<w-diagram><w-diagram-source>¦‸¦</w-diagram-source><w-caption-title>¦¦</w-caption-title><w-caption>¦¦</w-caption></w-diagram>");
    d.run("insertSnippet", DIAGRAM_SNIPPETS.groups[0].items[0].text);
    expect(d.shown()).toContain("node((‸0, 0), [Text]),\n");
  });
});

describe("opening and closing from the icon part", () => {
  it("answers collapse or expand for the icon, nothing elsewhere", () => {
    const root = body(
      `<w-paragraph>${t("a")}<w-footnote><w-footnote-icon></w-footnote-icon>${t("note")}</w-footnote><w-footnote collapsed=""><w-footnote-icon></w-footnote-icon>${t("shut")}</w-footnote></w-paragraph>`,
    );
    const [open, shut] = Array.from(root.querySelectorAll("w-footnote"));
    const icon = open.querySelector("w-footnote-icon") as Element;
    // A press lands on the mark inside the icon's shadow root.
    const inside = icon.shadowRoot?.firstChild ?? icon;
    expect(openCloseCommand(root, inside)).toEqual({ name: "collapse", arg: { path: [0, 0] } });
    expect(openCloseCommand(root, shut.firstElementChild)).toEqual({ name: "expand", arg: { path: [0, 1] } });
    expect(openCloseCommand(root, open)).toBeNull();
    expect(openCloseCommand(root, open.lastChild)).toBeNull();
    expect(openCloseCommand(root, root.querySelector("w-paragraph"))).toBeNull();
  });
});

describe("PDF pictures", () => {
  afterEach(() => {
    setPdfLibrary(undefined);
    vi.restoreAllMocks();
  });

  function fakeLibrary(fail: boolean): { library: PdfLibrary; destroyed: () => number; opened: () => number } {
    let destroyed = 0;
    let opened = 0;
    const library: PdfLibrary = {
      getDocument: () => {
        opened++;
        return {
          promise: Promise.resolve({
            getPage: async () => {
              if (fail) throw new Error("damaged");
              return {
                getViewport: ({ scale }: { scale: number }) => ({ width: 300 * scale, height: 150 * scale }),
                render: () => ({ promise: Promise.resolve() }),
              };
            },
            destroy: () => {
              destroyed++;
            },
          }),
        };
      },
    };
    return { library, destroyed: () => destroyed, opened: () => opened };
  }

  it("draws page 1 once, shares the pending drawing and keeps the PNG for Word", async () => {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue({} as CanvasRenderingContext2D);
    vi.spyOn(HTMLCanvasElement.prototype, "toBlob").mockImplementation(function (callback: BlobCallback) {
      callback(new Blob([new Uint8Array([137, 80, 78, 71])], { type: "image/png" }));
    });
    const fake = fakeLibrary(false);
    setPdfLibrary(async () => fake.library);
    const name = mediaStore.add(new TextEncoder().encode("%PDF-1.7 one"), "application/pdf");
    const first = mediaStore.picture(name);
    expect(first).toBeInstanceOf(Promise);
    expect(mediaStore.picture(name)).toBe(first);
    const picture = await first;
    // 300 points are 400 CSS pixels.
    expect(picture?.width).toBe("400px");
    expect(mediaStore.picture(name)).toEqual(picture);
    expect(await mediaStore.pictureBytes(name)).toEqual(new Uint8Array([137, 80, 78, 71]));
    expect(fake.opened()).toBe(1);
    expect(fake.destroyed()).toBe(1);
  });

  it("shows nothing for a PDF that cannot be drawn, and frees it", async () => {
    const fake = fakeLibrary(true);
    setPdfLibrary(async () => fake.library);
    const name = mediaStore.add(new TextEncoder().encode("%PDF-1.7 damaged"), "application/pdf");
    expect(await mediaStore.picture(name)).toBeUndefined();
    expect(mediaStore.picture(name)).toBeUndefined();
    expect(await mediaStore.pictureBytes(name)).toBeUndefined();
    expect(fake.destroyed()).toBe(1);
  });
});
