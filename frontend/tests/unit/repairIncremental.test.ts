// The repair that looks only where a command changed the document must leave
// exactly what the plain repair leaves (search from the top again after every
// fix): two copies of a document take the same random commands, one repaired
// where it changed, the other the plain way, and must stay identical.
import { describe, expect, it } from "vitest";
import "../../src/editor/clipboard";
import { Session, runCommand, type CommandRecord } from "../../src/editor/commands";
import { installFormatCommands } from "../../src/editor/formatsCommands";
import {
  collapsedAncestor,
  modelPosition,
  normalizePosition,
  positionAfter,
  positionPath,
  type Position,
} from "../../src/editor/position";
import { inlineNodes, isTextNode, textElementOf } from "../../src/editor/text";
import { repair, repairCounts, ScratchEdit, setRepairSearch, type RepairSearch } from "../../src/editor/repair";
import { Editor } from "../../src/editor/transaction";
import { documentTemplate } from "../../src/templates/document/document";
import { t, useDocumentTemplate } from "./helpers";

/** A small deterministic generator (mulberry32). */
function generator(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let x = Math.imul(a ^ (a >>> 15), 1 | a);
    x = (x + Math.imul(x ^ (x >>> 7), 61 | x)) ^ x;
    return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
  };
}

interface Copy {
  root: HTMLElement;
  editor: Editor;
  session: Session;
}

function copyOf(html: string): Copy {
  const root = document.createElement("w-body");
  root.innerHTML = html;
  document.body.append(root);
  const editor = new Editor(root);
  editor.transaction(() => repair(editor));
  editor.clearHistory();
  return { root, editor, session: new Session(editor) };
}

const MIXED = [
  documentTemplate.sampleDocument,
  `<w-item-list><w-item>${t("one")}</w-item><w-item depth="2">${t("two")}</w-item><w-item>${t("three")}</w-item></w-item-list>`,
  `<w-enumeration-list><w-enumeration-item>${t("first")}</w-enumeration-item><w-enumeration-item>${t("second")}</w-enumeration-item></w-enumeration-list>`,
  `<w-table><w-row><w-cell>${t("a")}</w-cell><w-cell>${t("b")}</w-cell></w-row><w-row><w-cell>${t("c")}</w-cell><w-cell>${t("d")}</w-cell></w-row></w-table>`,
  `<w-section w-id="r1">${t("Later")}</w-section>`,
  `<w-paragraph>${t("See ")}<w-ref to="r1"></w-ref>${t(" and  more")}</w-paragraph>`,
  `<w-paragraph>${t("A  <span class=\"bold\">bold</span> word")}</w-paragraph>`,
  `<w-math-block><w-math-icon></w-math-icon>${t("x^2")}</w-math-block>`,
].join("");

const TEXTS = ["a", "b", " ", "  ", "xy ", "\u00a0", "\t", "q w"];
const FORMATS = ["bold", "italic", "underline", "highlight"];
const CONVERSIONS = ["w-paragraph", "w-section", "w-subsubsection", "w-subsection", "w-item", "w-enumeration-item", "w-quote", "w-title"];
const INSERTS = ["w-footnote", "w-table", "w-math-block", "w-rule", "w-page-break", "w-item-list"];
const PLAIN = ["one", "one\ntwo", "a\n\nb\nc", " x ", "p\nq\nr\ns"];
const SIMPLE = [
  "deleteBackward",
  "deleteForward",
  "deleteWordBackward",
  "deleteWordForward",
  "enter",
  "lineBreak",
  "indent",
  "outdent",
  "copy",
  "cut",
  "paste",
  "undo",
  "redo",
];
const MOVES = ["forward", "backward", "wordForward", "wordBackward", "documentStart", "documentEnd"];

/** A random place in a random text node; with `near`, in one of the few text nodes around it. */
function randomPosition(root: Element, random: () => number, near: Position | null = null): Position | null {
  const texts: Text[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) texts.push(n as Text);
  if (texts.length === 0) return null;
  let i = Math.floor(random() * texts.length);
  if (near) i = Math.max(0, Math.min(texts.length - 1, texts.indexOf(near.node as Text) + Math.floor(random() * 7) - 3));
  const node = texts[i];
  return { node, offset: Math.floor(random() * (node.length + 1)) };
}

function randomCommand(root: Element, random: () => number): CommandRecord {
  const pick = <T,>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
  // A short document grows again by pasting lines.
  if (root.children.length < 8 && random() < 0.3) return { name: "paste", arg: { text: "m\nn\no\np" } };
  const r = random();
  if (r < 0.005) return { name: "selectAll" };
  if (r < 0.15) {
    const anchor = randomPosition(root, random);
    if (!anchor) return { name: "selectAll" };
    const focus = random() < 0.6 ? anchor : (randomPosition(root, random, anchor) ?? anchor);
    return { name: "select", arg: { anchor: positionPath(root, anchor), focus: positionPath(root, focus) } };
  }
  if (r < 0.4) return { name: "insertText", arg: pick(TEXTS) };
  if (r < 0.45) return { name: "applyFormat", arg: { class: pick(FORMATS) } };
  if (r < 0.5) return { name: "convert", arg: pick(CONVERSIONS) };
  if (r < 0.55) return { name: "insertElement", arg: pick(INSERTS) };
  if (r < 0.6) return { name: "paste", arg: { text: pick(PLAIN) } };
  if (r < 0.63) {
    // References make identifiers, and deleting their targets or themselves drops them again.
    const targets = Array.from(root.children)
      .map((c, i) => [c, i] as const)
      .filter(([c]) => /^w-(sub)*section$|^w-table$|^w-figure$/.test(c.localName));
    if (targets.length > 0) return { name: "insertReference", arg: { to: [pick(targets)[1]] } };
  }
  if (r < 0.7) return { name: random() < 0.5 ? "move" : "extend", arg: pick(MOVES) };
  return { name: pick(SIMPLE) };
}

function attempt(copy: Copy, command: CommandRecord): string {
  try {
    runCommand(copy.session, command);
    return "";
  } catch (error) {
    return String(error);
  }
}

const state = (copy: Copy): string => copy.root.outerHTML + JSON.stringify(copy.editor.snapshot());

async function runScript(seed: number, steps: number, html: string): Promise<void> {
  document.body.replaceChildren();
  const random = generator(seed);
  const fast = copyOf(html);
  const plain = copyOf(html);
  expect(state(fast)).toBe(state(plain));
  let failures = 0;
  const changed = repairCounts.changed;
  for (let step = 0; step < steps; step++) {
    // A long synchronous run would keep the test worker from answering its runner.
    if (step % 50 === 49) await new Promise((resolve) => setTimeout(resolve, 0));
    const command = randomCommand(fast.root, random);
    const failed = attempt(fast, command);
    setRepairSearch("restart");
    let failedPlain: string;
    try {
      failedPlain = attempt(plain, command);
    } finally {
      setRepairSearch("changed");
    }
    const where = `seed ${seed}, step ${step}: ${JSON.stringify(command)}`;
    expect(failed, where).toBe(failedPlain);
    expect(state(fast), where).toBe(state(plain));
    if (failed) failures++;
  }
  // The script must mostly do something, and through the repair of what changed.
  expect(failures).toBeLessThan(steps / 4);
  expect(repairCounts.changed - changed).toBeGreaterThan(steps / 4);
}

const TAGS = [
  "w-paragraph", "w-section", "w-subsection", "w-title", "w-subtitle", "w-item-list", "w-item", "w-enumeration-list",
  "w-enumeration-item", "w-table", "w-row", "w-cell", "w-footnote", "w-ref", "w-quote", "w-figure", "w-caption",
  "w-line-break", "w-math-block", "w-page-break", "span", "b", "w-unknown",
];
const BITS = ["a", " ", "  ", "\u200b", "\u200bx\u200b", "\t", "", "word"];

/** A random, mostly broken tree: any tag in any place, stray text, marks, identifiers and depths. */
function messyHtml(random: () => number, depth = 0): string {
  const pick = <T,>(list: readonly T[]): T => list[Math.floor(random() * list.length)];
  let html = "";
  const n = 1 + Math.floor(random() * (depth === 0 ? 5 : 3));
  for (let i = 0; i < n; i++) {
    if (depth > 2 || random() < 0.3) {
      html += pick(BITS);
      continue;
    }
    const tag = pick(TAGS);
    const attributes: string[] = [];
    if (random() < 0.15) attributes.push(`w-join="j${Math.floor(random() * 3)}"`);
    if (random() < 0.1) attributes.push(`w-id="r${Math.floor(random() * 3)}"`);
    if (tag === "w-ref") attributes.push(`to="r${Math.floor(random() * 3)}"`);
    if (random() < 0.15) attributes.push(`depth="${Math.floor(random() * 4)}"`);
    if (tag === "span") attributes.push(`class="${pick(["bold", "italic", "bold italic", "", "nope"])}"`);
    html += `<${tag} ${attributes.join(" ")}>${messyHtml(random, depth + 1)}</${tag}>`;
  }
  return html;
}

function repairedBy(mode: RepairSearch, html: string): string {
  const root = document.createElement("w-body");
  root.innerHTML = html;
  document.body.replaceChildren(root);
  setRepairSearch(mode);
  try {
    repair(new ScratchEdit(root));
  } finally {
    setRepairSearch("changed");
  }
  return root.outerHTML;
}

describe("the sweep over a whole root", () => {
  useDocumentTemplate();

  it("leaves what the plain repair leaves, over random broken documents", async () => {
    const random = generator(7);
    for (let i = 0; i < 60; i++) {
      if (i % 10 === 9) await new Promise((resolve) => setTimeout(resolve, 0));
      const html = messyHtml(random);
      expect(repairedBy("whole", html), html).toBe(repairedBy("restart", html));
    }
  }, 120000);
});

describe("the repair of what changed", () => {
  useDocumentTemplate();
  installFormatCommands();

  it.each([1, 2, 3, 4, 5])("leaves what the plain repair leaves, over a random script (seed %i)", async (seed) => {
    await runScript(seed, 600, MIXED);
  }, 120000);

  it("leaves what the plain repair leaves in a document of plain paragraphs", async () => {
    await runScript(11, 300, Array.from({ length: 40 }, (_, i) => `<w-paragraph>${t(`line ${i}`)}</w-paragraph>`).join(""));
  });
});

/** The model position by the plain search over every inline text of the root. */
function plainModelPosition(root: Element, node: Node, offset: number): Position | null {
  const texts: Text[] = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const te = textElementOf(n);
    if (te && inlineNodes(te).includes(n as Text)) texts.push(n as Text);
  }
  if (texts.length === 0) return null;
  const collapsed = collapsedAncestor(root, node);
  if (collapsed) return positionAfter(root, collapsed);
  if (isTextNode(node) && texts.includes(node)) return normalizePosition({ node, offset: Math.min(offset, node.length) });
  const a: Node | null = isTextNode(node) ? node : (node.childNodes[offset] ?? null);
  const found = texts.find((t) => {
    if (a) return t === a || a.contains(t) || !!(a.compareDocumentPosition(t) & Node.DOCUMENT_POSITION_FOLLOWING);
    return !node.contains(t) && !!(node.compareDocumentPosition(t) & Node.DOCUMENT_POSITION_FOLLOWING);
  });
  if (found) return normalizePosition({ node: found, offset: 0 });
  const last = texts[texts.length - 1];
  return normalizePosition({ node: last, offset: last.length });
}

describe("reading a point of the page's selection", () => {
  useDocumentTemplate();

  it("finds what the search over every text finds, from any node and offset of the document", () => {
    const root = document.createElement("w-body");
    root.innerHTML = MIXED.replace("<w-footnote", '<w-footnote collapsed=""') + `<w-paragraph>${t("")}</w-paragraph><w-rule></w-rule>`;
    document.body.replaceChildren(root);
    const nodes: Node[] = [root];
    const walker = document.createTreeWalker(root);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) nodes.push(n);
    for (const node of nodes) {
      const length = isTextNode(node) ? node.length : node.childNodes.length;
      for (let offset = 0; offset <= length; offset++) {
        expect(modelPosition(root, node, offset), `${node.nodeName} ${offset}`).toEqual(plainModelPosition(root, node, offset));
      }
    }
  });
});
