// Themes and the settings dialog in a real browser: the theme blocks of the
// shipped style sheet, the caret and desk choices per theme, and the drawings
// that follow the theme.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { startApp, startBrowser, type TestApp, type TestBrowser } from "./browser";

const here = path.dirname(fileURLToPath(import.meta.url));
const shots = process.env.TARVEL_SHOTS;

let app: TestApp;
let browser: TestBrowser;
let themes: string;
beforeAll(async () => {
  [app, browser, themes] = await Promise.all([
    startApp(),
    startBrowser(),
    readFile(path.join(here, "../../src/ui/styles/themes.css"), "utf8"),
  ]);
});
afterAll(async () => {
  await app?.close();
  await browser?.close();
});

/** The sRGB channels (0–255) of a computed colour, whatever its notation. */
function channels(colour: string): number[] {
  const rgb = /^rgba?\((\d+(?:\.\d+)?),\s*(\d+(?:\.\d+)?),\s*(\d+(?:\.\d+)?)/.exec(colour);
  if (rgb) return rgb.slice(1, 4).map(Number);
  const srgb = /^color\(srgb ([\d.]+) ([\d.]+) ([\d.]+)/.exec(colour);
  if (srgb) return srgb.slice(1, 4).map((c) => Number(c) * 255);
  throw new Error(`unknown colour ${colour}`);
}

const hex = (h: string): number[] => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const mix = (a: string, share: number, b: string): number[] => hex(a).map((c, i) => c * share + hex(b)[i] * (1 - share));

async function openShipped(): Promise<Page> {
  const page = await app.open();
  await page.waitForSelector("#app.tarvel section.editor .text > w-body > w-title");
  await page.waitForSelector("dialog.settings", { state: "attached" });
  return page;
}

async function painted(page: Page, theme: string): Promise<{ border: string; scheme: string; uiBorder: string }> {
  return page.evaluate((id) => {
    document.documentElement.setAttribute("data-theme", id);
    let probe = document.getElementById("probe");
    if (!probe) {
      probe = document.createElement("div");
      probe.id = "probe";
      probe.style.border = "1px solid var(--ui-border)";
      document.body.append(probe);
    }
    const root = getComputedStyle(document.documentElement);
    return {
      border: getComputedStyle(probe).borderTopColor,
      scheme: root.colorScheme,
      uiBorder: root.getPropertyValue("--ui-border").trim(),
    };
  }, theme);
}

describe("the shipped page's themes", () => {
  test("derive the palette themes' colours by mixing, let contrast override, and set the colour scheme", async () => {
    const page = await openShipped();
    expect(await page.evaluate(() => document.documentElement.dataset.theme)).toBe("normal");
    const nord = await painted(page, "nord");
    const want = mix("#d8dee9", 0.2, "#3b4252");
    channels(nord.border).forEach((c, i) => expect(c).toBeCloseTo(want[i], 0));
    expect(nord.scheme).toBe("dark");

    const contrast = await painted(page, "contrast");
    expect(channels(contrast.border)).toEqual([255, 255, 255]);
    expect(contrast.uiBorder).toBe("#fff");
    expect((await painted(page, "dark")).scheme).toBe("dark");
    expect((await painted(page, "sepia")).scheme).toBe("light");
    const normal = await painted(page, "normal");
    expect([normal.scheme, normal.uiBorder]).toEqual(["light", "#ddd"]);
    await page.close();
  });

  test("the dialog keeps the theme's caret per theme, resets, and is read back after a reload", async () => {
    const page = await openShipped();
    await page.evaluate(() => (document.querySelector("dialog.settings") as HTMLDialogElement).showModal());
    const theme = page.locator("dialog.settings #settings-field-theme");
    const caret = page.locator("dialog.settings #settings-field-caret-color");
    const rainbow = page.locator("dialog.settings input[type=checkbox]");
    const caretPaint = () =>
      page.evaluate(() => (document.querySelector("#app .text") as HTMLElement).style.getPropertyValue("--caret-background"));

    await theme.selectOption("dark");
    expect(await caret.inputValue()).toBe("#ffffff");
    await caret.fill("#ff0000");
    expect(await caretPaint()).toBe("#ff0000");
    await theme.selectOption("normal");
    expect(await caret.inputValue()).toBe("#000000");
    expect(await caretPaint()).toBe("");
    await theme.selectOption("dark");
    expect(await caret.inputValue()).toBe("#ff0000");
    expect(await caretPaint()).toBe("#ff0000");

    await rainbow.check();
    expect(await caret.isDisabled()).toBe(true);
    expect(await caret.inputValue()).toBe("#ffffff");
    await theme.selectOption("nord");
    expect(await caret.inputValue()).toBe("#eceff4");
    if (shots) {
      await page.screenshot({ path: path.join(shots, "settings-nord.png") });
    }

    await page.reload();
    await page.waitForSelector("dialog.settings", { state: "attached" });
    const after = await page.evaluate(() => ({
      theme: document.documentElement.dataset.theme,
      stored: JSON.parse(localStorage.getItem("tarvel.settings") ?? "null").colors.dark,
    }));
    expect(after).toEqual({ theme: "nord", stored: { caretColor: "rainbow", deskColor: null } });

    await page.evaluate(() => (document.querySelector("dialog.settings") as HTMLDialogElement).showModal());
    await page.locator("dialog.settings button", { hasText: "Reset" }).click();
    const reset = await page.evaluate(() => ({
      theme: document.documentElement.dataset.theme,
      colors: Object.values(JSON.parse(localStorage.getItem("tarvel.settings") ?? "null").colors),
    }));
    expect(reset.theme).toBe("normal");
    expect(reset.colors.every((c) => JSON.stringify(c) === '{"caretColor":null,"deskColor":null}')).toBe(true);
    expect(await theme.inputValue()).toBe("normal");

    // A click on the backdrop closes the dialog and gives the text the focus.
    await page.mouse.click(5, 5);
    expect(await page.evaluate(() => (document.querySelector("dialog.settings") as HTMLDialogElement).open)).toBe(false);
    expect(await page.evaluate(() => document.activeElement?.classList.contains("text"))).toBe(true);
    await page.close();
  });

  test("the Page tab writes the paper on the root, and undo moves the select back at once", async () => {
    const page = await openShipped();
    await page.evaluate(() => (document.querySelector("dialog.settings") as HTMLDialogElement).showModal());
    await page.click("#settings-page-tab");
    const paper = page.locator("#settings-page select").nth(1);
    await paper.selectOption({ label: "Letter" });
    expect(await page.evaluate(() => document.querySelector("#app w-body")?.getAttribute("paper"))).toBe("us-letter");
    if (shots) await page.screenshot({ path: path.join(shots, "settings-page.png") });
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+z");
    expect(await page.evaluate(() => document.querySelector("#app w-body")?.hasAttribute("paper"))).toBe(false);
    expect(await paper.evaluate((s: HTMLSelectElement) => s.selectedOptions[0].textContent)).toBe("As the template (A4)");
    await page.close();
  });
});

describe("drawings and the theme", () => {
  test("a collapsed formula is drawn again in the new text colour when the theme changes, not when the caret does", async () => {
    const page = await browser.open({
      html: "<w-paragraph>¦a‸¦</w-paragraph><w-math-block collapsed=\"\"><w-math-icon></w-math-icon>¦x^2¦</w-math-block>",
      settings: true,
      css: `${themes} .text { color: var(--page-text); }`,
    });
    await page.waitForFunction(() => window.harness.drawings.length > 0);
    const colours = () =>
      page.evaluate(() => window.harness.drawings.map((s) => /fill: rgb\("([^"]+)"\)/.exec(s)?.[1] ?? "?"));
    expect(await colours()).toEqual(["#222222"]);
    await page.evaluate(() => {
      const d = window.harness.settings!;
      d.update({ ...d.settings, theme: "dark" });
    });
    await page.waitForFunction(() => window.harness.drawings.length > 1);
    expect(await colours()).toEqual(["#222222", "#dcdcdc"]);
    await page.evaluate(() => window.harness.settings!.chooseColors({ caretColor: "#00ff00" }));
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
    expect(await colours()).toEqual(["#222222", "#dcdcdc"]);
    await page.close();
  });
});
