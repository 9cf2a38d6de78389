// Keys and input events in a real browser: every edit goes through a command.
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

describe("keys", () => {
  test("smoke", async () => {
    const page = await browser.open({ html: "<w-paragraph>¦ab‸cd¦</w-paragraph>" });
    await page.keyboard.type("X");
    expect(await shown(page)).toBe("<w-paragraph>¦abX‸cd¦</w-paragraph>");
    await page.keyboard.press("Control+b");
    console.log(await commands(page));
  });
});
