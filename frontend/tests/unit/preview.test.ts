// The preview pane over a stand-in compiler and PDF library: when it compiles,
// what it shows on success and failure, the caret's band and click-to-caret.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import "../../src/editor/formatsCommands";
import { runCommand, type CommandRecord } from "../../src/editor/commands";
import { firstStopIn, positionPath } from "../../src/editor/position";
import { ERROR_TITLE, PreviewPane, warningsTitle, type PreviewDocument, type PreviewLibrary } from "../../src/view/preview";
import type { SyncTextItem } from "../../src/view/previewSync";
import { doc, type Doc } from "./commandHelpers";

// A page is 600 × 800 pt; the first page's index boxes point at the tops given.
interface Answer {
  pages: number;
  tops: { page: number; top: number }[];
  text?: SyncTextItem[];
}

function fakePdf(answer: Answer): PreviewDocument {
  const boxes = answer.tops.map(({ page, top }) => ({ subtype: "Link", dest: [{ num: page }, { name: "XYZ" }, 0, top, null], rect: [5, 795, 6, 796] }));
  return {
    numPages: answer.pages,
    getPageIndex: async (ref) => (ref as { num: number }).num - 1,
    getPage: async (n) => ({
      view: [0, 0, 600, 800],
      getViewport: ({ scale }) => ({ width: 600 * scale, height: 800 * scale }),
      render: () => ({ promise: Promise.resolve() }),
      getAnnotations: async () => (n === 1 ? boxes : []),
      getTextContent: async () => ({ items: n === 1 ? (answer.text ?? []) : [] }),
    }),
  };
}

interface Fixture extends Doc {
  pane: PreviewPane;
  requests: string[];
  commands: CommandRecord[];
  answer: Answer | Error;
  /** Given, the compile answers with these warnings beside the PDF. */
  warnings?: string[];
  workers: number;
}

const HTML = `<w-paragraph>¦‸Alpha beta¦</w-paragraph><w-paragraph>¦Gamma delta¦</w-paragraph><w-paragraph>¦Epsilon¦</w-paragraph>`;
// One top per block and one for the end: blocks at 750, 700 and 650 pt from the bottom of page 1.
const GOOD: Answer = {
  pages: 2,
  tops: [
    { page: 1, top: 750 },
    { page: 1, top: 700 },
    { page: 1, top: 650 },
    { page: 2, top: 800 },
  ],
};

function paneOver(html = HTML): Fixture {
  const d = doc(html);
  const f = { ...d, requests: [] as string[], commands: [] as CommandRecord[], answer: GOOD as Answer | Error, workers: 0 } as Fixture;
  const library: PreviewLibrary = {
    makeWorker: () => ({ worker: ++f.workers }),
    getDocument: ({ data }) => {
      const answer = JSON.parse(new TextDecoder().decode(data)) as Answer;
      return { promise: Promise.resolve(fakePdf(answer)), destroy: () => undefined };
    },
  };
  f.pane = new PreviewPane(
    d.session,
    (command) => {
      f.commands.push(command);
      runCommand(d.session, command);
    },
    () => undefined,
    {
      library: async () => library,
      compile: async (source) => {
        f.requests.push(source);
        if (f.answer instanceof Error) throw f.answer;
        const pdf = new TextEncoder().encode(JSON.stringify(f.answer));
        return f.warnings ? { pdf, warnings: f.warnings } : pdf;
      },
    },
  );
  document.body.append(f.pane.element);
  return f;
}

const settle = () => vi.advanceTimersByTimeAsync(0);
const canvases = (f: Fixture) => Array.from(f.pane.pages.querySelectorAll("canvas"));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("when the preview compiles", () => {
  it("compiles at once when shown, then draws every page with the anchors read", async () => {
    const f = paneOver();
    f.pane.show();
    await settle();
    expect(f.requests).toHaveLength(1);
    expect(f.requests[0]).toContain("wb-end");
    expect(canvases(f).map((c) => [c.getAttribute("role"), c.getAttribute("aria-label")])).toEqual([
      ["img", "Page 1"],
      ["img", "Page 2"],
    ]);
    expect(f.pane.element.dataset.anchors).toBe("4");
    expect(f.pane.status.hidden).toBe(true);
    expect(f.pane.pages.lastElementChild).toBe(f.pane.mark);
  });

  it("compiles once, 400 ms after the last of ten keys, and not for caret moves", async () => {
    const f = paneOver();
    f.pane.show();
    await settle();
    f.run("move", "forward");
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.requests).toHaveLength(1);
    for (let i = 0; i < 10; i++) {
      f.run("insertText", "x");
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(f.requests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(299);
    expect(f.requests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(f.requests).toHaveLength(2);
    expect(f.workers).toBe(1);
  });

  it("compiles again when shown again with the text unchanged, and not while hidden", async () => {
    const f = paneOver();
    f.pane.show();
    await settle();
    f.pane.hide();
    f.run("insertText", "x");
    await vi.advanceTimersByTimeAsync(1000);
    expect(f.requests).toHaveLength(1);
    f.pane.show();
    await settle();
    expect(f.requests).toHaveLength(2);
  });

  it("draws at the device pixel ratio", async () => {
    vi.stubGlobal("devicePixelRatio", 2);
    Object.defineProperty(window, "devicePixelRatio", { value: 2, configurable: true });
    try {
      const f = paneOver();
      f.pane.show();
      await settle();
      const [canvas] = canvases(f);
      expect(canvas.style.width).toBe("100px");
      expect(canvas.width).toBe(200);
      expect(canvas.height).toBe(Math.floor((800 * 200) / 600));
    } finally {
      Object.defineProperty(window, "devicePixelRatio", { value: 1, configurable: true });
      vi.unstubAllGlobals();
    }
  });
});

describe("failures", () => {
  it("shows only the status after a first failing compile, and keeps the pages under a later one", async () => {
    const f = paneOver();
    f.answer = new Error("line 3: unknown name");
    f.pane.show();
    await settle();
    expect(canvases(f)).toHaveLength(0);
    expect(f.pane.status.hidden).toBe(false);
    expect(f.pane.status.dataset.kind).toBe("error");
    expect(f.pane.status.querySelector("strong")?.textContent).toBe(ERROR_TITLE);
    expect(f.pane.status.querySelector("pre")?.textContent).toBe("line 3: unknown name");
    f.answer = GOOD;
    f.run("insertText", "x");
    await vi.advanceTimersByTimeAsync(400);
    expect(f.pane.status.hidden).toBe(true);
    expect(canvases(f)).toHaveLength(2);
    f.answer = new Error("again");
    f.run("enter");
    await vi.advanceTimersByTimeAsync(400);
    expect(f.pane.status.hidden).toBe(false);
    expect(canvases(f)).toHaveLength(2);
    // Undo brings back the very source the pages show: the status goes, nothing is sent.
    const sent = f.requests.length;
    f.run("undo");
    await vi.advanceTimersByTimeAsync(400);
    expect(f.requests).toHaveLength(sent);
    expect(f.pane.status.hidden).toBe(true);
  });

  it("says Compiling… only while no pages are shown", async () => {
    const f = paneOver();
    f.pane.show();
    expect(f.pane.status.textContent).toBe("Compiling…");
    expect(f.pane.status.dataset.kind).toBe("busy");
    await settle();
    f.run("insertText", "x");
    await vi.advanceTimersByTimeAsync(400 - 1);
    f.pane.hide();
    f.pane.show();
    expect(f.pane.status.hidden).toBe(true);
  });

  it("ends an aborted compile silently", async () => {
    const f = paneOver();
    f.pane.show();
    f.pane.hide();
    await settle();
    expect(canvases(f)).toHaveLength(0);
    expect(f.pane.status.dataset.kind).toBe("busy");
  });

  it("shows the pages but no band and ignores clicks with one link too many", async () => {
    const f = paneOver();
    f.answer = { ...GOOD, tops: [...GOOD.tops, { page: 2, top: 10 }] };
    f.pane.show();
    await settle();
    expect(canvases(f)).toHaveLength(2);
    expect(f.pane.element.dataset.anchors).toBe("0");
    await vi.advanceTimersByTimeAsync(200);
    expect(f.pane.mark.hidden).toBe(true);
    await f.pane.onClick(clickOn(canvases(f)[0], 50, 70));
    expect(f.commands).toHaveLength(0);
  });
});

// A click at (x, y) points of a 600 × 800 pt page drawn 600 × 800 CSS pixels.
function clickOn(canvas: HTMLCanvasElement, x: number, y: number): MouseEvent {
  vi.spyOn(canvas, "getBoundingClientRect").mockReturnValue({ left: 0, top: 0, width: 600, height: 800, right: 600, bottom: 800, x: 0, y: 0, toJSON: () => ({}) } as DOMRect);
  const event = new MouseEvent("click", { clientX: x, clientY: y });
  Object.defineProperty(event, "target", { value: canvas });
  return event;
}

describe("the compiler's warnings", () => {
  it("are shown folded beside the pages, each at the block that wrote it, until a compile without any", async () => {
    const f = paneOver();
    f.pane.show();
    await settle();
    expect(f.pane.warnings.hidden).toBe(true);
    const source = f.requests[0].split("\n");
    const second = source.findIndex((line) => line === "#metadata(none) <wb-1>") + 2;
    f.warnings = [`warning: unknown font family: nowhere\n  at document.qrl:${second}:1`, "warning: layout did not converge within 5 attempts"];
    f.run("insertText", "x");
    await vi.advanceTimersByTimeAsync(400);
    expect(f.pane.warnings.hidden).toBe(false);
    expect(f.pane.warnings.open).toBe(false);
    expect(f.pane.warnings.querySelector("summary")?.textContent).toBe(warningsTitle(2));
    expect(warningsTitle(2)).toBe("2 warnings from the compiler");
    expect(Array.from(f.pane.warnings.querySelectorAll("pre"), (p) => p.textContent)).toEqual([
      "warning: unknown font family: nowhere\n  in paragraph 2 (“Gamma delta”)",
      "warning: layout did not converge within 5 attempts",
    ]);
    // A failure keeps the warnings of the pages still shown; a clean compile removes them.
    f.answer = new Error("boom");
    f.run("insertText", "y");
    await vi.advanceTimersByTimeAsync(400);
    expect(f.pane.warnings.hidden).toBe(false);
    f.answer = GOOD;
    f.warnings = [];
    f.run("insertText", "z");
    await vi.advanceTimersByTimeAsync(400);
    expect(f.pane.warnings.hidden).toBe(true);
  });
});

describe("the caret's band", () => {
  it("marks the caret's block within 120 ms of a move, and hides for a block made since", async () => {
    const f = paneOver();
    f.pane.show();
    await settle();
    // Drawn 100 px wide: 133 px for 800 pt.
    const factor = 133 / 800;
    expect(f.pane.mark.hidden).toBe(false);
    expect(parseFloat(f.pane.mark.style.top)).toBeCloseTo(50 * factor);
    expect(parseFloat(f.pane.mark.style.height)).toBeCloseTo(50 * factor);
    const second = f.root.children[1];
    const at = positionPath(f.root, firstStopIn(second)!.pos);
    f.run("select", { anchor: at, focus: at });
    await vi.advanceTimersByTimeAsync(119);
    expect(parseFloat(f.pane.mark.style.top)).toBeCloseTo(50 * factor);
    await vi.advanceTimersByTimeAsync(1);
    expect(parseFloat(f.pane.mark.style.top)).toBeCloseTo(100 * factor);
    // The last block ends at the page's bottom: the next anchor is on page 2.
    const third = positionPath(f.root, firstStopIn(f.root.children[2])!.pos);
    f.run("select", { anchor: third, focus: third });
    await vi.advanceTimersByTimeAsync(120);
    expect(parseFloat(f.pane.mark.style.height)).toBeCloseTo(650 * factor);
    f.run("move", "documentEnd");
    f.run("enter");
    await vi.advanceTimersByTimeAsync(120);
    expect(f.pane.mark.hidden).toBe(true);
  });
});

describe("click to caret", () => {
  const text: SyncTextItem[] = [
    // "Gamma delta" on the second block's first line, baseline 120 pt from the top.
    { str: "Gamma delta", transform: [10, 0, 0, 10, 50, 680], width: 55, height: 10 },
    { str: "Epsilon", transform: [10, 0, 0, 10, 50, 630], width: 35, height: 10 },
  ];

  it("selects in the first block above its anchor, at the word clicked within a block", async () => {
    const f = paneOver();
    f.answer = { ...GOOD, text };
    f.pane.show();
    await settle();
    const [page] = canvases(f);
    await f.pane.onClick(clickOn(page, 300, 10));
    const firstStart = positionPath(f.root, firstStopIn(f.root.children[0])!.pos);
    expect(f.commands.at(-1)).toEqual({ name: "select", arg: { anchor: firstStart, focus: firstStart } });
    // "delta" starts 6 of 11 characters in: 30 pt along the 55 pt item.
    await f.pane.onClick(clickOn(page, 80, 117));
    const focus = f.editor.selection!.focus;
    expect(focus.node.parentNode).toBe(f.root.children[1]);
    expect(focus.node.data.slice(0, focus.offset)).toBe("\u200bGamma ");
  });

  it("goes to the one other place the line is in, else to the block's start", async () => {
    const f = paneOver(`<w-paragraph>¦‸Alpha¦</w-paragraph><w-paragraph>¦Beta¦</w-paragraph><w-paragraph>¦Epsilon¦</w-paragraph>`);
    // The second block's area shows a line found only in the third block.
    f.answer = { ...GOOD, text: [{ str: "Epsilon", transform: [10, 0, 0, 10, 50, 680], width: 35, height: 10 }] };
    f.pane.show();
    await settle();
    await f.pane.onClick(clickOn(canvases(f)[0], 55, 117));
    expect(f.editor.selection!.focus.node.parentNode).toBe(f.root.children[2]);
    const g = paneOver(`<w-paragraph>¦‸Alpha¦</w-paragraph><w-paragraph>¦Beta¦</w-paragraph><w-paragraph>¦Alpha¦</w-paragraph>`);
    g.answer = { ...GOOD, text: [{ str: "Alpha", transform: [10, 0, 0, 10, 50, 680], width: 25, height: 10 }] };
    g.pane.show();
    await settle();
    await g.pane.onClick(clickOn(canvases(g)[0], 55, 117));
    const start = firstStopIn(g.root.children[1])!.pos;
    expect(g.editor.selection!.focus).toEqual(start);
  });
});
