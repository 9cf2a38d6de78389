// The shipped page's start: the address decides the template, the splash and
// the chooser; the chooser's choices keep the page or move to another
// template's page; the card and anatomy pages of the chooser's frames.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { strFromU8, strToU8, unzipSync, zipSync } from "fflate";
import type { Page } from "playwright-core";
import { startApp, type TestApp } from "./browser";

let app: TestApp;
beforeAll(async () => {
  app = await startApp();
});
afterAll(async () => {
  await app?.close();
});

const Z = "\u200b";

/** The cards' frames load the whole page each: most tests need none of them. */
async function noCards(page: Page): Promise<void> {
  await page.route(/[?&]card$/, (route) => route.fulfill({ contentType: "text/html", body: "" }).catch(() => undefined));
}

/** Waits for the editor with its first document and the caret in the text. */
async function editorReady(page: Page): Promise<void> {
  await page.waitForSelector("#app.tarvel section.editor .text > w-body > w-title");
  await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
}

const rootLook = (page: Page) => page.evaluate(() => document.querySelector("#app .text > w-body")?.getAttribute("look") ?? null);
const address = (page: Page) => page.evaluate(() => location.pathname + location.search);
const titleText = (page: Page) =>
  page.evaluate(() => (document.querySelector("#app w-body > w-title")?.textContent ?? "").replaceAll("\u200b", ""));

/** The document of this window's autosave record, or nothing before the first write. */
async function autosavedHtml(page: Page): Promise<string> {
  const bytes = await page.evaluate(
    () =>
      new Promise<number[]>((resolve) => {
        const id = sessionStorage.getItem("tarvel.tab") ?? "";
        const request = indexedDB.open("tarvel-autosave", 1);
        request.onupgradeneeded = () => request.result.createObjectStore("documents");
        request.onerror = () => resolve([]);
        request.onsuccess = () => {
          const db = request.result;
          const get = db.transaction("documents").objectStore("documents").get(id);
          get.onsuccess = () => {
            db.close();
            const found = (get.result as { bytes?: Uint8Array } | undefined)?.bytes;
            resolve(found instanceof Uint8Array ? Array.from(found) : []);
          };
          get.onerror = () => resolve([]);
        };
      }),
  );
  if (bytes.length === 0) return "";
  return strFromU8(unzipSync(Uint8Array.from(bytes))["document.html"] ?? new Uint8Array());
}

function tarvelFile(template: string, title: string): Buffer {
  const manifest = { format: "tarvel", formatVersion: 1, template, templateVersion: 1, tarvelVersion: "0000000" };
  const html = `<w-body><w-title>${Z}${title}${Z}</w-title><w-paragraph>${Z}Handed over.${Z}</w-paragraph></w-body>`;
  return Buffer.from(zipSync({ "manifest.json": strToU8(JSON.stringify(manifest)), "document.html": strToU8(html) }));
}

function wordFile(text: string): Buffer {
  const W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  return Buffer.from(
    zipSync({
      "[Content_Types].xml": strToU8(
        '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
          '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
          '<Default Extension="xml" ContentType="application/xml"/>' +
          '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
      ),
      "_rels/.rels": strToU8(
        '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
          '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
      ),
      "word/document.xml": strToU8(
        `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${W}"><w:body><w:p><w:r><w:t>${text}</w:t></w:r></w:p></w:body></w:document>`,
      ),
    }),
  );
}

/** Opens the chooser's file picker and gives it the file. */
async function pickInChooser(page: Page, file: { name: string; buffer: Buffer }): Promise<void> {
  const chooser = page.waitForEvent("filechooser");
  await page.click("dialog.chooser button.open");
  await (await chooser).setFiles({ name: file.name, mimeType: "application/octet-stream", buffer: file.buffer });
}

describe("starting the page", () => {
  test("with no query: the editor in Basic, neither splash nor chooser, the mascot and the caret in the text", async () => {
    const page = await app.open();
    await editorReady(page);
    const shape = await page.evaluate(() => {
      const app = document.getElementById("app") as HTMLElement;
      const mascot = app.querySelector(":scope > img.mascot") as HTMLImageElement;
      const box = mascot.getBoundingClientRect();
      const style = getComputedStyle(mascot);
      return {
        children: Array.from(app.children, (c) => `${c.localName}.${c.className}`),
        mascot: { alt: mascot.alt, draggable: mascot.draggable, pointer: style.pointerEvents, width: box.width, height: box.height },
        fromRight: innerWidth - box.right,
        fromBottom: innerHeight - box.bottom,
        loaded: mascot.complete && mascot.naturalWidth > 0,
        dialogs: document.querySelectorAll("dialog.splash, dialog.chooser").length,
      };
    });
    expect(shape).toEqual({
      children: ["aside.menu", "nav.outline", "section.editor", "img.mascot"],
      mascot: { alt: "", draggable: false, pointer: "none", width: 32, height: 32 },
      fromRight: 51,
      fromBottom: 12,
      loaded: true,
      dialogs: 0,
    });
    expect(await rootLook(page)).toBe("basic");
    await page.close();
  });

  test("?template=modern loads the look and leaves the bare path in the address bar", async () => {
    const page = await app.open(undefined, "?template=modern");
    await editorReady(page);
    expect(await rootLook(page)).toBe("modern");
    expect(await address(page)).toBe("/");
    await page.close();
  });

  test("?splash&choose shows the splash, then the chooser as it fades, and gives the focus back", async () => {
    const page = await app.open(noCards, "?splash&choose");
    await page.waitForSelector("dialog.splash[open]");
    const splash = await page.evaluate(() => {
      const dialog = document.querySelector("dialog.splash") as HTMLDialogElement;
      const text = (document.querySelector(".text") as HTMLElement).getBoundingClientRect();
      const box = dialog.getBoundingClientRect();
      return {
        label: dialog.getAttribute("aria-label"),
        heading: dialog.querySelector("h1")?.textContent,
        tagline: dialog.querySelector(".tagline")?.textContent,
        backdrop: dialog.previousElementSibling?.className,
        inside: box.left >= text.left && box.right <= text.right && box.top >= text.top,
        chooser: document.querySelector("dialog.chooser") !== null,
      };
    });
    expect(splash).toEqual({
      label: "Tarvel",
      heading: "Tarvel",
      tagline: "The structured word processor",
      backdrop: "splash-backdrop",
      inside: true,
      chooser: false,
    });
    await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
    // The chooser comes while the splash fades; the splash goes 900 ms later.
    await page.waitForFunction(
      () => document.querySelector("dialog.chooser[open]") !== null && document.querySelector("dialog.splash[data-closing]") !== null,
    );
    await page.waitForFunction(() => document.querySelector("dialog.splash, .splash-backdrop") === null);
    expect(await page.locator("dialog.chooser[open]").count()).toBe(1);
    await page.close();
  });

  test("a key closes the splash at once, and without choose no chooser follows", async () => {
    const page = await app.open(undefined, "?splash");
    await page.waitForSelector("dialog.splash[open]");
    await page.keyboard.press("Shift");
    expect(await page.evaluate(() => document.querySelector("dialog.splash")?.hasAttribute("data-closing"))).toBe(true);
    await page.waitForFunction(() => document.querySelector("dialog.splash") === null);
    expect(await page.locator("dialog.chooser").count()).toBe(0);
    await page.close();
  });

  test("a reload after typing restores the document with neither splash nor chooser; ?choose&nosplash takes a fresh identity", async () => {
    const page = await app.open(noCards);
    page.on("dialog", (dialog) => void dialog.accept());
    await editorReady(page);
    await page.keyboard.type("Kept");
    await expect.poll(() => autosavedHtml(page), { timeout: 10000 }).toContain(`${Z}Kept${Z}`);
    const first = await page.evaluate(() => sessionStorage.getItem("tarvel.tab"));

    await page.reload();
    await page.waitForFunction(() => document.querySelector("#app w-title")?.textContent?.includes("Kept"));
    await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
    expect(await page.locator("dialog.splash, dialog.chooser").count()).toBe(0);
    expect(await page.evaluate(() => sessionStorage.getItem("tarvel.tab"))).toBe(first);

    // As New opens it: the opener's autosave stays with the opener.
    await page.goto(`${app.url}?choose&nosplash`);
    await page.waitForSelector("dialog.chooser[open]");
    expect(await titleText(page)).toBe("My document");
    expect(await page.evaluate(() => sessionStorage.getItem("tarvel.tab"))).not.toBe(first);
    expect(await page.locator("dialog.splash").count()).toBe(0);
    expect(await address(page)).toBe("/");
    await page.close();
  });
});

describe("the chooser", () => {
  const withStored = (key: string) => async (page: Page) => {
    await noCards(page);
    await page.addInitScript((stored) => {
      if (localStorage.getItem("tarvel.template") === null) localStorage.setItem("tarvel.template", stored);
    }, key);
  };

  test("lists the groups in order with the singles last, focuses the stored template's card, and ignores Escape", async () => {
    const page = await app.open(withStored("modern"), "?choose&nosplash");
    await page.waitForSelector("dialog.chooser[open]");
    const shape = await page.evaluate(() => {
      const dialog = document.querySelector("dialog.chooser") as HTMLDialogElement;
      const labels = (selector: string) => Array.from(dialog.querySelectorAll(selector), (s) => s.getAttribute("aria-label"));
      return {
        label: dialog.getAttribute("aria-label"),
        modal: dialog.matches(":modal"),
        groups: labels(".types > section.type"),
        singles: labels(".types > .singles > section.type"),
        last: dialog.querySelector(".types")?.lastElementChild?.className,
        focused: (document.activeElement as HTMLElement | null)?.dataset.template,
        frame: (() => {
          const frame = dialog.querySelector('button.card[data-template="modern"] iframe') as HTMLIFrameElement;
          return { src: frame.getAttribute("src"), tab: frame.tabIndex, hidden: frame.getAttribute("aria-hidden"), loading: frame.getAttribute("loading") };
        })(),
        look: document.querySelector("#app .text > w-body")?.getAttribute("look"),
        background: getComputedStyle(dialog).backgroundColor,
      };
    });
    expect(shape).toEqual({
      label: "Start",
      modal: true,
      groups: ["Document", "Book"],
      singles: ["Paper", "Letter", "CV", "Exercises", "Recipes", "Novel"],
      last: "singles",
      focused: "modern",
      frame: { src: "?template=modern&card", tab: -1, hidden: "true", loading: "lazy" },
      // Choosing without a template in the address loads the stored one.
      look: "modern",
      background: "rgb(28, 29, 33)",
    });
    // The second Escape may close the dialog (a page can refuse only one Escape per user
    // action); its close event, a task of its own, opens it again.
    await page.keyboard.press("Escape");
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => (document.querySelector("dialog.chooser") as HTMLDialogElement).matches(":modal"));
    expect(await page.evaluate(() => (document.querySelector("dialog.chooser") as HTMLDialogElement).matches(":modal"))).toBe(true);
    await page.close();
  });

  test("a card click stores its key and moves to its page, with no splash and the bare path", async () => {
    const page = await app.open(withStored("modern"), "?choose&nosplash");
    await page.waitForSelector("dialog.chooser[open]");
    const moved = page.waitForURL(/\?template=basic$/);
    await page.click('dialog.chooser button.card[data-template="basic"]');
    await moved;
    await editorReady(page);
    expect(await rootLook(page)).toBe("basic");
    expect(await address(page)).toBe("/");
    expect(await page.evaluate(() => localStorage.getItem("tarvel.template"))).toBe("basic");
    expect(await page.locator("dialog.splash, dialog.chooser").count()).toBe(0);
    await page.close();
  });

  test.each([false, true])("a card of the page's own template closes after its fade, or at once with reduced motion (%s)", async (reduce) => {
    const page = await app.open(async (p) => {
      await withStored("basic")(p);
      if (reduce) await p.emulateMedia({ reducedMotion: "reduce" });
    }, "?choose&nosplash");
    await page.waitForSelector("dialog.chooser[open]");
    const right = await page.evaluate(() => {
      const card = document.querySelector('dialog.chooser button.card[data-template="basic"]') as HTMLButtonElement;
      card.click();
      const dialog = document.querySelector("dialog.chooser");
      return dialog === null ? "gone" : dialog.hasAttribute("data-closing") ? "closing" : "open";
    });
    expect(right).toBe(reduce ? "gone" : "closing");
    await page.waitForFunction(() => document.querySelector("dialog.chooser") === null);
    await page.waitForFunction(() => document.activeElement?.classList.contains("text"));
    expect(await address(page)).toBe("/");
    await page.close();
  });

  test("a picked Word file keeps the template", async () => {
    const page = await app.open(withStored("modern"), "?choose&nosplash");
    page.on("dialog", (dialog) => void dialog.accept());
    await page.waitForSelector("dialog.chooser[open]");
    await pickInChooser(page, { name: "letter.docx", buffer: wordFile("From Word") });
    await page.waitForFunction(() => document.querySelector("#app w-body")?.textContent?.includes("From Word"));
    expect(await page.locator("dialog.chooser").count()).toBe(0);
    expect(await rootLook(page)).toBe("modern");
    expect(await address(page)).toBe("/");
    await page.close();
  });

  test("a saved document of another template is handed off and opens on that template's page, which skips its splash", async () => {
    const page = await app.open(async (p) => {
      await withStored("modern")(p);
      // As a browser not under automation: the next page's splash would be due.
      await p.addInitScript(() => Object.defineProperty(Navigator.prototype, "webdriver", { get: () => false }));
    }, "?choose&nosplash");
    page.on("dialog", (dialog) => void dialog.accept());
    await page.waitForSelector("dialog.chooser[open]");
    // A document of the `document` template, picked on the Modern page, goes to that template's page.
    const moved = page.waitForURL(/\?template=document$/);
    await pickInChooser(page, { name: "report.tarvel", buffer: tarvelFile("document", "Handed") });
    await moved;
    // Once the file is open and the busy notice gone, the start has decided on its splash.
    await page.waitForFunction(
      () => document.querySelector("#app w-title")?.textContent?.includes("Handed") && !document.documentElement.classList.contains("is-busy"),
    );
    expect(await page.evaluate(() => navigator.webdriver)).toBe(false);
    expect(await page.locator("dialog.splash, dialog.chooser").count()).toBe(0);
    expect(await address(page)).toBe("/");
    expect(await page.evaluate(() => sessionStorage.getItem("tarvel.splashSeen"))).toBeNull();
    // Opening a file is no choice of template.
    expect(await page.evaluate(() => localStorage.getItem("tarvel.template"))).toBe("modern");
    await page.close();
  });

  test("the side menu's Open takes a document of another template to that template's page, after the unsaved-changes question", async () => {
    const page = await app.open();
    await editorReady(page);
    await page.keyboard.type("Changed");
    const questions: string[] = [];
    let agree = false;
    page.on("dialog", (dialog) => {
      questions.push(`${dialog.type()}: ${dialog.message()}`);
      void (agree || dialog.type() === "beforeunload" ? dialog.accept() : dialog.dismiss());
    });
    // Refused: the document stays and no file is asked for.
    await page.click("aside.menu button.menu-button.open");
    await expect.poll(() => questions.length).toBe(1);
    expect(questions[0]).toBe("confirm: The document has unsaved changes. Discard them?");
    expect(await titleText(page)).toBe("Changed");

    agree = true;
    const chooser = page.waitForEvent("filechooser");
    await page.click("aside.menu button.menu-button.open");
    const moved = page.waitForURL(/\?template=ieee/);
    await (await chooser).setFiles({ name: "paper.tarvel", mimeType: "application/octet-stream", buffer: tarvelFile("ieee", "Paper") });
    await moved;
    await page.waitForFunction(() => document.querySelector("#app .text > w-body")?.textContent?.includes("Paper") && !document.documentElement.classList.contains("is-busy"));
    expect(await page.evaluate(() => document.getElementById("app")?.dataset.template)).toBe("ieee");
    // The question was asked once for the whole move, not again by the page as it left.
    expect(questions).toHaveLength(2);
    await page.close();
  });

  test("a Quorel file opened from the side menu keeps its references as text", async () => {
    const page = await app.open();
    await editorReady(page);
    const chooser = page.waitForEvent("filechooser");
    await page.click("aside.menu button.menu-button.open");
    const source = "= Weather\n\nSee @weather for more, and <here> the rest.\n";
    await (await chooser).setFiles({ name: "notes.qrl", mimeType: "text/plain", buffer: Buffer.from(source) });
    await page.waitForFunction(() => document.querySelector("#app .text w-body > w-paragraph")?.textContent?.includes("See"));
    const text = await page.evaluate(() => (document.querySelector("#app .text w-body > w-paragraph")?.textContent ?? "").replaceAll("\u200b", ""));
    expect(text).toBe("See @weather for more, and the rest.");
    await page.close();
  });

  test("offers the unsaved document of a window that is gone, not of one that lives, and recovers it once", async () => {
    const first = await app.open(noCards);
    await editorReady(first);
    await first.keyboard.type("Lost work");
    // The autosave is written half a second after the last key.
    await expect.poll(() => autosavedHtml(first)).toContain("Lost work");
    const context = first.context();
    const open = async () => {
      const page = await context.newPage();
      await noCards(page);
      await page.goto(`${app.url}?choose&nosplash`);
      await page.waitForSelector("dialog.chooser[open]");
      return page;
    };
    const recoverButtons = (page: Page) => page.locator("dialog.chooser .recover-document").allTextContents();
    // While its window lives, its document is that window's.
    const beside = await open();
    expect(await recoverButtons(beside)).toEqual([]);
    // The window's page ends (closing one page here would end them all).
    await first.goto("about:blank");
    const second = await open();
    expect(await recoverButtons(second)).toEqual(["Recover document.tarvel"]);
    await second.click("dialog.chooser .recover-document");
    await second.waitForFunction(() => !document.querySelector("dialog.chooser"));
    expect(await titleText(second)).toBe("Lost work");
    // Recovered, it counts as unsaved and is this window's autosave now; no other window is offered it again.
    await expect.poll(() => autosavedHtml(second)).toContain("Lost work");
    const third = await open();
    expect(await recoverButtons(third)).toEqual([]);
    await first.close();
  });

  test("alerts for a template that is not installed and for a file that is not a Tarvel document, and stays open", async () => {
    const page = await app.open(withStored("basic"), "?choose&nosplash");
    const alerts: string[] = [];
    page.on("dialog", (dialog) => {
      alerts.push(dialog.message());
      void dialog.accept();
    });
    await page.waitForSelector("dialog.chooser[open]");
    await pickInChooser(page, { name: "odd.tarvel", buffer: tarvelFile("zither", "Odd") });
    await expect.poll(() => alerts.length).toBe(1);
    await pickInChooser(page, { name: "notes.tarvel", buffer: Buffer.from("plain words") });
    await expect.poll(() => alerts.length).toBe(2);
    expect(alerts).toEqual(['The document uses the template "zither", which is not installed.', "The file is not a Tarvel document."]);
    expect(await page.locator("dialog.chooser[open]").count()).toBe(1);
    expect(await titleText(page)).toBe("My document");
    await page.close();
  });
});

describe("the chooser's frames", () => {
  test("?template=basic&card shows the sample in w-body.card in the user's theme, and writes nothing", async () => {
    const page = await app.open(async (p) => {
      await p.addInitScript(() => localStorage.setItem("tarvel.settings", JSON.stringify({ theme: "dark" })));
    }, "?template=basic&card");
    await page.waitForSelector(".text > w-body.card > w-title");
    const card = await page.evaluate(() => ({
      title: document.querySelector("w-body.card > w-title")?.textContent?.replaceAll("\u200b", ""),
      look: document.querySelector("w-body.card")?.getAttribute("look"),
      theme: document.documentElement.dataset.theme,
      shell: document.querySelector("#app aside.menu, dialog") !== null,
      tab: sessionStorage.getItem("tarvel.tab"),
      search: location.search,
    }));
    expect(card).toEqual({ title: "The Hedgehog", look: "basic", theme: "dark", shell: false, tab: null, search: "?template=basic&card" });
    await page.close();
  });

  test("?template=basic&anatomy: its title, no comparison, the 22 rules", async () => {
    const page = await app.open(undefined, "?template=basic&anatomy");
    await page.waitForSelector("body.anatomy main ol.rules");
    const shape = await page.evaluate(() => ({
      title: document.title,
      heading: document.querySelector("main h1")?.textContent,
      headings: Array.from(document.querySelectorAll("main h2"), (h) => h.textContent),
      glance: document.querySelector("main .glance")?.textContent,
      rules: document.querySelectorAll("main ol.rules > li").length,
      first: document.querySelector("main ol.rules > li")?.textContent,
      files: Array.from(document.querySelectorAll("main ul.files > li"), (li) => li.textContent),
    }));
    expect(shape.title).toBe("How Basic is made");
    expect(shape.heading).toBe("Basic");
    expect(shape.headings).not.toContain("What makes it different from Basic");
    expect(shape.glance).not.toContain("only in this template");
    expect(shape.rules).toBe(22);
    expect(shape.first).toBe("text-nodes Adjacent text nodes are one, and empty ones go.");
    expect(shape.files).toContain("src/templates/document/Section.ts");
    await page.close();
  });

  test("the anatomy pop-over's frame gets its address when first opened", async () => {
    const page = await app.open(noCards, "?choose&nosplash");
    await page.waitForSelector("dialog.chooser[open]");
    const frame = 'dialog.chooser #anatomy-basic > iframe';
    expect(await page.getAttribute(frame, "src")).toBeNull();
    await page.click('dialog.chooser .slot[data-template="basic"] .card-action.how');
    await page.waitForSelector("#anatomy-basic:popover-open");
    expect(await page.getAttribute(frame, "src")).toBe("?template=basic&anatomy");
    expect(await page.getAttribute("#anatomy-basic", "aria-label")).toBe("How Basic is made");
    await page.close();
  });
});
