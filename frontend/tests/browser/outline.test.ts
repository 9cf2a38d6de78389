// The outline pane in a real browser: its tree, the caret opening the way to its
// node, clicks and conversions, dragging sections to a new place and level, and
// the deferred rendering.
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

const P = (text: string): string => `<w-paragraph>¦${text}¦</w-paragraph>`;
const S = (text: string): string => `<w-section>¦${text}¦</w-section>`;
const SS = (text: string): string => `<w-subsection>¦${text}¦</w-subsection>`;

// The pane in the first column, the text beside it.
const CSS = "body { display: grid; grid-template-columns: 260px 640px; align-items: start; } nav.outline { height: 600px; }";

async function open(html: string): Promise<Page> {
  const page = await browser.open({ html, outline: true, css: CSS });
  await page.waitForFunction(() => Array.from(document.styleSheets).some((s) => s.href?.endsWith("/harness.css")));
  return page;
}

/** The tree as lines of text, indented by depth, with the row's marks. */
const tree = (page: Page): Promise<string[]> =>
  page.evaluate(() => {
    const lines: string[] = [];
    for (const row of Array.from(document.querySelectorAll<HTMLElement>("nav.outline .row"))) {
      const li = row.parentElement as HTMLElement;
      const text = row.querySelector(".node-text") as HTMLElement;
      const expanded = li.getAttribute("aria-expanded");
      const marks = [
        text.classList.contains("empty") ? " [empty]" : "",
        expanded === null ? "" : expanded === "true" ? " [open]" : " [closed]",
        row.classList.contains("current") ? " [current]" : "",
      ].join("");
      lines.push(`${"  ".repeat(Number(row.style.getPropertyValue("--depth")))}${text.textContent}${marks}`);
    }
    return lines;
  });

/** The root's children as tag and text. */
const blocks = (page: Page): Promise<string[]> =>
  page.evaluate(() =>
    Array.from(window.harness.editor.root.children).map((el) => `${el.localName} ${(el.textContent ?? "").replaceAll("\u200b", "")}`),
  );

const row = (page: Page, text: string) => page.locator("nav.outline .row", { has: page.locator(`.node-text:text-is("${text}")`) });

/** Drags a row to a point given relative to another row: `x` from the tree's left edge, `y` as a fraction of the row's height. */
async function drag(page: Page, from: string, to: string, x: number, y: number, before?: () => Promise<void>): Promise<void> {
  const source = (await row(page, from).boundingBox())!;
  const target = (await row(page, to).boundingBox())!;
  const left = (await page.locator("nav.outline > ul.tree").boundingBox())!.x;
  await page.mouse.move(source.x + 60, source.y + source.height / 2);
  await page.mouse.down();
  await page.mouse.move(source.x + 70, source.y + source.height / 2 + 3, { steps: 3 });
  await page.mouse.move(left + x, target.y + target.height * y, { steps: 6 });
  // The page hears of the pointer's last place with the next move.
  await page.mouse.move(left + x, target.y + target.height * y);
  await before?.();
  await page.mouse.up();
}

const undo = (page: Page) => page.evaluate(() => window.harness.view.run({ name: "undo" }));
const rendered = (page: Page) =>
  page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 150))));

describe("the outline tree", () => {
  test("nests a subsection under its section, shows a table's caption, empty texts and a note under its paragraph", async () => {
    const page = await open(
      S("One‸") +
        SS("Sub") +
        S("Two") +
        `<w-table><w-caption-title>¦Prices¦</w-caption-title><w-table-caption>¦in euros¦</w-table-caption><w-row><w-cell>¦cell¦</w-cell></w-row></w-table>` +
        S("") +
        P("") +
        `<w-paragraph>¦Text<w-footnote collapsed=""><w-footnote-icon></w-footnote-icon>¦A note¦</w-footnote>¦</w-paragraph>`,
    );
    // Open the sections with their toggles, one after the other.
    for (const text of ["1 One", "2 Two", "3"]) await row(page, text).locator("button.toggle").click();
    expect(await tree(page)).toEqual([
      "1 One [open] [current]",
      "  1.1 Sub",
      "2 Two [open]",
      "  Prices in euros",
      "3 [empty] [open]",
      "  Paragraph [empty]",
      "  Text [open]",
      "    A note",
    ]);
    // Rows are indented 16 px per depth; icons are drawn.
    const layout = await page.evaluate(() => {
      const rows = Array.from(document.querySelectorAll<HTMLElement>("nav.outline .row"));
      const icons = Array.from(document.querySelectorAll<HTMLImageElement>("nav.outline img.node-icon"));
      return { pads: rows.slice(0, 2).map((r) => getComputedStyle(r).paddingLeft), drawn: icons.every((i) => i.complete && i.naturalWidth === 20) };
    });
    expect(layout).toEqual({ pads: ["4px", "20px"], drawn: true });
    await page.close();
  });

  test("the caret moving into a closed section opens its node; closed again, it stays closed while the caret stays", async () => {
    const page = await open(S("One‸") + P("first") + S("Two") + P("second"));
    expect(await tree(page)).toEqual(["1 One [closed] [current]", "2 Two [closed]"]);
    // A click into the text of the second section's paragraph.
    const paragraph = (await page.locator("w-paragraph").nth(1).boundingBox())!;
    await page.mouse.click(paragraph.x + paragraph.width - 5, paragraph.y + paragraph.height / 2);
    await rendered(page);
    expect(await tree(page)).toEqual(["1 One [closed]", "2 Two [open]", "  second [current]"]);
    // The toggle leaves the focus in the text.
    await row(page, "2 Two").locator("button.toggle").click();
    expect(await page.evaluate(() => document.activeElement === window.harness.view.element)).toBe(true);
    await page.keyboard.type("s");
    await rendered(page);
    expect(await tree(page)).toEqual(["1 One [closed]", "2 Two [closed]"]);
    await page.close();
  });

  test("a click on a row puts the caret at its first text position and focuses the text", async () => {
    const page = await open(P("Start‸") + S("Head") + P("Body"));
    await row(page, "1 Head").click();
    const state = await page.evaluate(() => {
      const s = window.harness.editor.selection!;
      return {
        focused: document.activeElement === window.harness.view.element,
        at: window.harness.path(s.focus),
        collapsed: s.anchor.node === s.focus.node && s.anchor.offset === s.focus.offset,
      };
    });
    expect(state).toEqual({ focused: true, at: { path: [1, 0], offset: 1 }, collapsed: true });
    await page.keyboard.type("X");
    expect((await blocks(page))[1]).toBe("w-section XHead");
    await page.close();
  });

  test("the convert menu of a paragraph disables refused targets, sits right-aligned under its button and converts by path", async () => {
    const page = await open(`<w-title>¦T¦</w-title>` + P("Body‸"));
    const paragraphRow = row(page, "Body");
    const button = paragraphRow.locator("button.convert");
    // Shown on the current row; in the tab order.
    expect(await button.evaluate((b) => [getComputedStyle(b).color !== "rgba(0, 0, 0, 0)", (b as HTMLElement).tabIndex])).toEqual([true, 0]);
    await button.click();
    const menu = page.locator("nav.outline div.convert-menu[role=menu]");
    await menu.waitFor();
    const items = await menu.locator("button").evaluateAll((list) => list.map((b) => `${b.textContent}${(b as HTMLButtonElement).disabled ? " (off)" : ""}`));
    // A second title, and a subsection before any section, are refused.
    expect(items.slice(0, 3)).toEqual(["Title (off)", "Section", "Subsection (off)"]);
    const [at, box] = [(await button.boundingBox())!, (await menu.boundingBox())!];
    const pane = (await page.locator("nav.outline").boundingBox())!;
    expect(box.x).toBeGreaterThanOrEqual(pane.x + 4 - 0.5);
    if (box.x > pane.x + 4.5) expect(Math.abs(box.x + box.width - (at.x + at.width))).toBeLessThan(1);
    expect(Math.abs(box.y - (at.y + at.height))).toBeLessThan(1);
    await menu.locator("button", { hasText: /^Section$/ }).click();
    expect(await menu.isHidden()).toBe(true);
    expect(await blocks(page)).toEqual(["w-title T", "w-section Body"]);
    expect(await page.evaluate(() => window.harness.commands.at(-1))).toEqual({ name: "convert", arg: { to: "w-section", path: [1] } });
    expect(await page.evaluate(() => document.activeElement === window.harness.view.element)).toBe(true);
    await page.close();
  });

  test("fifty commands within one frame render the pane once", async () => {
    const page = await open(P("a‸"));
    const renders = await page.evaluate(async () => {
      const list = document.querySelector("nav.outline > ul.tree") as HTMLElement;
      let count = 0;
      // The row's text is set once.
      new MutationObserver((records) => (count += records.filter((r) => (r.target as Element).matches?.(".node-text")).length)).observe(list, { childList: true, subtree: true });
      for (let i = 0; i < 50; i++) window.harness.view.run({ name: "insertText", arg: "b" });
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 200)));
      return count;
    });
    expect(renders).toBe(1);
    expect(await tree(page)).toEqual([`a${"b".repeat(50)} [current]`]);
    await page.close();
  });
});

describe("dragging in the outline", () => {
  test("a subsection dropped with the pointer at the pane's left edge becomes a section, in one undo entry", async () => {
    const page = await open(S("One‸") + P("p1") + SS("Sub") + P("p2") + S("Two"));
    await row(page, "1 One").locator("button.toggle").click();
    const before = await blocks(page);
    let line: { hidden: boolean; left: string } | null = null;
    await drag(page, "1.1 Sub", "1.1 Sub", 1, 0.25, async () => {
      line = await page.evaluate(() => {
        const l = document.querySelector("nav.outline .drop-line") as HTMLElement;
        return { hidden: l.hidden || getComputedStyle(l).display === "none", left: l.style.left };
      });
    });
    // The line stood for level 1: indent 0.
    expect(line).toEqual({ hidden: false, left: "8px" });
    expect(await blocks(page)).toEqual(["w-section One", "w-paragraph p1", "w-section Sub", "w-paragraph p2", "w-section Two"]);
    expect(await page.locator("nav.outline .drop-line").isHidden()).toBe(true);
    await undo(page);
    expect(await blocks(page)).toEqual(before);
    await page.close();
  });

  test("far to the right a heading gets at most one level more than the heading before the drop point", async () => {
    const page = await open(S("One‸") + S("Two") + P("p2"));
    await drag(page, "2 Two", "2 Two", 240, 0.25);
    expect(await blocks(page)).toEqual(["w-section One", "w-subsection Two", "w-paragraph p2"]);
    await page.close();
  });

  test("the lower half of a closed section's row moves the dragged one after that whole section; of an open one, first inside it", async () => {
    const page = await open(S("A‸") + P("pa") + S("B") + P("pb") + S("C") + P("pc"));
    // "A" is current but closed: its own entry is the user's.
    await drag(page, "3 C", "1 A", 16, 0.8);
    expect(await blocks(page)).toEqual(["w-section A", "w-paragraph pa", "w-section C", "w-paragraph pc", "w-section B", "w-paragraph pb"]);
    await undo(page);
    await rendered(page);
    await row(page, "1 A").locator("button.toggle").click();
    let line = "";
    await drag(page, "3 C", "1 A", 32, 0.8, async () => {
      // The line follows the pointer's last place: the bottom edge of the row, indented for level 2.
      const shown = await page.waitForFunction(() => {
        const l = document.querySelector("nav.outline .drop-line") as HTMLElement;
        const pane = (l.parentElement as HTMLElement).getBoundingClientRect();
        const row = document.querySelector("nav.outline .row") as HTMLElement;
        const bottom = row.getBoundingClientRect().bottom - pane.top;
        return !l.hidden && Math.abs(parseFloat(l.style.top) - bottom) < 0.5 && l.style.left;
      });
      line = String(await shown.jsonValue());
    });
    expect(line).toBe("24px");
    expect(await blocks(page)).toEqual(["w-section A", "w-subsection C", "w-paragraph pc", "w-paragraph pa", "w-section B", "w-paragraph pb"]);
    await page.close();
  });

  test("a heading dropped on a row of its own section does not move; its section's levels change with it", async () => {
    const page = await open(S("A‸") + S("B") + SS("B1") + P("pb") + S("C"));
    await row(page, "2 B").locator("button.toggle").click();
    // Onto the upper half of its own child's row: the heading before the point, skipping "B" itself, is "A".
    await drag(page, "2 B", "2.1 B1", 32, 0.25);
    expect(await blocks(page)).toEqual(["w-section A", "w-subsection B", "w-subsubsection B1", "w-paragraph pb", "w-section C"]);
    await undo(page);
    expect(await blocks(page)).toEqual(["w-section A", "w-section B", "w-subsection B1", "w-paragraph pb", "w-section C"]);
    await page.close();
  });

  test("drags that did not start in the pane are not accepted", async () => {
    const page = await open(S("A‸") + S("B"));
    const accepted = await page.evaluate(() => {
      const target = Array.from(document.querySelectorAll("nav.outline .row"))[1] as HTMLElement;
      const box = target.getBoundingClientRect();
      const event = new DragEvent("dragover", { bubbles: true, cancelable: true, clientX: box.left + 10, clientY: box.bottom - 2, dataTransfer: new DataTransfer() });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    });
    expect(accepted).toBe(false);
    await page.close();
  });
});

describe("the outline pane while typing", () => {
  /** Counts the pane's DOM changes from now on: nodes added or removed, texts set. */
  const watch = (page: Page): Promise<void> =>
    page.evaluate(() => {
      const counts = { added: 0, removed: 0, texts: [] as string[] };
      (window as unknown as { paneChanges: typeof counts }).paneChanges = counts;
      new MutationObserver((records) => {
        for (const r of records) {
          counts.added += r.addedNodes.length;
          counts.removed += r.removedNodes.length;
          if (r.type === "childList" && r.target instanceof HTMLElement && r.target.matches(".node-text")) counts.texts.push(r.target.textContent ?? "");
        }
      }).observe(document.querySelector("nav.outline")!, { subtree: true, childList: true, characterData: true });
    });
  const changes = (page: Page) => page.evaluate(() => (window as unknown as { paneChanges: { added: number; removed: number; texts: string[] } }).paneChanges);
  const frame = (page: Page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

  test("a key in a heading updates that row's text alone; the other rows stay the same nodes", async () => {
    const page = await open(S("A") + P("pa") + S("B‸") + P("pb") + P("pc"));
    await frame(page);
    await page.evaluate(() => ((window as unknown as { rowsBefore: Element[] }).rowsBefore = Array.from(document.querySelectorAll("nav.outline .row"))));
    await watch(page);
    await page.keyboard.type("x");
    await frame(page);
    expect(await changes(page)).toEqual({ added: 1, removed: 1, texts: ["2 Bx"] });
    const same = await page.evaluate(() => {
      const rows = (window as unknown as { rowsBefore: Element[] }).rowsBefore;
      const now = Array.from(document.querySelectorAll("nav.outline .row"));
      return now.length === rows.length && now.every((r, i) => r === rows[i]);
    });
    expect(same).toBe(true);
    // A new paragraph adds its row and touches no other.
    await watch(page);
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await frame(page);
    expect(await tree(page)).toEqual(["1 A [closed]", "2 Bx [open]", "  Paragraph [empty] [current]", "  pb", "  pc"]);
    const after = await changes(page);
    expect(after.removed).toBe(0);
    await page.close();
  });

  test("a hidden pane changes nothing while the text is typed, and shows the text when it is shown again", async () => {
    const page = await open(S("A‸") + P("pa"));
    await frame(page);
    await page.evaluate(() => ((document.querySelector("nav.outline") as HTMLElement).style.display = "none"));
    await frame(page);
    await watch(page);
    await page.keyboard.type("bc");
    await frame(page);
    expect(await changes(page)).toEqual({ added: 0, removed: 0, texts: [] });
    await page.evaluate(() => ((document.querySelector("nav.outline") as HTMLElement).style.display = ""));
    await page.waitForFunction(() => document.querySelector("nav.outline .node-text")?.textContent === "1 Abc");
    await page.close();
  });

  test("typing leaves the pane where the user scrolled it; moving to another node brings its row into view", async () => {
    const many = Array.from({ length: 60 }, (_, i) => P(`p${i}`)).join("");
    const page = await open(P("first‸") + many);
    await frame(page);
    await page.evaluate(() => ((document.querySelector("nav.outline") as HTMLElement).scrollTop = 800));
    expect(await page.evaluate(() => document.querySelector("nav.outline")!.scrollTop)).toBe(800);
    await page.keyboard.type("x");
    await frame(page);
    expect(await page.evaluate(() => document.querySelector("nav.outline")!.scrollTop)).toBe(800);
    await page.keyboard.press("Control+End");
    await frame(page);
    await frame(page);
    const shown = await page.evaluate(() => {
      const nav = (document.querySelector("nav.outline") as HTMLElement).getBoundingClientRect();
      const row = (document.querySelector("nav.outline .row.current") as HTMLElement).getBoundingClientRect();
      return row.top >= nav.top && row.bottom <= nav.bottom;
    });
    expect(shown).toBe(true);
    await page.close();
  });

  test("a long list of rows comes in chunks that are drawn only near the visible part, in order through changes", async () => {
    const many = Array.from({ length: 300 }, (_, i) => P(`p${i}`)).join("");
    const page = await open(P("first‸") + many);
    await frame(page);
    const chunks = () =>
      page.evaluate(() =>
        Array.from(document.querySelectorAll("nav.outline .tree > li.chunk"), (chunk) => ({
          rows: chunk.querySelectorAll(".row").length,
          role: `${chunk.getAttribute("role")} ${chunk.firstElementChild?.getAttribute("role")}`,
          drawn: chunk.firstElementChild!.checkVisibility({ contentVisibilityAuto: true }),
        })),
      );
    // The browser decides which chunks are near the visible part after a frame or two.
    await expect.poll(async () => (await chunks()).map((c) => c.drawn)).toEqual([true, false, false, false, false]);
    const before = await chunks();
    expect(before.map((c) => c.rows)).toEqual([64, 64, 64, 64, 45]);
    expect(new Set(before.map((c) => c.role))).toEqual(new Set(["none none"]));
    const rows = await tree(page);
    expect(rows.slice(0, 3)).toEqual(["first [current]", "p0", "p1"]);
    expect(rows.at(-1)).toBe("p299");
    // A new paragraph near the start moves one row into each later chunk; the end comes into view.
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("new");
    await frame(page);
    expect((await tree(page)).slice(0, 3)).toEqual(["first", "new [current]", "p0"]);
    await page.keyboard.press("Control+End");
    await frame(page);
    await frame(page);
    await expect.poll(async () => (await chunks()).map((c) => c.drawn)).toEqual([false, false, false, false, true]);
    expect((await chunks()).map((c) => c.rows)).toEqual([64, 64, 64, 64, 46]);
    expect((await tree(page)).at(-1)).toBe("p299 [current]");
    await page.close();
  });
});
