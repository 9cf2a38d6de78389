// Keys, input events, composition and clicks in a real browser: every edit
// goes through a command and the browser never changes the document itself.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { startBrowser, type TestBrowser } from "./browser";

let browser: TestBrowser;
beforeAll(async () => {
  browser = await startBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const shown = (page: Page): Promise<string> => page.evaluate(() => window.harness.shown());
const commands = (page: Page): Promise<string[]> => page.evaluate(() => window.harness.commands.map((c) => c.name));
const P = (text: string): string => `<w-paragraph>¦${text}¦</w-paragraph>`;

/** Counts the `input` events the browser fires, which it does only when it changed the DOM itself. */
async function countInputs(page: Page): Promise<() => Promise<number>> {
  await page.evaluate(() => {
    const w = window as unknown as { inputs: number };
    w.inputs = 0;
    window.harness.view.element.addEventListener("input", () => w.inputs++);
  });
  return () => page.evaluate(() => (window as unknown as { inputs: number }).inputs);
}

describe("typing and keys", () => {
  test("typed text, deletion, Enter and undo run as commands; the browser changes nothing itself", async () => {
    const page = await browser.open({ html: P("ab‸cd") });
    const inputs = await countInputs(page);
    await page.keyboard.type("XY");
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Delete");
    expect(await shown(page)).toBe(P("abX‸d"));
    await page.keyboard.press("Enter");
    expect(await shown(page)).toBe(P("abX") + P("‸d"));
    await page.keyboard.press("Control+z");
    expect(await shown(page)).toBe(P("abX‸d"));
    expect(await commands(page)).toEqual(["insertText", "insertText", "deleteBackward", "deleteForward", "enter", "undo"]);
    expect(await inputs()).toBe(0);
  });

  test("Ctrl+B formats the selection; ⌘B does so on an Apple platform", async () => {
    for (const [mac, keys] of [
      [false, "Control+b"],
      [true, "Meta+b"],
    ] as const) {
      const page = await browser.open({ html: P("a‸bcd"), mac });
      await page.keyboard.press("Shift+ArrowRight");
      await page.keyboard.press("Shift+ArrowRight");
      await page.keyboard.press(keys);
      expect(await shown(page)).toBe('<w-paragraph>¦a[<span class="bold">bc]</span>d¦</w-paragraph>');
      expect((await commands(page)).at(-1)).toBe("applyFormat");
      await page.close();
    }
  });

  test("Shift+Enter breaks the line", async () => {
    const page = await browser.open({ html: P("ab‸cd") });
    await page.keyboard.press("Shift+Enter");
    expect(await commands(page)).toEqual(["lineBreak"]);
    expect(await shown(page)).toBe("<w-paragraph>¦ab<w-line-break></w-line-break>‸cd¦</w-paragraph>");
    // On screen the line breaks after a drawn mark (no font is needed for it).
    const drawn = await page.evaluate(() => {
      const br = document.querySelector("w-line-break") as Element;
      const top = (node: Node) => {
        const range = document.createRange();
        range.selectNodeContents(node);
        return range.getClientRects()[0].top;
      };
      const mark = getComputedStyle(br, "::before");
      return {
        below: top(br.nextSibling as Node) > top(br.previousSibling as Node) + 5,
        mask: (mark.maskImage || mark.webkitMaskImage).startsWith("url("),
        width: parseFloat(mark.width) > 0,
      };
    });
    expect(drawn).toEqual({ below: true, mask: true, width: true });
  });

  test("Ctrl+Alt+digit converts the block; Tab indents a list item and moves between cells", async () => {
    const page = await browser.open({
      html:
        "<w-section>¦S¦</w-section>" +
        P("a‸b") +
        "<w-item-list><w-item>¦one¦</w-item><w-item>¦two¦</w-item></w-item-list>" +
        "<w-table><w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption>" +
        "<w-row><w-cell>¦c1¦</w-cell><w-cell>¦c2¦</w-cell></w-row></w-table>",
    });
    await page.keyboard.press("Control+Alt+Digit2");
    expect(await page.evaluate(() => window.harness.editor.root.children[1].localName)).toBe("w-subsection");
    const select = (selector: string) =>
      page.evaluate((s) => {
        const h = window.harness;
        const text = h.editor.root.querySelector(s)!.firstChild as Text;
        const at = h.path({ node: text, offset: 2 });
        h.view.run({ name: "select", arg: { anchor: at, focus: at } });
      }, selector);
    await select("w-item:nth-of-type(2)");
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => window.harness.editor.root.querySelector("w-item:nth-of-type(2)")?.getAttribute("depth"))).toBe("2");
    await select("w-cell");
    await page.keyboard.press("Tab");
    expect((await commands(page)).filter((c) => c !== "select")).toEqual(["convert", "indent", "nextCell"]);
    expect(await page.evaluate(() => (window.harness.editor.selection?.focus.node.parentNode as Element).textContent)).toContain("c2");
  });

  test("keys left to the browser only move the selection, which is read back; Tab outside tables and lists is not taken", async () => {
    const page = await browser.open({ html: P("ab‸cd") + P("next") });
    // The browser moves the caret itself; the view reads it back when the
    // selection change arrives, which may be after the key press returns.
    await page.keyboard.press("End");
    await expect.poll(() => shown(page)).toBe(P("abcd‸") + P("next"));
    await page.keyboard.press("Control+ArrowLeft");
    await expect.poll(() => shown(page)).toBe(P("‸abcd") + P("next"));
    await expect.poll(() => commands(page)).toEqual(["select", "move"]);
    await page.keyboard.press("Tab");
    expect(await commands(page)).toEqual(["select", "move"]);
    expect(await page.evaluate(() => document.activeElement === window.harness.view.element)).toBe(false);
  });

  test("non-composition input events are cancelled and mapped; composition ones are left alone", async () => {
    const page = await browser.open({ html: P("ab‸cd") });
    const results = await page.evaluate(() => {
      const out: [string, boolean, string[]][] = [];
      for (const [type, data] of [
        ["insertText", "q"],
        ["insertReplacementText", "r"],
        ["formatItalic", null],
        ["deleteWordBackward", null],
        ["historyUndo", null],
        ["insertOrderedList", null],
        ["insertFromPaste", null],
        ["insertCompositionText", "x"],
      ] as const) {
        const before = window.harness.commands.length;
        const event = new InputEvent("beforeinput", { inputType: type, data, cancelable: true, bubbles: true });
        window.harness.view.element.dispatchEvent(event);
        out.push([type, event.defaultPrevented, window.harness.commands.slice(before).map((c) => c.name)]);
      }
      return out;
    });
    expect(results).toEqual([
      ["insertText", true, ["insertText"]],
      ["insertReplacementText", true, ["insertText"]],
      ["formatItalic", true, ["applyFormat"]],
      ["deleteWordBackward", true, ["deleteWordBackward"]],
      ["historyUndo", true, ["undo"]],
      ["insertOrderedList", true, []],
      ["insertFromPaste", true, []],
      ["insertCompositionText", false, []],
    ]);
  });
});

describe("code blocks", () => {
  test("Enter makes new lines; on the empty last line it leaves the block for a paragraph after it", async () => {
    const page = await browser.open({ html: `<w-verbatim>¦let x‸¦</w-verbatim>` + P("after") });
    await page.keyboard.press("Enter");
    await page.keyboard.type("y");
    await page.keyboard.press("Enter");
    expect(await shown(page)).toBe(`<w-verbatim>¦let x\ny\n‸¦</w-verbatim>` + P("after"));
    await page.keyboard.press("Enter");
    await page.keyboard.type("z");
    expect(await shown(page)).toBe(`<w-verbatim>¦let x\ny¦</w-verbatim>` + P("z‸") + P("after"));
    // One undo entry: back on the empty last line.
    await page.keyboard.press("Control+z");
    await page.keyboard.press("Control+z");
    expect(await shown(page)).toBe(`<w-verbatim>¦let x\ny\n‸¦</w-verbatim>` + P("after"));
    await page.close();
  });
});

describe("vertical moves", () => {
  const MONO = ".text { font: 16px/20px 'DejaVu Sans Mono', monospace; }";

  test("ArrowDown three times through lines of different lengths keeps the column", async () => {
    const page = await browser.open({
      html: P("aaaaaaaaaa‸aaaaaaaaaa") + P("bbb") + P("cccccccccccccccccccc") + P("dddddddddddddddddddd"),
      css: MONO,
    });
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowDown");
    expect(await shown(page)).toBe(P("aaaaaaaaaaaaaaaaaaaa") + P("bbb") + P("cccccccccccccccccccc") + P("dddddddddd‸dddddddddd"));
    expect(await commands(page)).toEqual(["select", "select", "select"]);
  });

  test("ArrowDown on the last line of a non-empty last paragraph adds an empty one; ArrowUp lands in a table above", async () => {
    const page = await browser.open({ html: P("one") + P("tw‸o"), css: MONO });
    await page.keyboard.press("ArrowDown");
    expect(await shown(page)).toBe(P("one") + P("two") + P("‸"));
    const table = await browser.open({
      html:
        "<w-table><w-caption-title>¦¦</w-caption-title><w-table-caption>¦¦</w-table-caption>" +
        "<w-row><w-cell>¦x¦</w-cell><w-cell>¦y¦</w-cell></w-row></w-table>" +
        P("a‸b"),
      css: MONO,
    });
    await table.keyboard.press("ArrowUp");
    expect(await table.evaluate(() => window.harness.editor.selection?.focus.node.parentElement?.localName)).toBe("w-cell");
  });

  test("Enter in code adds a line; ArrowDown on its last line leaves it for the next block, or a new paragraph at the end", async () => {
    for (const after of ["", P("next")]) {
      const page = await browser.open({ html: "<w-verbatim>¦one\ntwo‸¦</w-verbatim>" + after, css: MONO });
      await page.keyboard.press("Enter");
      await page.keyboard.type("x");
      await page.keyboard.press("ArrowDown");
      // The caret is in the paragraph after the code, which keeps its lines.
      expect(await shown(page)).toMatch(
        after === "" ? /^<w-verbatim>¦one\ntwo\nx¦<\/w-verbatim><w-paragraph>¦‸¦<\/w-paragraph>$/ : /^<w-verbatim>¦one\ntwo\nx¦<\/w-verbatim><w-paragraph>¦[^‸]*‸[^‸]*¦<\/w-paragraph>$/,
      );
      await page.close();
    }
  });
});

describe("composition", () => {
  test("an input method's intermediate text never reaches the document; the commit is one insertText that undo takes with the typing", async () => {
    const page = await browser.open({ html: P("ab‸") });
    await page.keyboard.type("c");
    const cdp = await page.context().newCDPSession(page);
    await cdp.send("Input.imeSetComposition", { text: "k", selectionStart: 1, selectionEnd: 1 });
    await cdp.send("Input.imeSetComposition", { text: "か", selectionStart: 1, selectionEnd: 1 });
    expect(await page.evaluate(() => window.harness.view.element.hasAttribute("data-composing"))).toBe(true);
    expect(await page.evaluate(() => window.harness.view.caret.hidden)).toBe(true);
    await cdp.send("Input.insertText", { text: "漢" });
    await page.waitForFunction(() => !window.harness.view.element.hasAttribute("data-composing"));
    expect(await shown(page)).toBe(P("abc漢‸"));
    expect(await page.evaluate(() => window.harness.commands.map((c) => [c.name, c.arg]))).toEqual([
      ["insertText", "c"],
      ["insertText", "漢"],
    ]);
    await page.keyboard.press("Control+z");
    expect(await shown(page)).toBe(P("ab‸"));
  });
});

describe("clicks", () => {
  test("Ctrl-click opens web links only, and a blocked link leaves the caret where it was", async () => {
    const page = await browser.open({
      html: `<w-paragraph>¦go ‸<span class="link" href="https://example.org/">web</span> or <span class="link" href="javascript:alert(1)">bad</span>¦</w-paragraph>`,
    });
    const before = await shown(page);
    await page.click('span[href^="javascript"]', { modifiers: ["Control"] });
    expect(await page.evaluate(() => window.harness.opened)).toEqual([]);
    expect(await shown(page)).toBe(before);
    await page.click('span[href^="https"]', { modifiers: ["Control"] });
    expect(await page.evaluate(() => window.harness.opened)).toEqual(["https://example.org/"]);
  });

  test("a click on a reference moves the caret to its target; a click on a footnote's mark opens or closes it", async () => {
    const page = await browser.open({
      html:
        '<w-section w-id="r1">¦Intro¦</w-section>' +
        `<w-paragraph>¦See ‸<w-ref to="r1"></w-ref> and<w-footnote><w-footnote-icon></w-footnote-icon>¦note¦</w-footnote>.¦</w-paragraph>`,
    });
    await page.click("w-ref");
    expect(await shown(page)).toContain('<w-section w-id="r1">¦‸Intro¦</w-section>');
    await page.click("w-footnote-icon");
    expect(await page.evaluate(() => window.harness.editor.root.querySelector("w-footnote")!.hasAttribute("collapsed"))).toBe(true);
    await page.click("w-footnote-icon");
    expect(await page.evaluate(() => window.harness.editor.root.querySelector("w-footnote")!.hasAttribute("collapsed"))).toBe(false);
    expect((await commands(page)).filter((c) => c !== "select")).toEqual(["collapse", "expand"]);
  });
});

describe("drops", () => {
  test("a dragged file may be dropped; a dropped picture becomes a figure where it falls, and other files do nothing", async () => {
    const page = await browser.open({ html: P("first") + P("‸second") });
    const result = await page.evaluate(async () => {
      const h = window.harness;
      const text = h.view.element;
      const png = Uint8Array.from(
        atob("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="),
        (c) => c.charCodeAt(0),
      );
      const transfer = (files: File[]): DataTransfer => {
        const data = new DataTransfer();
        for (const file of files) data.items.add(file);
        return data;
      };
      const over = (data: DataTransfer): boolean => {
        const event = new DragEvent("dragover", { dataTransfer: data, bubbles: true, cancelable: true });
        text.dispatchEvent(event);
        return event.defaultPrevented;
      };
      const plain = new DataTransfer();
      plain.setData("text/plain", "words");
      const allowed = { files: over(transfer([new File([png], "dot.png", { type: "image/png" })])), text: over(plain) };
      // Drop onto the middle of the first paragraph's text.
      const first = h.editor.root.querySelector("w-paragraph") as Element;
      const range = document.createRange();
      range.setStart(first.firstChild as Text, 3);
      range.setEnd(first.firstChild as Text, 4);
      const box = range.getBoundingClientRect();
      const drop = (data: DataTransfer): boolean => {
        const event = new DragEvent("drop", {
          dataTransfer: data,
          bubbles: true,
          cancelable: true,
          clientX: box.left + 1,
          clientY: box.top + box.height / 2,
        });
        text.dispatchEvent(event);
        return event.defaultPrevented;
      };
      const ignored = drop(transfer([new File(["x"], "notes.txt", { type: "text/plain" })]));
      const before = h.commands.length;
      drop(transfer([new File([png], "dot.png", { type: "image/png" })]));
      for (let i = 0; i < 50 && !h.editor.root.querySelector("w-figure"); i++) await new Promise((r) => setTimeout(r, 20));
      return {
        allowed,
        ignored: { cancelled: ignored, commands: before },
        commands: h.commands.slice(before).map((c) => c.name),
        blocks: Array.from(h.editor.root.children, (c) => c.localName),
        focused: document.activeElement === text,
      };
    });
    expect(result).toEqual({
      allowed: { files: true, text: false },
      ignored: { cancelled: true, commands: 0 },
      commands: ["select", "insertImage"],
      blocks: ["w-paragraph", "w-figure", "w-paragraph", "w-paragraph"],
      focused: true,
    });
    await page.close();
  });
});
