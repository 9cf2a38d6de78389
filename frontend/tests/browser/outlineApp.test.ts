// The outline pane on the shipped page: mounted in the grid's second column,
// showing the new document's tree, and a click on a row moving the caret there.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startApp, type TestApp } from "./browser";

let app: TestApp;
beforeAll(async () => {
  app = await startApp();
});
afterAll(async () => {
  await app?.close();
});

describe("the outline pane on the page", () => {
  test("shows the new document's tree beside the text and moves the caret to a clicked section", async () => {
    const page = await app.open();
    await page.waitForSelector("#app.tarvel > nav.outline .row");
    const rows = () =>
      page.evaluate(() =>
        Array.from(document.querySelectorAll("#app > nav.outline .row")).map((row) => {
          const text = (row.querySelector(".node-text")?.textContent ?? "").slice(0, 20);
          const open = row.parentElement?.getAttribute("aria-expanded");
          return `${text}${open ? ` ${open}` : ""}${row.classList.contains("current") ? " *" : ""}`;
        }),
      );
    expect(await rows()).toEqual(["My document *", "Type a title: it rep", "1 How Tarvel works false", "2 When it is written false"]);
    const place = await page.evaluate(() => {
      const nav = (document.querySelector("#app > nav.outline") as HTMLElement).getBoundingClientRect();
      const text = (document.querySelector("#app section.editor") as HTMLElement).getBoundingClientRect();
      return { left: nav.left, width: nav.width, textLeft: text.left };
    });
    expect(place).toEqual({ left: 64, width: 260, textLeft: 324 });

    await page.locator("#app > nav.outline .row", { hasText: "2 When it is written" }).click();
    await page.waitForFunction(() => document.querySelector("#app > nav.outline .row.current")?.textContent?.includes("When it is written"));
    expect(await page.evaluate(() => document.activeElement?.classList.contains("text"))).toBe(true);
    await page.keyboard.type("Zq");
    const heading = await page.evaluate(() => document.querySelectorAll("#app w-section")[1].textContent?.replaceAll("\u200b", ""));
    expect(heading).toBe("ZqWhen it is written");
    await page.close();
  });
});

describe("the outline of a paper", () => {
  test("numbers a subsection with its section's numeral and its own letter, as the page does", async () => {
    const page = await app.open(undefined, "?template=ieee");
    await page.waitForSelector("#app.tarvel > nav.outline .row");
    // Open every section so that the subsection's row is drawn.
    for (let i = 0; i < 5; i++) {
      const closed = page.locator('#app > nav.outline li[aria-expanded="false"] > .row > .toggle');
      if ((await closed.count()) === 0) break;
      await closed.first().click();
    }
    const texts = await page.evaluate(() => Array.from(document.querySelectorAll("#app > nav.outline .node-text"), (t) => t.textContent ?? ""));
    expect(texts.filter((t) => /Measuring the page/.test(t))).toEqual([expect.stringMatching(/^I+\.A Measuring the page$/)]);
    expect(texts.some((t) => /^\d+\.\d+ /.test(t))).toBe(false);
    await page.close();
  });
});
