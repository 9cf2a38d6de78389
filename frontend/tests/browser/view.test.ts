// The drawn caret, the outlines of empty elements, the text panel and the link tip.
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

/** The text view's pause after which the caret blinks again. */
const BLINK_PAUSE = 500;
const shown = (page: Page): Promise<string> => page.evaluate(() => window.harness.shown());
const P = (text: string): string => `<w-paragraph>¦${text}¦</w-paragraph>`;
const MATH_BLOCK = (text: string): string => `<w-math-block><w-math-icon></w-math-icon>¦${text}¦</w-math-block>`;

/** The caret's state: shown, where, and how far into its blink. */
const caret = (page: Page) =>
  page.evaluate(() => {
    const c = window.harness.view.caret;
    const animation = c.getAnimations()[0];
    return { hidden: c.hidden, left: new DOMMatrixReadOnly(getComputedStyle(c).transform).e, time: Number(animation?.currentTime ?? -1) };
  });

describe("caret", () => {
  test("after a move or typing the DOM selection is the editor's and the caret is solid again", async () => {
    const page = await browser.open({ html: P("ab‸cd") });
    const push = () => page.evaluate(() => window.harness.view.caret.getAnimations().forEach((a) => (a.currentTime = 800)));
    for (const key of ["ArrowRight", "x"]) {
      await push();
      const before = await caret(page);
      expect(before.time).toBeGreaterThan(700);
      await page.keyboard.press(key);
      const after = await caret(page);
      expect(after.hidden).toBe(false);
      expect(after.left).toBeGreaterThan(before.left);
      // The blink started over: the caret is in the solid first half of its 1.1 s cycle.
      expect(after.time).toBeLessThan(550);
    }
    // The page's selection follows a key by the next frame at the latest.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => done(null))));
    const same = await page.evaluate(() => {
      const dom = document.getSelection()!;
      const s = window.harness.editor.selection!;
      return dom.focusNode === s.focus.node && dom.focusOffset === s.focus.offset && dom.anchorNode === s.anchor.node;
    });
    expect(same).toBe(true);
    expect(await shown(page)).toBe(P("abcx‸d"));
  });

  test("the caret stays solid while keys come and blinks again once they pause", async () => {
    const page = await browser.open({ html: P("ab‸cd") }, { clock: true });
    const blink = () =>
      page.evaluate(() => {
        const a = window.harness.view.caret.getAnimations()[0];
        return { state: a?.playState, time: Number(a?.currentTime ?? -1) };
      });
    await page.keyboard.press("x");
    expect(await blink()).toEqual({ state: "paused", time: 0 });
    await page.clock.runFor(BLINK_PAUSE - 100);
    await page.keyboard.press("y");
    await page.clock.runFor(BLINK_PAUSE - 100);
    expect(await blink()).toEqual({ state: "paused", time: 0 });
    // The pause counts from the caret's placing, at the key's frame at the latest.
    await page.clock.runFor(200);
    // Resumed where a blink started at the move would be, not from its start.
    const resumed = await blink();
    expect(resumed.state).toBe("running");
    expect(resumed.time).toBeGreaterThanOrEqual(BLINK_PAUSE);
    expect(await shown(page)).toBe(P("abxy‸cd"));
    await page.close();
  });

  test("keys handled in one task act where the editor's selection is, whatever the page's selection still shows", async () => {
    const page = await browser.open({ html: P("ab‸cd") + P("abcd") });
    // Two moves and a vertical one, which reads the page's selection, before any task can run.
    const seen = await page.evaluate(() => {
      const text = window.harness.view.element;
      const key = (k: string) => text.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
      key("ArrowRight");
      key("ArrowRight");
      // Each key sets the selection the previous one left pending: the page's is one move behind.
      const behind = [document.getSelection()!.focusOffset, window.harness.editor.selection!.focus.offset];
      key("ArrowDown");
      return behind;
    });
    expect(seen).toEqual([4, 5]);
    expect(await shown(page)).toBe(P("abcd") + P("abcd‸"));
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(await page.evaluate(() => document.getSelection()!.focusNode === window.harness.editor.selection!.focus.node)).toBe(true);
  });

  test("keys handled in one task leave the caret where the last one put the selection by the next frame", async () => {
    const page = await browser.open({ html: P("ab‸cd") + P("abcd") });
    const placed = await page.evaluate(async () => {
      const view = window.harness.view;
      const key = (k: string) => view.element.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true }));
      key("ArrowRight");
      key("ArrowDown");
      key("ArrowLeft");
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const s = window.harness.editor.selection!;
      const range = document.createRange();
      range.setStart(s.focus.node, s.focus.offset);
      const rect = range.getClientRects()[0];
      const box = view.element.getBoundingClientRect();
      // The drawn element itself: reading the view's caret would place it.
      const caret = view.element.querySelector<HTMLElement>(".caret")!;
      const at = new DOMMatrixReadOnly(getComputedStyle(caret).transform);
      return {
        hidden: caret.hidden,
        left: at.e - (rect.left - box.left - view.element.clientLeft),
        top: at.f - (rect.top - box.top - view.element.clientTop),
      };
    });
    expect(placed.hidden).toBe(false);
    expect(Math.abs(placed.left)).toBeLessThan(0.01);
    expect(Math.abs(placed.top)).toBeLessThan(0.01);
    expect(await shown(page)).toBe(P("abcd") + P("ab‸cd"));
  });

  test("the caret read right after a key, before its task, is already where the key put the selection", async () => {
    const page = await browser.open({ html: P("ab‸cd") });
    const off = await page.evaluate(() => {
      const view = window.harness.view;
      view.element.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight", bubbles: true, cancelable: true }));
      const c = view.caret;
      const s = window.harness.editor.selection!;
      const range = document.createRange();
      range.setStart(s.focus.node, s.focus.offset);
      const rect = range.getClientRects()[0];
      const box = view.element.getBoundingClientRect();
      const at = new DOMMatrixReadOnly(getComputedStyle(c).transform);
      return { hidden: c.hidden, left: at.e - (rect.left - box.left - view.element.clientLeft) };
    });
    expect(off.hidden).toBe(false);
    expect(Math.abs(off.left)).toBeLessThan(0.01);
  });

  test("no caret shows over a range, nor while the mouse drags a selection", async () => {
    const page = await browser.open({ html: P("ab‸cd") });
    await page.keyboard.press("Shift+ArrowRight");
    expect((await caret(page)).hidden).toBe(true);
    const box = (await page.locator("w-paragraph").boundingBox())!;
    await page.mouse.move(box.x + 4, box.y + box.height / 2);
    await page.mouse.down();
    expect(await page.evaluate(() => [window.harness.view.dragging, window.harness.view.caret.hidden])).toEqual([true, true]);
    await page.mouse.up();
    expect(await page.evaluate(() => [window.harness.view.dragging, window.harness.view.caret.hidden])).toEqual([false, false]);
    expect(await shown(page)).toBe(P("‸abcd"));
  });

  test("typing where the caret can be seen scrolls nothing; a caret moved out of sight is brought into view", async () => {
    const page = await browser.open({ html: P("first‸") + Array.from({ length: 200 }, (_, i) => P(`p${i}`)).join("") });
    await page.evaluate(() => {
      const w = window as unknown as { scrolls: number };
      w.scrolls = 0;
      const own = Element.prototype.scrollIntoView;
      Element.prototype.scrollIntoView = function (this: Element, arg?: boolean | ScrollIntoViewOptions) {
        w.scrolls++;
        own.call(this, arg);
      };
    });
    const frame = () => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    await page.keyboard.type("abc");
    await frame();
    expect(await page.evaluate(() => [(window as unknown as { scrolls: number }).scrolls, window.scrollY])).toEqual([0, 0]);
    await page.keyboard.press("Control+End");
    await frame();
    const seen = await page.evaluate(() => {
      const r = window.harness.view.caret.getBoundingClientRect();
      return r.top >= 0 && r.bottom <= window.innerHeight && window.scrollY > 0;
    });
    expect(seen).toBe(true);
    expect(await shown(page)).toContain(P("p199‸"));
    await page.close();
  });
});

describe("empty outlines", () => {
  test("an empty paragraph is outlined; two adjacent empty inline formulas get outlines 6 px apart", async () => {
    const page = await browser.open({
      html: P("a‸") + P("") + "<w-paragraph>¦x<w-math><w-math-icon></w-math-icon>¦¦</w-math><w-math><w-math-icon></w-math-icon>¦¦</w-math>¦</w-paragraph>",
      css: "w-math-icon { display: none; }",
    });
    await page.waitForFunction(() => document.querySelectorAll(".empty-outline:not([hidden])").length === 3);
    const boxes = await page.evaluate(() => {
      const rect = (el: Element) => {
        const r = el.getBoundingClientRect();
        return { left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
      };
      return {
        outlines: Array.from(document.querySelectorAll(".empty-outline:not([hidden])")).map(rect),
        empty: rect(document.querySelectorAll("w-paragraph")[1]),
        first: rect(document.querySelector("w-math")!),
      };
    });
    expect(boxes.outlines[0]).toEqual(boxes.empty);
    const [a, b] = boxes.outlines.slice(1);
    expect([a.width, b.width]).toEqual([36, 36]);
    expect(a.left).toBe(boxes.first.left);
    expect(b.left - (a.left + a.width)).toBe(6);
    expect(a.top).toBe(b.top);
    // Typing into the empty paragraph takes its outline away (the repair after the command drops the empty formulas).
    await page.keyboard.press("ArrowDown");
    await page.keyboard.type("y");
    await page.waitForFunction(() => document.querySelectorAll(".empty-outline:not([hidden])").length === 0);
    expect(await shown(page)).toBe(P("a") + P("y‸") + P("x"));
    // A new empty paragraph gets its outline, and loses it once it is gone again.
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.querySelectorAll(".empty-outline:not([hidden])").length === 1);
    await page.keyboard.press("Backspace");
    await page.waitForFunction(() => document.querySelectorAll(".empty-outline:not([hidden])").length === 0);
    // Emptying a paragraph by deleting its text outlines it.
    await page.keyboard.press("Backspace");
    await page.waitForFunction(() => document.querySelectorAll(".empty-outline:not([hidden])").length === 1);
  });

  test("only the outlines in view march; one scrolled into view marches again", async () => {
    const filler = Array.from({ length: 80 }, (_, i) => P(`line ${i}`)).join("");
    const page = await browser.open({ html: P("‸") + filler + P("") });
    const marching = () =>
      page.evaluate(() =>
        Array.from(document.querySelectorAll<HTMLElement>(".empty-outline:not([hidden])"), (o) => o.getAnimations().length),
      );
    const outOfView = (states: boolean[]) =>
      page.waitForFunction(
        (want) =>
          JSON.stringify(Array.from(document.querySelectorAll(".empty-outline:not([hidden])"), (o) => o.hasAttribute("data-out-of-view"))) ===
          JSON.stringify(want),
        states,
      );
    await outOfView([false, true]);
    expect(await marching()).toEqual([1, 0]);
    await page.evaluate(() => document.querySelectorAll("w-paragraph")[81].scrollIntoView());
    await outOfView([true, false]);
    expect(await marching()).toEqual([0, 1]);
  });
});

describe("text panel", () => {
  const panel = (page: Page) =>
    page.evaluate(() => {
      const p = window.harness.panel;
      return {
        hidden: p.element.hidden,
        heading: p.heading.textContent,
        tabs: Array.from(p.snippetList.querySelectorAll("[role=tab]")).map((t) => t.textContent),
        image: p.drawing.querySelector("img") !== null,
        error: p.drawing.querySelector("p.error")?.textContent ?? null,
        previews: [...window.harness.previews],
      };
    });

  test("under a math block it offers the Math snippets and redraws 300 ms after the last key", async () => {
    const page = await browser.open({ html: P("a") + MATH_BLOCK("x‸") + P("b") }, { clock: true });
    await page.clock.runFor(20);
    const first = await panel(page);
    expect(first).toMatchObject({ hidden: false, heading: "Math", image: true, previews: ["x"] });
    expect(first.tabs).toEqual(["Structures", "Brackets", "Greek", "Relations", "Operators", "Arrows", "Sets", "Logic", "Other"]);
    await page.keyboard.type("+y");
    await page.clock.runFor(299);
    expect((await panel(page)).previews).toEqual(["x"]);
    await page.clock.runFor(1);
    expect((await panel(page)).previews).toEqual(["x", "x+y"]);

    await page.evaluate(() => (window.harness.failWith = "error: unknown variable: z\n  at document.qrl:1:2"));
    await page.keyboard.type("z");
    await page.clock.runFor(300);
    expect((await panel(page)).error).toBe("unknown variable: z");
  });

  test("Escape keeps it closed while the caret stays in that element; leaving and coming back shows it again", async () => {
    const page = await browser.open({ html: P("a") + MATH_BLOCK("x‸") + P("b") });
    await page.waitForFunction(() => !window.harness.panel.element.hidden);
    await page.keyboard.press("Escape");
    expect((await panel(page)).hidden).toBe(true);
    await page.keyboard.type("1");
    expect((await panel(page)).hidden).toBe(true);
    await page.keyboard.press("ArrowDown");
    expect((await panel(page)).hidden).toBe(true);
    await page.keyboard.press("ArrowUp");
    expect((await panel(page)).hidden).toBe(false);
  });

  test("a snippet goes in at the caret and the focus stays in the text", async () => {
    const page = await browser.open({ html: MATH_BLOCK("x+‸") });
    await page.waitForFunction(() => !window.harness.panel.element.hidden);
    await page.click('.text-panel button[aria-label="Fraction"]');
    expect(await shown(page)).toBe('<w-math-block><w-math-icon></w-math-icon>¦x+frac(‸, )¦</w-math-block>');
    expect(await page.evaluate(() => document.activeElement === window.harness.view.element)).toBe(true);
    await page.click('.text-panel [role=tab]:text("Greek")');
    await page.click('.text-panel button[aria-label="alpha"]');
    expect(await shown(page)).toBe('<w-math-block><w-math-icon></w-math-icon>¦x+frac(alpha ‸, )¦</w-math-block>');
  });

  test("a panel that does not fit below its element opens above it", async () => {
    const page = await browser.open({ html: MATH_BLOCK("x‸"), css: ".text { padding-top: 640px; }" });
    await page.waitForFunction(() => !window.harness.panel.element.hidden);
    const [panelBox, owner] = await page.evaluate(() => [
      window.harness.panel.element.getBoundingClientRect().toJSON(),
      document.querySelector("w-math-block")!.getBoundingClientRect().toJSON(),
    ]);
    expect(panelBox.bottom).toBeCloseTo(owner.top - 6, 0);
  });
});

test("hovering a link shows its address and how to open it", async () => {
  for (const [mac, hint] of [
    [false, "Ctrl-click to open"],
    [true, "⌘-click to open"],
  ] as const) {
    const page = await browser.open({ html: `<w-paragraph>¦go <span class="link" href="https://example.org/">there</span>¦</w-paragraph>`, mac });
    await page.hover("span.link");
    const tip = await page.evaluate(() => {
      const t = window.harness.view.linkTip;
      const link = document.querySelector("span.link")!.getClientRects()[0];
      return { hidden: t.hidden, text: t.textContent, key: t.querySelector("kbd")?.textContent, top: t.getBoundingClientRect().top - link.bottom };
    });
    expect(tip).toEqual({ hidden: false, text: `https://example.org/${hint}`, key: hint, top: 4 });
    await page.mouse.move(900, 650);
    expect(await page.evaluate(() => window.harness.view.linkTip.hidden)).toBe(true);
    await page.close();
  }
});
