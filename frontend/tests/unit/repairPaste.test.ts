// Pasting a repaired fragment: the repair after insertion trusts the
// fragment's own repair inside its blocks and looks only where they meet the
// document. It must leave exactly what the plain repair leaves (search from
// the top again after every fix), a valid document, and check each pasted node
// a bounded number of times.
import { describe, expect, it } from "vitest";
import "../../src/editor/clipboard";
import { clipboardFragment, type ClipboardRecord } from "../../src/editor/clipboard";
import { Session, runCommand } from "../../src/editor/commands";
import { insertFragment } from "../../src/editor/insert";
import { RULES, repair, repairCounts, setRepairSearch, validate } from "../../src/editor/repair";
import { Editor, fragmentTransaction } from "../../src/editor/transaction";
import { t, useDocumentTemplate } from "./helpers";

const E = (html: string): string => html.replaceAll("¦", "\u200b");

interface Copy {
  root: HTMLElement;
  editor: Editor;
  session: Session;
}

/** A document repaired once, as an opened one is, with the caret at "‸". */
function opened(html: string): Copy {
  const root = document.createElement("w-body");
  root.innerHTML = E(html);
  document.body.append(root);
  const editor = new Editor(root);
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const text = n as Text;
    const i = text.data.indexOf("‸");
    if (i < 0) continue;
    text.deleteData(i, 1);
    editor.selection = { anchor: { node: text, offset: i }, focus: { node: text, offset: i } };
    break;
  }
  editor.transaction(() => repair(editor));
  editor.clearHistory();
  return { root, editor, session: new Session(editor) };
}

const state = (copy: Copy): string => copy.root.outerHTML + JSON.stringify(copy.editor.snapshot());

/** Runs the command in both copies, the second repaired the plain way. */
function both(fast: Copy, plain: Copy, name: string, arg?: unknown): void {
  const record = arg === undefined ? { name } : { name, arg };
  runCommand(fast.session, record);
  setRepairSearch("restart");
  try {
    runCommand(plain.session, record);
  } finally {
    setRepairSearch("changed");
  }
}

const fragment = (html: string): ClipboardRecord => ({ html: E(`<w-fragment>${html}</w-fragment>`) });

describe("pasting a fragment that needs repair where it meets the document", () => {
  useDocumentTemplate();

  // [what, document, record, whether its blocks are taken as repaired]
  const cases: [string, string, ClipboardRecord, boolean][] = [
    [
      "list items into the middle of a paragraph",
      `<w-paragraph>¦ab‸cd¦</w-paragraph>`,
      fragment(`<w-item>¦one¦</w-item><w-item depth="2">¦two¦</w-item>`),
      true,
    ],
    [
      "table cells into a paragraph",
      `<w-paragraph>¦ab‸cd¦</w-paragraph><w-paragraph>¦after¦</w-paragraph>`,
      fragment(`<w-cell>¦a¦</w-cell><w-cell>¦b¦</w-cell><w-paragraph>¦p¦</w-paragraph>`),
      true,
    ],
    [
      "rows into a table's cell, which takes no blocks",
      `<w-table><w-row><w-cell>¦a‸¦</w-cell><w-cell>¦b¦</w-cell></w-row></w-table>`,
      fragment(`<w-row><w-cell>¦c¦</w-cell></w-row><w-row><w-cell>¦d¦</w-cell><w-cell>¦e¦</w-cell></w-row>`),
      false,
    ],
    [
      "a table cut short of a row, whose grid the fragment mended, into a list item",
      `<w-item-list><w-item>¦x‸y¦</w-item><w-item depth="2">¦z¦</w-item></w-item-list>`,
      fragment(`<w-paragraph>¦p¦</w-paragraph><w-table><w-row><w-cell>¦a¦</w-cell><w-cell>¦b¦</w-cell></w-row><w-row><w-cell>¦c¦</w-cell></w-row></w-table><w-paragraph>¦q¦</w-paragraph>`),
      true,
    ],
    [
      "lists at both edges, beside lists of the same kind",
      `<w-item-list><w-item>¦x‸y¦</w-item></w-item-list>`,
      fragment(
        `<w-item-list><w-item>¦one¦</w-item><w-item depth="2">¦deeper¦</w-item></w-item-list><w-paragraph>¦p¦</w-paragraph>` +
          `<w-item-list><w-item depth="1">¦two¦</w-item><w-item depth="2">¦three¦</w-item></w-item-list>`,
      ),
      true,
    ],
    [
      "items nested deeper than the list they land in allows, at the edges",
      `<w-enumeration-list><w-enumeration-item>¦a‸b¦</w-enumeration-item></w-enumeration-list>`,
      fragment(`<w-item>¦one¦</w-item><w-item depth="2">¦two¦</w-item><w-item depth="3">¦three¦</w-item>`),
      true,
    ],
    [
      "identifiers that clash with the document's and references that dangle there",
      `<w-section w-id="r1">¦S¦</w-section><w-paragraph>¦see <w-ref to="r1" form="full"></w-ref> a‸b¦</w-paragraph>`,
      fragment(
        `<w-paragraph>¦x¦</w-paragraph><w-table w-id="r1"><w-row><w-cell>¦a¦</w-cell></w-row></w-table>` +
          `<w-paragraph>¦to <w-ref to="r1" form="full"></w-ref> and <w-ref to="zz" form="full"></w-ref>¦</w-paragraph>`,
      ),
      true,
    ],
    [
      "a title and a paragraph after the document's own title",
      `<w-title>¦T¦</w-title><w-paragraph>¦a‸b¦</w-paragraph>`,
      fragment(`<w-paragraph>¦p¦</w-paragraph><w-title>¦Other¦</w-title><w-subtitle>¦Sub¦</w-subtitle>`),
      true,
    ],
    [
      "formats a heading does not take, joined into it at the start",
      `<w-section>¦He‸ad¦</w-section>`,
      fragment(`<w-paragraph>¦a <span class="bold">b</span>¦</w-paragraph><w-paragraph>¦<span class="italic">c</span> d¦</w-paragraph>`),
      true,
    ],
    [
      "spaces on both sides of the seams",
      `<w-paragraph>¦ab ‸cd¦</w-paragraph>`,
      fragment(`<w-paragraph>¦ lead¦</w-paragraph><w-paragraph>¦tail ¦</w-paragraph>`),
      true,
    ],
    [
      "headings shifted below the caret's heading (the fragment changed after its repair)",
      `<w-section>¦S¦</w-section><w-subsection>¦T‸¦</w-subsection>`,
      fragment(`<w-section>¦A¦</w-section><w-paragraph>¦p¦</w-paragraph><w-subsubsection>¦B¦</w-subsubsection>`),
      false,
    ],
    [
      "lines of plain text into a list item",
      `<w-item-list><w-item>¦a‸b¦</w-item></w-item-list>`,
      { text: "one\ntwo\n  three  " },
      true,
    ],
    [
      "lines of plain text into a footnote, which takes no blocks",
      `<w-paragraph>¦a<w-footnote><w-footnote-icon></w-footnote-icon>¦n‸ote¦</w-footnote>¦</w-paragraph>`,
      { text: "one\ntwo" },
      false,
    ],
  ];

  it.each(cases)("%s", (_, html, record, trusted) => {
    document.body.replaceChildren();
    const fast = opened(html);
    const plain = opened(html);
    expect(state(fast)).toBe(state(plain));
    const taken = repairCounts.repairedInserts;
    both(fast, plain, "paste", record);
    expect(repairCounts.repairedInserts > taken).toBe(trusted);
    expect(state(fast)).toBe(state(plain));
    expect(validate(fast.root, fast.editor.selection)).toEqual([]);
    // History replays the same nodes: undo and redo leave what they leave the plain way.
    for (const name of ["undo", "redo", "undo"]) {
      both(fast, plain, name);
      expect(state(fast), name).toBe(state(plain));
      expect(validate(fast.root, fast.editor.selection), name).toEqual([]);
    }
  });
});

describe("a fragment changed after its repair", () => {
  useDocumentTemplate();

  it.each([
    ["through an editor", (f: Element) => fragmentTransaction(f, (e) => e.insertText(f.querySelector("w-paragraph")?.firstChild as Text, 1, "  x"), false)],
    ["by hand", (f: Element) => void (f.querySelector("w-paragraph") as Element).append(document.createElement("w-item-list"))],
  ])("is checked throughout again when changed %s", (_, change) => {
    document.body.replaceChildren();
    const copy = opened(`<w-paragraph>¦ab‸cd¦</w-paragraph>`);
    const pasted = clipboardFragment(document, { text: "one\ntwo\nthree" }, "w-paragraph");
    change(pasted);
    const taken = repairCounts.repairedInserts;
    insertFragment(copy.editor, pasted);
    expect(repairCounts.repairedInserts).toBe(taken);
    expect(validate(copy.root, copy.editor.selection)).toEqual([]);
  });
});

/** Blocks of every common kind, all valid as they stand. */
function validBlocks(n: number): string {
  const blocks: string[] = [];
  for (let i = 0; blocks.length < n; i++) {
    switch (i % 6) {
      case 0:
        blocks.push(`<w-section>${t(`Section ${i}`)}</w-section>`);
        break;
      case 1:
        blocks.push(`<w-paragraph>\u200bWords ${i} with <span class="bold">bold</span> ones\u200b</w-paragraph>`);
        break;
      case 2:
        blocks.push(`<w-item-list><w-item>${t("one")}</w-item><w-item depth="2">${t("two")}</w-item><w-item>${t("three")}</w-item></w-item-list>`);
        break;
      case 3:
        blocks.push(`<w-table><w-caption-title>${t("")}</w-caption-title><w-table-caption>${t("")}</w-table-caption><w-row><w-cell>${t("a")}</w-cell><w-cell>${t("b")}</w-cell></w-row><w-row><w-cell>${t("c")}</w-cell><w-cell>${t("d")}</w-cell></w-row></w-table>`);
        break;
      case 4:
        blocks.push(`<w-math-block><w-math-icon></w-math-icon>${t("x^2")}</w-math-block>`);
        break;
      default:
        blocks.push(`<w-paragraph>${t(`Paragraph ${i}`)}</w-paragraph>`);
    }
  }
  return blocks.join("");
}

/** Every element and text node under the element, the element included. */
function nodesOf(el: Element): Node[] {
  const out: Node[] = [el];
  const walker = document.createTreeWalker(el);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) out.push(n);
  return out;
}

/** Runs the body counting every node's checks. */
function counted(body: () => void): Map<Node, number> {
  const nodes = new Map<Node, number>();
  repairCounts.nodes = nodes;
  try {
    body();
  } finally {
    repairCounts.nodes = null;
  }
  return nodes;
}

describe("pasting a large valid fragment", () => {
  useDocumentTemplate();
  const childRules = RULES.filter((rule) => rule.tupleAt !== undefined).length;

  it("checks each node once per rule in the fragment's repair, and inside its blocks not again after insertion", () => {
    document.body.replaceChildren();
    const copy = opened(`<w-paragraph>¦first¦</w-paragraph><w-paragraph>¦ab‸cd¦</w-paragraph><w-paragraph>¦last¦</w-paragraph>`);
    const html = E(`<w-fragment>${validBlocks(300)}</w-fragment>`);
    let pasted: Element | null = null;
    const own = counted(() => {
      pasted = clipboardFragment(document, { html }, "w-paragraph");
    });
    const fragmentNodes = nodesOf(pasted as unknown as Element);
    // The fragment's blocks were valid: its repair changed nothing and asked each element once per rule.
    expect(Math.max(...fragmentNodes.map((n) => own.get(n) ?? 0))).toBeLessThanOrEqual(RULES.length);
    const blocks = Array.from((pasted as unknown as Element).children);
    expect(blocks.length).toBe(300);
    const taken = repairCounts.repairedInserts;
    const after = counted(() => insertFragment(copy.editor, pasted as unknown as Element));
    expect(repairCounts.repairedInserts - taken).toBe(300);
    expect(validate(copy.root, copy.editor.selection)).toEqual([]);
    // Where the fragment meets the document: its first and last blocks, joined with the halves of the split
    // paragraph, and the blocks beside them, whose neighbours the joins changed.
    const edges = new Set([...blocks.slice(0, 2), ...blocks.slice(-2)].flatMap(nodesOf));
    for (const block of blocks.slice(2, -2)) {
      // A block in the middle is checked only as a child of its new parent, once per rule relating it to its siblings.
      expect(after.get(block) ?? 0, block.outerHTML).toBeLessThanOrEqual(childRules);
      for (const inner of nodesOf(block).slice(1)) if (!edges.has(inner)) expect(after.get(inner) ?? 0, block.outerHTML).toBe(0);
    }
    let total = 0;
    for (const [node, n] of after) if (!edges.has(node)) total += n;
    expect(total).toBeLessThanOrEqual(childRules * blocks.length);
  });

  // Into a list item, the lines' paragraphs are lifted out of the list together, which splits around them
  // once, and every rule looks at each of them once more where they land.
  it.each([
    ["a paragraph", `<w-paragraph>¦ab‸cd¦</w-paragraph>`, 0, 1],
    ["a list item", `<w-item-list><w-item>¦ab‸cd¦</w-item></w-item-list>`, 2, 2],
  ])("pastes many lines of text into %s at a cost per line that does not grow with their number", (_, html, lists, looks) => {
    const checksOf = (lines: number): number => {
      document.body.replaceChildren();
      const copy = opened(html);
      const text = Array.from({ length: lines }, (_, i) => `Line ${i} with  two spaces\tand a tab`).join("\n");
      const before = repairCounts.checks;
      const comparisons = repairCounts.comparisons;
      runCommand(copy.session, { name: "paste", arg: { text } });
      // The moved paragraphs are looked at in a walk's order, not sought one by one among each other: the
      // orderings by walking the tree stay a few, whatever the number of lines.
      expect(repairCounts.comparisons - comparisons).toBeLessThan(200);
      expect(copy.root.children.length).toBe(lines + lists);
      expect(copy.root.querySelectorAll("w-paragraph").length).toBe(lines);
      expect(validate(copy.root, copy.editor.selection)).toEqual([]);
      return repairCounts.checks - before;
    };
    const small = checksOf(100);
    const large = checksOf(400);
    // Each line's paragraph: every rule once in the fragment, a second look after each of its two fixes, the
    // rules relating it to its new siblings once, and the seams.
    expect(large).toBeLessThanOrEqual(400 * looks * (RULES.length + 10));
    expect(large / small).toBeLessThan(4.2);
  });
});
