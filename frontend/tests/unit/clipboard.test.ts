import { describe, expect, it } from "vitest";
import "../../src/editor/clipboard";
import { clipboardFragment, clipboardRecord, copyFragment, pasteData } from "../../src/editor/clipboard";
import { mediaStore } from "../../src/output/media";
import { doc } from "./commandHelpers";

const E = (html: string): string => html.replaceAll("¦", "\u200b");
const shown = (el: Element | null): string => (el?.innerHTML ?? "").replaceAll("\u200b", "¦");

describe("copy", () => {
  it.each([
    [
      "part of one paragraph, formats kept",
      `<w-paragraph>¦a[b<span class="bold">c]d</span>¦</w-paragraph>`,
      `<w-paragraph>¦b<span class="bold">c</span>¦</w-paragraph>`,
      "bc",
    ],
    [
      "from a heading into the next paragraph",
      `<w-section>¦He[ad¦</w-section><w-paragraph>¦te]xt¦</w-paragraph>`,
      `<w-section>¦ad¦</w-section><w-paragraph>¦te¦</w-paragraph>`,
      "ad\nte",
    ],
    [
      "inside a footnote, as a paragraph",
      `<w-paragraph>¦a<w-footnote><w-footnote-icon></w-footnote-icon>¦n[ot]e¦</w-footnote>¦</w-paragraph>`,
      `<w-paragraph>¦ot¦</w-paragraph>`,
      "ot",
    ],
  ])("%s", (_, html, fragment, text) => {
    const d = doc(html);
    const before = d.root.innerHTML;
    const copied = copyFragment(d.editor);
    expect(shown(copied)).toBe(fragment);
    expect(clipboardRecord(copied as Element).text).toBe(text);
    expect(d.root.innerHTML).toBe(before);
    d.run("copy");
    expect(d.session.clipboard?.text).toBe(text);
  });

  it("keeps the session clipboard for a collapsed selection; cut removes the text", () => {
    const d = doc(`<w-paragraph>¦a‸b¦</w-paragraph>`);
    d.session.clipboard = { html: "<p>old</p>", text: "old" };
    d.run("copy");
    expect(d.session.clipboard?.text).toBe("old");
    const c = doc(`<w-paragraph>¦a[bc]d¦</w-paragraph>`);
    c.run("cut");
    expect(c.session.clipboard?.text).toBe("bc");
    expect(c.shown()).toBe(`<w-paragraph>¦a‸d¦</w-paragraph>`);
  });

  it("carries pictures as data URLs and stores them again on paste", () => {
    const name = mediaStore.add(new Uint8Array([7, 7, 7]), "image/png");
    const d = doc(`<w-paragraph>¦[a¦</w-paragraph><w-figure><w-image src="${name}"></w-image><w-caption-title>¦¦</w-caption-title><w-caption>¦b]¦</w-caption></w-figure>`);
    const record = clipboardRecord(copyFragment(d.editor) as Element);
    expect(record.html).toContain(`src="data:image/png;base64,BwcH"`);
    mediaStore.images.delete(name);
    const fragment = clipboardFragment(document, record, "w-paragraph");
    expect(fragment.querySelector("w-image")?.getAttribute("src")).toBe(name);
    expect(mediaStore.get(name)).toEqual(new Uint8Array([7, 7, 7]));
  });
});

describe("paste", () => {
  it("turns foreign text into paragraphs, line by line", () => {
    const d = doc(`<w-paragraph>¦‸¦</w-paragraph>`);
    d.run("paste", { text: "one\n\n  two  \r\nthree" });
    expect(d.root.querySelectorAll("w-paragraph").length).toBe(3);
    expect(d.root.textContent?.replaceAll("\u200b", "")).toMatch(/^one\s*two\s*three$/);
    const h = doc(`<w-paragraph>¦‸¦</w-paragraph>`);
    h.run("paste", { html: `<p>first <b>bold</b> <a href="https://x.org">link</a></p>\n<p>second<img src="x.png"></p>` });
    expect(h.root.querySelector("span, a, w-image")).toBeNull();
    expect(Array.from(h.root.children, (c) => c.textContent?.replaceAll("\u200b", ""))).toEqual(["first bold link", "second"]);
  });

  it("breaks the text of HTML without a plain text where a browser breaks its lines", () => {
    const h = doc(`<w-paragraph>¦‸¦</w-paragraph>`);
    h.run("paste", {
      html:
        `<h1>Only html</h1><p>here,\n  one   line</p>second para<br>third<ul><li>an item</li><li>another</li></ul>` +
        `<table><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table><pre>x\n  y</pre>`,
    });
    expect(Array.from(h.root.children, (c) => c.textContent?.replaceAll("\u200b", ""))).toEqual([
      "Only html", "here, one line", "second para", "third", "an item", "another", "a b", "c", "x", "y",
    ]);
  });

  it("types text into code, keeping line ends, and undoes with the typing", () => {
    const d = doc(`<w-verbatim>¦‸¦</w-verbatim>`);
    d.run("insertText", "x");
    d.run("paste", { text: "a\r\nb\rc" });
    expect(d.shown()).toBe(`<w-verbatim>¦xa\nb\nc‸¦</w-verbatim>`);
    d.run("undo");
    expect(d.shown()).toBe(`<w-verbatim>¦‸¦</w-verbatim>`);
  });

  it("cleans pasted fragments: scripts, javascript links and img go, data pictures stay", () => {
    const d = doc(`<w-paragraph>¦‸¦</w-paragraph>`);
    const html = E(
      `<w-fragment><w-paragraph>¦a<span class="link" href="java\tscript:alert(1)">b</span><img src="x" onerror="bad()">¦</w-paragraph>` +
        `<script>bad()</script><w-figure><w-image src="data:image/png;base64,AQID"></w-image><w-caption-title>¦¦</w-caption-title><w-caption>¦¦</w-caption></w-figure>` +
        `<w-figure><w-image src="data:text/html;base64,AQID"></w-image><w-caption-title>¦¦</w-caption-title><w-caption>¦¦</w-caption></w-figure></w-fragment>`,
    );
    const fragment = clipboardFragment(document, { html, text: "ignored" }, "w-paragraph");
    expect(fragment.querySelector("script, img, [href]")).toBeNull();
    const images = fragment.querySelectorAll("w-image");
    expect(images.length).toBe(1);
    expect(images[0].getAttribute("src")).toBe(mediaStore.add(new Uint8Array([1, 2, 3]), "image/png"));
    d.run("paste", { html });
    expect(d.root.querySelector("script, img, [href]")).toBeNull();
    expect(d.root.querySelectorAll("w-image").length).toBe(1);
  });

  it("pastes copied blocks back as the same elements", () => {
    const d = doc(`<w-section>¦[Head¦</w-section><w-paragraph>¦te<span class="italic">xt</span>]¦</w-paragraph>`);
    d.run("copy");
    const e = doc(`<w-paragraph>¦‸¦</w-paragraph>`);
    e.run("paste", d.session.clipboard);
    expect(e.root.querySelector("w-section")?.textContent).toBe(E("¦Head¦"));
    expect(e.root.querySelector("span.italic")?.textContent).toBe("xt");
  });
});

describe("paste events", () => {
  const png = new File([new Uint8Array([137, 80, 78, 71])], "a.png", { type: "image/png" });
  const data = (types: Record<string, string>, files: File[]) => ({ getData: (type: string) => types[type] ?? "", files });

  it("inserts pasted pictures as figures, but a fragment that carries files pastes the fragment", async () => {
    const d = doc(`<w-paragraph>¦a‸¦</w-paragraph>`);
    await pasteData(d.session, data({ "text/plain": "ignored" }, [png, new File(["x"], "a.txt", { type: "text/plain" })]));
    expect(d.root.querySelectorAll("w-figure w-image").length).toBe(1);
    expect(d.root.textContent).not.toContain("ignored");
    const e = doc(`<w-paragraph>¦a‸¦</w-paragraph>`);
    await pasteData(e.session, data({ "text/html": E(`<w-fragment><w-section>¦Head¦</w-section><w-paragraph>¦b¦</w-paragraph></w-fragment>`) }, [png]));
    expect(e.root.querySelector("w-figure")).toBeNull();
    expect(e.root.querySelector("w-section")?.textContent).toBe(E("¦Head¦"));
  });
});
