import { beforeAll, describe, expect, it } from "vitest";
import { firesideTemplate, loadFiresideTemplate } from "../../src/templates/fireside/index";
import { classFor, templateClasses } from "../../src/editor/registry";
import { anatomyComparison, golden, output, t, templateDoc, Z } from "./templateHelpers";

beforeAll(() => {
  loadFiresideTemplate();
});

const BR = "<w-line-break></w-line-break>";
const letterhead = (name: string, sender: string, recipient: string): string =>
  `<w-letterhead><w-name>${name}</w-name><w-sender>${sender}</w-sender><w-recipient>${recipient}</w-recipient></w-letterhead>`;

describe("the letter", () => {
  it("carries its own elements and no other", () => {
    expect(templateClasses().map((c) => c.tag).sort()).toEqual(
      [
        "w-body",
        "w-enumeration-item",
        "w-enumeration-list",
        "w-fragment",
        "w-item",
        "w-item-list",
        "w-letterhead",
        "w-line-break",
        "w-name",
        "w-paragraph",
        "w-recipient",
        "w-sender",
      ].sort(),
    );
    expect(firesideTemplate.formats.map((f) => f.group)).not.toContain("code");
    expect(firesideTemplate.formats.map((f) => f.group)).not.toContain("color");
    expect(firesideTemplate.formats.map((f) => f.group)).not.toContain("font");
  });

  it("writes the letterhead as its head call, line breaks kept, and joins the blocks by an empty line", () => {
    const d = templateDoc(
      letterhead(t("Ann"), `${Z}1 Road${BR}Town${Z}`, t("Bob")) +
        `<w-paragraph>${t("Dear Bob,")}</w-paragraph><w-item-list><w-item>${t("one")}</w-item></w-item-list>`,
      { "text-font": "georgia" },
    );
    const body = output(d.root);
    expect(body).toBe(
      "#show: Letter.with(\n  title: [Ann],\n  from-details: [1 Road#linebreak();Town],\n  to-details: [Bob],\n)\n\n" +
        "#Paragraph[Dear Bob,]\n\n#ItemList(\n  [one],\n)",
    );
  });

  it("keeps the letterhead first and whole when it is empty", () => {
    const d = templateDoc(`<w-paragraph>${t("x")}</w-paragraph>` + letterhead(t(""), t(""), t("")));
    expect(d.root.firstElementChild?.localName).toBe("w-letterhead");
    expect(output(d.root.firstElementChild)).toBe("#show: Letter.with(\n  title: [],\n  from-details: [],\n  to-details: [],\n)");
  });

  it("lets only line breaks stay inside paragraphs and items", () => {
    const d = templateDoc(
      `<w-paragraph>${Z}a<w-footnote><w-footnote-icon></w-footnote-icon>${t("n")}</w-footnote>b${BR}c${Z}</w-paragraph>` +
        `<w-item-list><w-item>${Z}x<w-math>${t("y")}</w-math>${Z}</w-item></w-item-list>`,
    );
    expect(d.root.querySelector("w-footnote, w-math, w-footnote-icon")).toBeNull();
    expect(d.root.querySelector("w-paragraph w-line-break")).not.toBeNull();
    expect(classFor("w-paragraph")?.allowedInline).toEqual(["w-line-break"]);
  });

  it("declares Enter in the letterhead's parts as a line break that never leaves them", () => {
    for (const tag of ["w-name", "w-sender", "w-recipient"]) {
      const cls = classFor(tag)!;
      expect([cls.enterInMiddle, cls.enterAtStart, cls.enterWhenEmpty, cls.followedBy()]).toEqual(["line-break", "line-break", "line-break", null]);
    }
  });
});

describe("the letter's settings", () => {
  const setting = (name: string) => firesideTemplate.parameters!.find((s) => s.attribute === name)!;

  it.each([
    ["warm", '#set page(fill: rgb("f4f1eb"))'],
    ["white", '#set page(fill: rgb("ffffff"))'],
    ["gray", '#set page(fill: rgb("eeeeec"))'],
  ])("background %s writes %s", (value, line) => {
    expect(setting("background").output(value)).toBe(line);
  });

  it("writes the gray background after the preamble, and hides page numbers by default", () => {
    const d = templateDoc(`<w-body background="gray">${letterhead(t("A"), t("B"), t("C"))}</w-body>`, { background: "gray" });
    expect(d.source()).toContain('\n#set page(fill: rgb("eeeeec"))\n#show: Letter.with(');
    expect(setting("page-numbers").byDefault).toBe("Hidden");
    expect(setting("margins").byDefault).toBe("2.1 cm");
    expect(firesideTemplate.parameters!.map((s) => s.attribute)).toEqual([
      "paper",
      "margins",
      "page-numbers",
      "text-size",
      "line-spacing",
      "language",
      "background",
    ]);
  });

  it("ships Hanken Grotesk in eight faces with its licence", () => {
    const fonts = firesideTemplate.output!.fonts!;
    expect(fonts).toHaveLength(9);
    expect(fonts.filter((f) => /HankenGrotesk-/.test(f))).toHaveLength(8);
    expect(fonts.some((f) => /OFL/.test(f))).toBe(true);
  });
});

describe("the letter's documents", () => {
  it.each([
    ["sample", async () => firesideTemplate.sampleDocument],
    ["example", async () => firesideTemplate.example!()],
  ])("the %s has the source of its golden file", async (kind, html) => {
    const d = templateDoc(await html());
    expect(d.violations()).toEqual([]);
    const source = d.source();
    expect(source).toBe(golden(`fireside-${kind}.qrl`, source));
  });

  it("the new document starts with the letterhead", () => {
    const d = templateDoc(firesideTemplate.newDocument);
    expect(d.root.firstElementChild?.localName).toBe("w-letterhead");
    expect(d.source().startsWith("// Generated by Tarvel, fireside template.\n")).toBe(true);
  });
});

describe("the anatomy page", () => {
  it("lists the template's own elements as new", async () => {
    const { news } = await anatomyComparison();
    expect(news.sort()).toEqual(["w-letterhead", "w-name", "w-recipient", "w-sender"]);
  });
});
