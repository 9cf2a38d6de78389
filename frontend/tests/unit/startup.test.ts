// @vitest-environment-options {"settings": {"navigation": {"disableChildFrameNavigation": true}}}
// The page's start: what the address decides, the stored template, the
// splash's closing and the chooser's choices.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { strToU8, zipSync } from "fflate";
import { chooseTemplate, NOT_TARVEL, type Choice } from "../../src/ui/chooser";
import { showSplash } from "../../src/ui/splash";
import { chooserFlow, HANDOFF_FAILED, openHostDocument, readStartQuery, startChoice, templateOfFile } from "../../src/ui/startPage";
import { readStoredTemplate, storeTemplate, TEMPLATE_KEY } from "../../src/ui/storedTemplate";
import { useDocumentTemplate } from "./helpers";

beforeEach(() => {
  localStorage.clear();
  document.body.replaceChildren();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("what the address decides", () => {
  it.each([
    // search, automated, stored → choosing, key
    ["", true, "modern", false, "basic"],
    ["", false, "modern", true, "modern"],
    ["?template=micro", false, "modern", false, "micro"],
    ["?template=nonesuch", false, "modern", true, "modern"],
    ["?template=nonesuch", true, "modern", false, "basic"],
    ["?choose&nosplash", true, "metropole", true, "metropole"],
    ["?template=micro&choose", true, "metropole", true, "micro"],
  ])("%s (automated %s, stored %s): choosing %s, loads %s", (search, automated, stored, choosing, key) => {
    expect(startChoice(readStartQuery(search), automated, () => stored)).toEqual({ choosing, key });
  });

  it("reads the flags and keeps only a template that is a registry key", () => {
    expect(readStartQuery("?template=book&card&splash")).toEqual({
      template: "book",
      choose: false,
      nosplash: false,
      example: false,
      splash: true,
      card: true,
      anatomy: false,
    });
    expect(readStartQuery("?template=constructor").template).toBeUndefined();
  });
});

describe("the stored template", () => {
  it("reads a registry key back, and the default for anything else or no storage", () => {
    expect(readStoredTemplate()).toBe("basic");
    storeTemplate("metropole");
    expect(localStorage.getItem(TEMPLATE_KEY)).toBe("metropole");
    expect(readStoredTemplate()).toBe("metropole");
    localStorage.setItem(TEMPLATE_KEY, "gone");
    expect(readStoredTemplate()).toBe("basic");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("denied");
    });
    expect(readStoredTemplate()).toBe("basic");
    expect(() => storeTemplate("modern")).not.toThrow();
  });
});

describe("the template a picked file needs", () => {
  const saved = (manifest: unknown) => new File([zipSync({ "manifest.json": strToU8(JSON.stringify(manifest)) }) as BlobPart], "a.tarvel");
  it("is the page's for Word and Quorel files, the named one for a saved document, nothing for others", async () => {
    expect(await templateOfFile(new File(["x"], "Letter.DOCX"), "modern")).toBe("modern");
    expect(await templateOfFile(new File(["x"], "notes.qrl"), "modern")).toBe("modern");
    expect(await templateOfFile(saved({ format: "tarvel", template: "book" }), "modern")).toBe("book");
    expect(await templateOfFile(saved({ format: "other", template: "book" }), "modern")).toBeUndefined();
    expect(await templateOfFile(new File(["plain"], "plain.tarvel"), "modern")).toBeUndefined();
  });
});

describe("the splash", () => {
  function textArea(): HTMLElement {
    const text = document.createElement("div");
    text.className = "text";
    text.tabIndex = 0;
    document.body.append(text);
    text.focus();
    return text;
  }

  it("closes once after 1800 ms: the callback at once, the elements 900 ms later", () => {
    vi.useFakeTimers();
    const text = textArea();
    const closing = vi.fn();
    const splash = showSplash(document.body, closing);
    expect(splash.dialog.open).toBe(true);
    expect(splash.backdrop.nextElementSibling).toBe(splash.dialog);
    expect(document.activeElement).toBe(text);
    vi.advanceTimersByTime(1799);
    expect(closing).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(closing).toHaveBeenCalledTimes(1);
    expect([splash.dialog.hasAttribute("data-closing"), splash.backdrop.hasAttribute("data-closing")]).toEqual([true, true]);
    // Later closings change nothing.
    splash.close();
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "a" }));
    expect(closing).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(899);
    expect(splash.dialog.isConnected).toBe(true);
    vi.advanceTimersByTime(1);
    expect([splash.dialog.isConnected, splash.backdrop.isConnected]).toEqual([false, false]);
  });

  it.each([
    ["a key anywhere", () => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "x", bubbles: true }))],
    ["a click on the backdrop", (s: ReturnType<typeof showSplash>) => s.backdrop.click()],
    ["a click on the splash", (s: ReturnType<typeof showSplash>) => s.dialog.click()],
    ["its cancel", (s: ReturnType<typeof showSplash>) => s.dialog.dispatchEvent(new Event("cancel", { cancelable: true }))],
  ])("closes at once on %s", (_what, act) => {
    vi.useFakeTimers();
    textArea();
    const closing = vi.fn();
    const splash = showSplash(document.body, closing);
    act(splash);
    expect(closing).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(5000);
    expect(closing).toHaveBeenCalledTimes(1);
    expect(splash.dialog.isConnected).toBe(false);
  });
});

describe("the chooser", () => {
  const never = async () => undefined;
  const cardOf = (key: string) => document.querySelector(`dialog.chooser button.card[data-template="${key}"]`) as HTMLButtonElement;

  it("delivers the first choice only, stores its key, and focuses the stored template's card", async () => {
    storeTemplate("micro");
    const chosen = chooseTemplate(document.body, never, never, { reducedMotion: () => true });
    expect(document.activeElement).toBe(cardOf("micro"));
    const thumbnail = cardOf("micro").querySelector(".thumbnail > iframe") as HTMLIFrameElement;
    expect(thumbnail.getAttribute("src")).toBe("?template=micro&card");
    const [modern, basic] = [cardOf("modern"), cardOf("basic")];
    modern.click();
    basic.click();
    expect(await chosen).toEqual({ template: "modern" });
    expect(localStorage.getItem(TEMPLATE_KEY)).toBe("modern");
    expect(document.querySelector("dialog.chooser")).toBeNull();
  });

  it("offers the example and the credit of an entry that has one", async () => {
    const chosen = chooseTemplate(document.body, never, never, { reducedMotion: () => true });
    const slot = document.querySelector('.slot[data-template="metropole"]') as HTMLElement;
    expect(Array.from(slot.querySelectorAll(".actions > button"), (b) => b.textContent)).toEqual([
      "Example",
      "How it's made",
      "Acknowledgements",
    ]);
    expect((slot.querySelector(".example") as HTMLElement).title).toBe("Open the example of Metropole");
    const credit = slot.querySelector("#credit-metropole") as HTMLElement;
    expect(credit.getAttribute("role")).toBe("dialog");
    expect(credit.querySelector("h3")?.textContent).toBe("Acknowledgements: Metropole");
    expect(document.querySelector('.slot[data-template="basic"] .acknowledgements')).toBeNull();
    (slot.querySelector(".example") as HTMLButtonElement).click();
    expect(await chosen).toEqual({ template: "metropole", example: true });
  });

  it("waits 500 ms before delivering, unless reduced motion is preferred", async () => {
    vi.useFakeTimers();
    let choice: Choice | undefined;
    void chooseTemplate(document.body, never, never, { reducedMotion: () => false }).then((c) => (choice = c));
    cardOf("basic").click();
    const dialog = document.querySelector("dialog.chooser") as HTMLDialogElement;
    expect(dialog.hasAttribute("data-closing")).toBe(true);
    await vi.advanceTimersByTimeAsync(499);
    expect(choice).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(choice).toEqual({ template: "basic" });
    expect(dialog.isConnected).toBe(false);
  });

  it("cannot be dismissed: cancel is suppressed, and a close before a choice shows it again", async () => {
    void chooseTemplate(document.body, never, never, { reducedMotion: () => true });
    const dialog = document.querySelector("dialog.chooser") as HTMLDialogElement;
    const cancel = new Event("cancel", { cancelable: true });
    dialog.dispatchEvent(cancel);
    expect(cancel.defaultPrevented).toBe(true);
    dialog.close();
    dialog.dispatchEvent(new Event("close"));
    expect(dialog.open).toBe(true);
  });

  it("opens a picked file with the template it needs, and alerts and stays for one it cannot", async () => {
    const alerts: string[] = [];
    const files = [new File(["a"], "a.tarvel"), new File(["b"], "b.tarvel"), new File(["c"], "c.tarvel")];
    const needs = new Map<File, string | undefined>([
      [files[0], undefined],
      [files[1], "zither"],
      [files[2], "document"],
    ]);
    let next = 0;
    storeTemplate("modern");
    const chosen = chooseTemplate(
      document.body,
      async () => files[next++],
      async (file) => needs.get(file),
      { reducedMotion: () => true, alert: (text) => alerts.push(text) },
    );
    const open = document.querySelector("dialog.chooser button.open") as HTMLButtonElement;
    expect(open.textContent).toBe("Open a document…");
    for (let i = 0; i < 2; i++) {
      open.click();
      await vi.waitFor(() => expect(alerts).toHaveLength(i + 1));
    }
    expect(alerts).toEqual([NOT_TARVEL, 'The document uses the template "zither", which is not installed.']);
    expect(document.querySelector("dialog.chooser")?.hasAttribute("open")).toBe(true);
    open.click();
    expect(await chosen).toEqual({ template: "document", file: files[2] });
    // Opening a file is no choice of template.
    expect(localStorage.getItem(TEMPLATE_KEY)).toBe("modern");
  });
});

describe("the native host's document at start", () => {
  const saved = (template: string) =>
    btoa(String.fromCharCode(...zipSync({ "manifest.json": strToU8(JSON.stringify({ format: "tarvel", template })) })));

  async function withHost(reply: unknown, run: () => Promise<void>): Promise<unknown[]> {
    const calls: unknown[] = [];
    (window as { webkit?: unknown }).webkit = {
      messageHandlers: { tarvel: { postMessage: async (message: unknown) => (calls.push(message), reply) } },
    };
    try {
      await run();
    } finally {
      delete (window as { webkit?: unknown }).webkit;
    }
    return calls;
  }

  it("opens it here when this page's template serves it, else leaves for its template's page", async () => {
    useDocumentTemplate();
    const opened: string[] = [];
    const left: string[] = [];
    const documents = { openFile: async (file: File) => void opened.push(file.name) };
    const focus = vi.fn();
    let settled: boolean[] = [];
    const calls = await withHost({ name: "a.tarvel", data: saved("document") }, async () => {
      settled.push(await openHostDocument(documents, "basic", focus, (a) => left.push(a)));
    });
    expect(calls).toEqual([{ call: "document" }]);
    await withHost({ name: "b.tarvel", data: saved("metropole") }, async () => {
      settled.push(await openHostDocument(documents, "basic", focus, (a) => left.push(a)));
    });
    // A template this build lacks is opened here, which explains itself.
    await withHost({ name: "c.tarvel", data: saved("zither") }, async () => {
      settled.push(await openHostDocument(documents, "basic", focus, (a) => left.push(a)));
    });
    await withHost({ name: "d.docx", data: btoa("x") }, async () => {
      settled.push(await openHostDocument(documents, "metropole", focus, (a) => left.push(a)));
    });
    expect(settled).toEqual([true, true, true, true]);
    expect(opened).toEqual(["a.tarvel", "c.tarvel", "d.docx"]);
    expect(left).toEqual(["/?template=metropole"]);
    expect(focus).toHaveBeenCalledTimes(3);
    settled = [];
    await withHost(null, async () => {
      settled.push(await openHostDocument(documents, "basic", focus, (a) => left.push(a)));
    });
    expect(settled).toEqual([false]);
  });
});

describe("the chooser flow", () => {
  it("alerts when a file cannot be handed to another template's page, shows the chooser again, and keeps the page on its own template", async () => {
    const alerts: string[] = [];
    vi.spyOn(window, "alert").mockImplementation((text?: string) => void alerts.push(String(text)));
    const saved = new File([zipSync({ "manifest.json": strToU8(JSON.stringify({ format: "tarvel", template: "document" })) }) as BlobPart], "r.tarvel");
    const opened: string[] = [];
    const shell = {
      documents: {
        files: { open: async () => saved },
        openFile: async (file: File) => void opened.push(file.name),
        openExample: async () => void opened.push("example"),
      },
      text: { focus: vi.fn() },
    };
    // No storage to hand the file over with (this page has no IndexedDB).
    const flow = chooserFlow(shell as unknown as Parameters<typeof chooserFlow>[0], "basic");
    await vi.waitFor(() => expect(document.querySelector("dialog.chooser button.open")).not.toBeNull());
    (document.querySelector("dialog.chooser button.open") as HTMLButtonElement).click();
    await vi.waitFor(() => expect(alerts).toEqual([HANDOFF_FAILED]));
    // The chooser is there again; the example of this page's own template stays here.
    await vi.waitFor(() => expect(document.querySelector('dialog.chooser:not([data-closing]) .slot[data-template="basic"] .example')).not.toBeNull());
    (document.querySelector('dialog.chooser:not([data-closing]) .slot[data-template="basic"] .example') as HTMLButtonElement).click();
    await flow;
    expect(opened).toEqual(["example"]);
    expect(shell.text.focus).toHaveBeenCalled();
  }, 10000);
});
