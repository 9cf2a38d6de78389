// The element framework: every kind of document element is a class whose
// statics declare its schema. Rules, editor, writers and readers read only
// these statics, so nothing about the document's structure lives elsewhere.
export type ContentKind = "none" | "text" | "children";

export type EnterAction =
  | "split"
  | "split-keep-cursor"
  | "insert-before"
  | "line-break"
  | "newline"
  | "lift"
  | "nothing";

export const ENTER_ACTIONS: readonly EnterAction[] = [
  "split",
  "split-keep-cursor",
  "insert-before",
  "line-break",
  "newline",
  "lift",
  "nothing",
];

export interface PartSpec {
  tag: string;
  creatable: boolean;
}

export interface AttributeDeclaration {
  name: string;
  valid?: (value: string) => boolean;
}

/** Attribute names that carry the properties of a table-like element. */
export interface GridDeclaration {
  colspan: string;
  rowspan: string;
  widths: string;
  width: string;
  header: string;
  lineAbove: string;
  lineBelow: string;
}

/** Run properties a format or an inline element adds in the Word copy. */
export interface RunProperties {
  bold?: boolean;
  italic?: boolean;
  underline?: boolean;
  strike?: boolean;
  script?: "sub" | "super";
  highlight?: boolean;
  smallCaps?: boolean;
  code?: boolean;
  size?: number;
  color?: string;
  font?: string;
  /** true: take the span's value attribute. */
  link?: string | true;
}

export interface WordPictureSource {
  name: string;
  type: string;
  width?: number;
  bytes: () => Promise<Uint8Array | undefined>;
}

/** How an element maps to Word; exactly one key is present. */
export type WordMapping =
  | { skip: true }
  | { paragraph: string; numbered?: boolean; omitEmpty?: boolean }
  | { list: "bullet" | "number" }
  | { picture: (el: Element) => WordPictureSource | undefined }
  | { field: string }
  | { table: true }
  | { pageBreak: true }
  | { rule: true }
  | { paragraphs: (el: Element) => { style: string; text: string }[] }
  | { break: true }
  | { text: (el: Element) => string }
  | { footnote: true }
  | { quoted: true }
  | { attribution: true }
  | { run: RunProperties };

export type InsertFrom = "file" | "entry" | "image" | "target";

/** One button of a snippet list: `text` may hold one caret mark U+2038; `glyph` is optional markup. */
export interface Snippet {
  label: string;
  text: string;
  glyph?: string;
}

export interface SnippetGroup {
  name: string;
  items: readonly Snippet[];
}

/** The snippets a text element offers in its text panel. */
export interface SnippetList {
  label: string;
  layout: "tabs" | "row";
  groups: readonly SnippetGroup[];
}

export interface ElementSchemaSpec {
  content?: ContentKind;
  children?: readonly string[];
  inline?: readonly string[];
  parts?: readonly (string | PartSpec)[];
  defaultChild?: string | null;
  defaultContainer?: string | null;
  becomes?: readonly string[];
  keepWhenEmpty?: boolean;
  unwraps?: boolean;
  depth?: number;
  blocks?: boolean;
  formats?: "all" | readonly string[];
  attributes?: readonly (string | AttributeDeclaration)[];
  align?: boolean;
  float?: boolean;
  heading?: number;
  numbered?: boolean;
  mergeAdjacent?: boolean;
  unique?: boolean;
  first?: boolean | number;
  lineBreak?: boolean;
  preserveWhitespace?: boolean;
  grid?: GridDeclaration | null;
  joins?: boolean;
}

export interface ElementSpec {
  label?: string;
  schema?: ElementSchemaSpec;
  enter?: {
    all?: EnterAction;
    middle?: EnterAction;
    start?: EnterAction;
    empty?: EnterAction;
    next?: string | null;
  };
  insert?: {
    from?: InsertFrom;
    accept?: string;
    label?: string;
    shortcut?: string;
    cursor?: "last" | "first";
    wraps?: boolean;
  };
  target?: {
    supplement?: string;
    counter?: string;
    numbering?: string;
    whenReferenced?: boolean;
  };
  outline?: boolean | { shown?: boolean };
  convert?: { to?: readonly string[] };
  reference?: { attribute: string };
  citation?: { attribute: string };
  collapsible?: boolean;
  draws?: boolean;
  code?: boolean;
  newText?: string;
  word?: WordMapping | null;
  quorel?: string | null;
  shortcut?: string | null;
  snippets?: SnippetList | null;
  preview?: ((el: Element, colour: string) => Promise<string>) | null;
  icon?: string;
  output?: (el: BaseElement) => string;
}

/**
 * Base of every document element class. The statics carry the defaults;
 * `element` builds subclasses with the statics set from a spec.
 */
export class BaseElement extends HTMLElement {
  static tag = "";
  static label = "";
  static content: ContentKind = "none";
  static allowedChildren: readonly string[] = [];
  static allowedInline: readonly string[] = [];
  static parts: readonly PartSpec[] = [];
  static defaultChild: string | null = null;
  static defaultContainer: string | null = null;
  static becomes: readonly string[] = [];
  static keepWhenEmpty = false;
  static unwrapsWhereDisallowed = false;
  static maxDepth = 0;
  static acceptsBlocks = true;
  static allowedFormats: "all" | readonly string[] = "all";
  static collapsible = false;
  static draws = false;
  static code = false;
  static newText = "";
  static word: WordMapping | null = null;
  static quorel: string | null = null;
  static attributes: readonly string[] = [];
  static attributeDeclarations: readonly AttributeDeclaration[] = [];
  static convertibleTo: readonly string[] = [];
  static shortcut: string | null = null;
  static insertable = false;
  static snippets: SnippetList | null = null;
  static preview: ((el: Element, colour: string) => Promise<string>) | null = null;
  static insertFrom: InsertFrom | null = null;
  static insertAccept: string | null = null;
  static insertLabel: string | null = null;
  static insertShortcut: string | null = null;
  static insertCursor: "last" | "first" = "last";
  static insertWraps = false;
  static outline = false;
  static outlineShown = false;
  static referenceable: string | null = null;
  static targetCounter: string | null = null;
  static targetNumbering = "1";
  static numberedWhenReferenced = false;
  static pointsTo: string | null = null;
  static cites: string | null = null;
  static icon = "";
  static level: number | null = null;
  static numbered = false;
  static mergeWhenAdjacent = false;
  static unique = false;
  static first: boolean | number = false;
  static lineBreak = false;
  static preserveWhitespace = false;
  static grid: GridDeclaration | null = null;
  static joins = true;
  static alignable = false;
  static floatable = false;
  static enterInMiddle: EnterAction = "split";
  static enterAtStart: EnterAction = "split-keep-cursor";
  static enterWhenEmpty: EnterAction = "split";
  /** undefined: Enter at the end creates the element's own tag. */
  static enterNext: string | null | undefined = undefined;

  /** True when every declaration of that name accepts the value. */
  static validAttribute(name: string, value: string): boolean {
    for (const declaration of this.attributeDeclarations) {
      if (declaration.name === name && declaration.valid && !declaration.valid(value)) return false;
    }
    return true;
  }

  /** Tag of the element Enter at the end creates after it; null: Enter splits. */
  static followedBy(): string | null {
    return this.enterNext === undefined ? this.tag : this.enterNext;
  }

  toOutput(): string {
    throw new Error(`${(this.constructor as ElementClass).tag} does not implement toOutput()`);
  }
}

export type ElementClass = typeof BaseElement;

const ALIGN_VALUES = ["center", "right"];
const FLOAT_VALUES = ["top", "bottom", "auto"];

/** A depth attribute: a decimal integer without leading zero, 2 … max. */
export function validDepth(value: string, max: number): boolean {
  if (!/^[1-9][0-9]*$/.test(value)) return false;
  const n = Number(value);
  return n >= 2 && n <= max;
}

function partOf(entry: string | PartSpec): PartSpec {
  return typeof entry === "string" ? { tag: entry, creatable: true } : { tag: entry.tag, creatable: entry.creatable };
}

/** Builds an (unregistered) element class from a declarative spec. */
export function element(tag: string, spec: ElementSpec): ElementClass {
  const cls = class extends BaseElement {};
  Object.defineProperty(cls, "name", { value: tag });
  const c = cls as ElementClass;
  c.tag = tag;
  if (spec.label !== undefined) c.label = spec.label;

  const s = spec.schema ?? {};
  if (s.content !== undefined) c.content = s.content;
  if (s.children !== undefined) c.allowedChildren = [...s.children];
  if (s.inline !== undefined) c.allowedInline = [...s.inline];
  if (s.parts !== undefined && s.parts.length > 0) c.parts = s.parts.map(partOf);
  if (s.defaultChild !== undefined) c.defaultChild = s.defaultChild;
  if (s.defaultContainer !== undefined) c.defaultContainer = s.defaultContainer;
  if (s.becomes !== undefined) c.becomes = [...s.becomes];
  if (s.keepWhenEmpty !== undefined) c.keepWhenEmpty = s.keepWhenEmpty;
  if (s.unwraps !== undefined) c.unwrapsWhereDisallowed = s.unwraps;
  if (s.depth !== undefined) c.maxDepth = s.depth;
  if (s.blocks !== undefined) c.acceptsBlocks = s.blocks;
  if (s.formats !== undefined) c.allowedFormats = s.formats === "all" ? "all" : [...s.formats];
  if (s.heading !== undefined) c.level = s.heading;
  if (s.numbered !== undefined) c.numbered = s.numbered;
  if (s.mergeAdjacent !== undefined) c.mergeWhenAdjacent = s.mergeAdjacent;
  if (s.unique !== undefined) c.unique = s.unique;
  if (s.first !== undefined) c.first = s.first;
  if (s.lineBreak !== undefined) c.lineBreak = s.lineBreak;
  if (s.preserveWhitespace !== undefined) c.preserveWhitespace = s.preserveWhitespace;
  if (s.grid !== undefined) c.grid = s.grid;
  if (s.joins !== undefined) c.joins = s.joins;
  if (s.align !== undefined) c.alignable = s.align;
  if (s.float !== undefined) c.floatable = s.float;

  const declarations: AttributeDeclaration[] = (s.attributes ?? []).map((a) =>
    typeof a === "string" ? { name: a } : { name: a.name, valid: a.valid },
  );
  if (s.align) declarations.push({ name: "align", valid: (v) => ALIGN_VALUES.includes(v) });
  if (s.float) declarations.push({ name: "float", valid: (v) => FLOAT_VALUES.includes(v) });
  if (s.depth !== undefined && s.depth > 0) {
    const max = s.depth;
    declarations.push({ name: "depth", valid: (v) => validDepth(v, max) });
  }
  if (declarations.length > 0) {
    c.attributeDeclarations = declarations;
    c.attributes = [...new Set(declarations.map((d) => d.name))];
  }

  const enter = spec.enter;
  if (enter) {
    const middle = enter.middle ?? enter.all;
    const start = enter.start ?? enter.all;
    const empty = enter.empty ?? enter.all;
    if (middle !== undefined) c.enterInMiddle = middle;
    if (start !== undefined) c.enterAtStart = start;
    if (empty !== undefined) c.enterWhenEmpty = empty;
    if ("next" in enter) c.enterNext = enter.next ?? null;
  }

  const insert = spec.insert;
  if (insert) {
    c.insertable = true;
    if (insert.from !== undefined) c.insertFrom = insert.from;
    if (insert.accept !== undefined) c.insertAccept = insert.accept;
    if (insert.label !== undefined) c.insertLabel = insert.label;
    if (insert.shortcut !== undefined) c.insertShortcut = insert.shortcut;
    if (insert.cursor !== undefined) c.insertCursor = insert.cursor;
    if (insert.wraps !== undefined) c.insertWraps = insert.wraps;
  }

  const target = spec.target;
  if (target) {
    if (target.supplement !== undefined) c.referenceable = target.supplement;
    if (target.counter !== undefined) c.targetCounter = target.counter;
    if (target.numbering !== undefined) c.targetNumbering = target.numbering;
    if (target.whenReferenced !== undefined) c.numberedWhenReferenced = target.whenReferenced;
  }

  if (spec.outline !== undefined) {
    c.outline = spec.outline !== false;
    if (typeof spec.outline === "object" && spec.outline.shown !== undefined) c.outlineShown = spec.outline.shown;
  }
  if (spec.convert?.to !== undefined) c.convertibleTo = [...spec.convert.to];
  if (spec.reference) c.pointsTo = spec.reference.attribute;
  if (spec.citation) c.cites = spec.citation.attribute;
  if (spec.collapsible !== undefined) c.collapsible = spec.collapsible;
  if (spec.draws !== undefined) c.draws = spec.draws;
  if (spec.code !== undefined) c.code = spec.code;
  if (spec.newText !== undefined) c.newText = spec.newText;
  if (spec.word !== undefined) c.word = spec.word;
  if (spec.quorel !== undefined) c.quorel = spec.quorel;
  if (spec.shortcut !== undefined) c.shortcut = spec.shortcut;
  if (spec.snippets !== undefined) c.snippets = spec.snippets;
  if (spec.preview !== undefined) c.preview = spec.preview;
  if (spec.icon !== undefined) c.icon = spec.icon;

  const output = spec.output;
  if (output) {
    cls.prototype.toOutput = function (this: BaseElement): string {
      return output(this);
    };
  }
  return c;
}

/** Whether a class has an output rule of its own. */
export function implementsOutput(cls: ElementClass): boolean {
  return cls.prototype.toOutput !== BaseElement.prototype.toOutput;
}

/** Whether a value is a class deriving from BaseElement. */
export function isElementClass(value: unknown): value is ElementClass {
  return typeof value === "function" && value.prototype instanceof BaseElement;
}
