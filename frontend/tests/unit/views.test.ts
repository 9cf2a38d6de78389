import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { activeTemplate } from "../../src/editor/registry";
import type { OutputSection } from "../../src/editor/template";
import { mediaStore } from "../../src/output/media";
import { draggedWidth, widthPercent } from "../../src/templates/document/Image";
import { noCitationsText } from "../../src/templates/document/Bibliography";
import { onDocumentChange } from "../../src/view/documentChanges";
import { body, t, Z } from "./helpers";

const settle = async (): Promise<void> => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};
const shadowText = (el: Element | null): string => el?.shadowRoot?.textContent ?? "";

describe("help texts and chips", () => {
  it("shows the help text only while the element is empty", async () => {
    const root = body(`<w-figure><w-image src="x.png"></w-image><w-caption-title>${Z}${Z}</w-caption-title><w-caption>${t("c")}</w-caption></w-figure>`);
    const title = root.querySelector("w-caption-title") as Element;
    const help = () => title.shadowRoot?.querySelector("span") as HTMLElement;
    expect(help().textContent).toBe("Title");
    expect(help().hidden).toBe(false);
    expect((root.querySelector("w-caption")?.shadowRoot?.querySelector("span") as HTMLElement).hidden).toBe(true);
    title.firstChild?.replaceWith(t("Cat"));
    await settle();
    expect(help().hidden).toBe(true);
  });

  it("draws references with their text and follows the numbering", async () => {
    const root = body(
      `<w-section>${t("A")}</w-section><w-section w-id="s">${t("B")}</w-section>` +
        `<w-paragraph>${Z}<w-ref to="s"></w-ref><w-ref to="none"></w-ref><w-cite key="knuth"></w-cite><w-cite></w-cite>${Z}</w-paragraph>`,
    );
    await settle();
    const [ref, dangling] = Array.from(root.querySelectorAll("w-ref"));
    const [cite, blank] = Array.from(root.querySelectorAll("w-cite"));
    expect([shadowText(ref), shadowText(dangling), shadowText(cite), shadowText(blank)].map((s) => s.replace(/:host.*\}/s, ""))).toEqual([
      "Section 2",
      "?",
      "knuth",
      "?",
    ]);
    root.firstElementChild?.remove();
    await settle();
    expect(ref.shadowRoot?.querySelector(".label")?.textContent).toBe("Section 1");
    // Typing keeps the numbers counted last, and a title reference follows its target's text.
    const label = (el: Element) => el.shadowRoot?.querySelector(".label")?.textContent;
    const titled = document.createElement("w-ref");
    titled.setAttribute("to", "s");
    titled.setAttribute("form", "title");
    root.querySelector("w-paragraph")!.append(titled);
    await settle();
    expect(label(titled)).toBe("B");
    (root.querySelector("w-section[w-id=s]")!.firstChild as Text).insertData(2, "C");
    await settle();
    expect([label(ref), label(titled)]).toEqual(["Section 1", "BC"]);
    root.prepend(Object.assign(document.createElement("w-section"), { textContent: t("Z") }));
    await settle();
    expect(label(ref)).toBe("Section 2");
  });

  it("draws the bibliography without citations", async () => {
    const root = body('<w-bibliography src="a.bib"></w-bibliography>');
    await settle();
    expect(root.firstElementChild?.shadowRoot?.querySelector("h2")?.textContent).toBe("Bibliography");
    expect(root.firstElementChild?.shadowRoot?.querySelector("p")?.textContent).toBe("No citations yet: the file has 0 entries.");
    expect(noCitationsText(1)).toBe("No citations yet: the file has 1 entry.");
  });

  it("runs change callbacks once per task and forgets elements that left", async () => {
    const root = body(`<w-paragraph>${t("a")}</w-paragraph><w-paragraph>${t("b")}</w-paragraph>`);
    const [a, b] = Array.from(root.children);
    const calls: string[] = [];
    onDocumentChange(root, a, () => calls.push("a"));
    onDocumentChange(root, b, () => calls.push("b"));
    a.setAttribute("align", "center");
    a.append("x");
    b.remove();
    await settle();
    expect(calls).toEqual(["a"]);
  });
});

describe("image view", () => {
  it("resizes by the pointer, twice as fast when centred, within 5 to 100 percent", () => {
    const drag = { startWidth: 200, startX: 100, direction: 1 as const, centred: false, scale: 1 };
    expect(draggedWidth(drag, 150)).toBe(250);
    expect(draggedWidth({ ...drag, direction: -1 }, 150)).toBe(150);
    expect(draggedWidth({ ...drag, centred: true }, 150)).toBe(300);
    expect(draggedWidth({ ...drag, scale: 2 }, 150)).toBe(225);
    expect([widthPercent(250, 500), widthPercent(333, 1000), widthPercent(1, 500), widthPercent(900, 500)]).toEqual([50, 33, 5, 100]);
  });

  it("draws the stored picture with its width, and nothing for unknown media", () => {
    mediaStore.put("media/a.png", new Uint8Array([137, 80, 78, 71]));
    const root = body('<w-figure><w-image src="media/a.png" width="40"></w-image></w-figure><w-figure><w-image src="media/b.png"></w-image></w-figure>');
    const [known, unknown] = Array.from(root.querySelectorAll("w-image"));
    const frame = known.shadowRoot?.querySelector(".frame") as HTMLElement;
    expect(frame.classList.contains("sized")).toBe(true);
    expect(frame.style.getPropertyValue("--width")).toBe("40");
    expect(frame.querySelectorAll(".handle")).toHaveLength(2);
    expect(unknown.shadowRoot?.childNodes).toHaveLength(0);
  });
});

describe("drawing icons", () => {
  const output = (): OutputSection => activeTemplate().output as OutputSection;
  // Every look has the server's compiler; these tests put a fake one in its place.
  const removeCompiler = (): void => {
    delete (output() as { compiler?: unknown }).compiler;
  };
  beforeEach(removeCompiler);
  afterEach(removeCompiler);

  it("shows the mark unless the parent is collapsed with content, and the error when there is no compiler", async () => {
    const root = body(
      `<w-paragraph>${Z}<w-math collapsed=""><w-math-icon></w-math-icon>${t(" ")}</w-math>` +
        `<w-math><w-math-icon></w-math-icon>${t("x")}</w-math><w-math collapsed=""><w-math-icon></w-math-icon>${t("y")}</w-math>${Z}</w-paragraph>`,
    );
    await settle();
    const [empty, open, shut] = Array.from(root.querySelectorAll("w-math-icon"));
    for (const icon of [empty, open]) expect(icon.shadowRoot?.querySelector("svg")).not.toBeNull();
    expect(shut.shadowRoot?.querySelector("span")?.title).toBe("The template has no compiler to draw formulas.");
  });

  it("draws the formula and drops a drawing that arrives after the formula changed", async () => {
    const pending: { source: string; resolve: (svg: string) => void }[] = [];
    output().compiler = {
      compile: async () => new Uint8Array(),
      svg: (source) => new Promise<string>((resolve) => pending.push({ source, resolve })),
    };
    const root = body(`<w-math-block collapsed=""><w-math-icon></w-math-icon>${t("a")}</w-math-block>`);
    await settle();
    const icon = root.querySelector("w-math-icon") as Element;
    expect(pending).toHaveLength(1);
    expect(pending[0].source).toMatch(/^#set page\(width: auto, height: auto, margin: \(x: 0pt, y: 6pt\), fill: none\)\n#set text\(size: 12pt, fill: rgb\("#[0-9a-f]{6}"\)\)\n\$ a \$\n$/);
    (root.firstElementChild?.lastChild as Text).data = t("b");
    await settle();
    expect(pending).toHaveLength(2);
    pending[1].resolve("<svg>b</svg>");
    await settle();
    pending[0].resolve("<svg>a</svg>");
    await settle();
    const img = icon.shadowRoot?.querySelector("img") as HTMLImageElement;
    expect(decodeURIComponent(img.src)).toContain("<svg>b</svg>");
  });
});
