// The toolbar as a native host draws it: its controls in order, each with what
// the host needs to show it and the command or page action it stands for.
import { referenceLine } from "../bib/bibtex";
import { bibliographyEntries } from "../bib/citations";
import type { CommandRecord } from "../editor/commands";
import { canConvert } from "../editor/convert";
import type { ElementClass } from "../editor/element";
import { referenceTargets, type ReferenceForm } from "../editor/ids";
import { elementPath } from "../editor/position";
import { classFor, classOf, loadedTemplate } from "../editor/registry";
import { insertableKinds, type EditingState } from "../editor/state";
import type { FormatEntry } from "../editor/template";
import type { Editor } from "../editor/transaction";

export interface ShortcutTexts {
  /** Before a key pressed with Ctrl (Command on Apple). */
  ctrl: string;
  /** Before a key pressed with Ctrl and Alt (Option and Command on Apple). */
  ctrlAlt: string;
  /** Ctrl and Enter (Command and Return on Apple). */
  ctrlEnter: string;
}

/**
 * What the host's toolbar is made from: the page toolbar's state and which of
 * its controls the loaded template gave it, by what they stand for.
 */
export interface ToolbarContent {
  state: EditingState;
  texts: ShortcutTexts;
  editor: Editor;
  /** The form of new references. */
  referenceForm: ReferenceForm;
  /** The format toggles' classes (bold, italic, underline). */
  formats: readonly string[];
  /** The colour menu's formats with their colours (#rrggbb); null without a colour menu. */
  colors: readonly { cls: string; color: string }[] | null;
  font: boolean;
  /** The More menu's items with their labels (a null class is the link); null without the menu. */
  more: readonly { cls: string | null; label: string }[] | null;
  align: boolean;
  float: boolean;
  insert: boolean;
  table: boolean;
  draw: boolean;
  style: boolean;
}

export interface HostAction {
  name: "link" | "image" | "file" | "referenceForm";
  arg?: unknown;
}

export interface HostMenuItem {
  label: string;
  checked?: boolean;
  enabled?: boolean;
  color?: string;
  icon?: string;
  key?: string;
  hint?: string;
  separator?: true;
  invocation?: CommandRecord;
  action?: HostAction;
  items?: HostMenuItem[];
}

export interface HostToggle {
  label: string;
  symbol: string;
  on: boolean;
  invocation: CommandRecord;
  tip: string;
}

export interface HostConversion {
  label: string;
  icon: string;
  hint: string;
  enabled: boolean;
  invocation: CommandRecord;
}

export interface HostChainLink {
  label: string;
  icon: string;
  nearest: boolean;
  /** Null for the named element, which converts nothing. */
  items: HostConversion[] | null;
}

export interface HostControl {
  kind: "button" | "toggles" | "menu" | "space" | "chain";
  id: string;
  label?: string;
  symbol?: string;
  tip?: string;
  shown?: boolean;
  enabled?: boolean;
  invocation?: CommandRecord;
  items?: HostMenuItem[] | HostToggle[];
  links?: HostChainLink[];
}

/** The forms a new reference can read in, with the labels the Insert menu gives them. */
export const REFERENCE_FORMS: readonly { form: ReferenceForm; label: string }[] = [
  { form: "full", label: "Section 1.2" },
  { form: "number", label: "1.2" },
  { form: "title", label: "Title" },
  { form: "page", label: "Page" },
];

const ALIGN = [
  { value: "left", label: "Align left", symbol: "text.alignleft" },
  { value: "center", label: "Center", symbol: "text.aligncenter" },
  { value: "right", label: "Align right", symbol: "text.alignright" },
];

const FLOAT = [
  { value: "here", label: "In the text", symbol: "text.below.photo" },
  { value: "top", label: "Top of page", symbol: "arrow.up.to.line" },
  { value: "bottom", label: "Bottom of page", symbol: "arrow.down.to.line" },
  { value: "auto", label: "Top or bottom", symbol: "arrow.up.and.down" },
];

const GRID_SIZE = 8;

const SEPARATOR: HostMenuItem = { label: "", separator: true };

const formatCommand = (cls: string): CommandRecord => ({ name: "applyFormat", arg: { class: cls } });

/** "color-red" reads "Red". */
const colorLabel = (cls: string): string => {
  const name = cls.replace(/^color-/, "");
  return name.charAt(0).toUpperCase() + name.slice(1);
};

/**
 * The toolbar's controls as the host takes them. With `computed`, each conversion
 * of the chain is enabled as `canConvert` finds it (which copies the document);
 * without, every conversion is enabled.
 */
export function toolbarModel(toolbar: ToolbarContent, computed: boolean): HostControl[] {
  const state = toolbar.state;
  const template = loadedTemplate();
  const formats = template.formats;
  const ofGroup = (group: string): FormatEntry[] => formats.filter((f) => f.group === group);
  const c = toolbar.texts.ctrl;
  const controls: HostControl[] = [];

  controls.push(
    {
      kind: "button",
      id: "undo",
      label: "Undo",
      symbol: "arrow.uturn.backward",
      tip: `Undo (${c}Z)`,
      shown: true,
      enabled: state.undo,
      invocation: { name: "undo" },
    },
    {
      kind: "button",
      id: "redo",
      label: "Redo",
      symbol: "arrow.uturn.forward",
      tip: `Redo (${c}⇧Z)`,
      shown: true,
      enabled: state.redo,
      invocation: { name: "redo" },
    },
  );

  if (toolbar.formats.length > 0) {
    const names: Record<string, [string, string]> = { bold: ["Bold", "B"], italic: ["Italic", "I"], underline: ["Underline", "U"] };
    const items: HostToggle[] = [];
    let shown = false;
    for (const cls of toolbar.formats) {
      const group = formats.find((f) => f.class === cls)?.group ?? "";
      const [label, key] = names[group] ?? [cls, ""];
      items.push({ label, symbol: group, on: state.formats[cls]?.on === true, invocation: formatCommand(cls), tip: `${label} (${c}${key})` });
      shown ||= state.formats[cls]?.shown === true;
    }
    controls.push({ kind: "toggles", id: "formats", shown, enabled: true, items });
  }

  if (toolbar.colors) {
    const items: HostMenuItem[] = toolbar.colors.map(({ cls, color }) => ({
      label: colorLabel(cls),
      color,
      invocation: formatCommand(cls),
    }));
    items.push(SEPARATOR, { label: "No color", invocation: { name: "applyFormat", arg: { group: "color" } } });
    controls.push({ kind: "menu", id: "color", label: "Color", symbol: "paintpalette", tip: "Color", shown: state.color, enabled: true, items });
  }

  if (toolbar.font && template.fonts) {
    const fontList = template.fonts.fontList;
    const items: HostMenuItem[] = ofGroup("font").map((format) => ({
      label: fontList.find((f) => `font-${f.id}` === format.class)?.label ?? format.class,
      invocation: formatCommand(format.class),
    }));
    items.push(SEPARATOR, { label: "No font", invocation: { name: "applyFormat", arg: { group: "font" } } });
    controls.push({ kind: "menu", id: "font", label: "Font", symbol: "textformat", tip: "Font", shown: state.font, enabled: true, items });
  }

  if (toolbar.more) {
    const items: HostMenuItem[] = [];
    for (const { cls, label } of toolbar.more) {
      if (cls === null) {
        if (!state.link.shown) continue;
        items.push({ label: "Link…", checked: state.link.on, enabled: state.link.enabled, hint: `${c}K`, action: { name: "link" } });
        continue;
      }
      if (state.formats[cls]?.shown !== true) continue;
      const item: HostMenuItem = { label, checked: state.formats[cls]?.on === true, invocation: formatCommand(cls) };
      if (label === "Code") item.hint = `${c}E`;
      items.push(item);
    }
    controls.push({ kind: "menu", id: "more", label: "More", symbol: "plus", tip: "More formats", shown: items.length > 0, enabled: true, items });
  }

  const radio = (
    id: string,
    label: string,
    command: string,
    looks: readonly { value: string; label: string; symbol: string }[],
    current: { shown: boolean; current: string },
  ): HostControl => {
    const now = looks.find((l) => l.value === current.current) ?? looks[0];
    return {
      kind: "menu",
      id,
      label,
      symbol: now.symbol,
      tip: label,
      shown: current.shown,
      enabled: true,
      items: looks.map((l) => ({ label: l.label, checked: l === now, invocation: { name: command, arg: l.value } })),
    };
  };
  if (toolbar.align) controls.push(radio("align", "Alignment", "align", ALIGN, state.align));
  if (toolbar.float) controls.push(radio("float", "Position", "float", FLOAT, state.float));

  if (toolbar.insert) {
    const items = macInsertItems(toolbar);
    controls.push({
      kind: "menu",
      id: "insert",
      label: "Insert",
      tip: `Insert (${toolbar.texts.ctrlEnter}, then the letter of the element)`,
      shown: true,
      enabled: items.some((i) => i.enabled),
      items,
    });
  }

  if (toolbar.table) {
    const t = state.table;
    const items: HostMenuItem[] = [];
    if (t.header !== null) items.push({ label: "Header row", checked: t.header === true, invocation: { name: "toggleHeader" } });
    items.push(
      { label: "Line above", checked: t.lineAbove, invocation: { name: "toggleLine", arg: "above" } },
      { label: "Line below", checked: t.lineBelow, invocation: { name: "toggleLine", arg: "below" } },
      SEPARATOR,
      { label: "Insert row above", invocation: { name: "insertRow", arg: "above" } },
      { label: "Insert row below", invocation: { name: "insertRow", arg: "below" } },
      { label: "Insert column left", invocation: { name: "insertColumn", arg: "left" } },
      { label: "Insert column right", invocation: { name: "insertColumn", arg: "right" } },
      { label: "Delete row", invocation: { name: "deleteRow" } },
      { label: "Delete column", invocation: { name: "deleteColumn" } },
      SEPARATOR,
      { label: "Merge cells", enabled: t.merge, invocation: { name: "mergeCells" } },
      { label: "Merge with the cell below", enabled: t.mergeDown, invocation: { name: "mergeCells", arg: "down" } },
      { label: "Split cell", enabled: t.split, invocation: { name: "splitCell" } },
    );
    controls.push({ kind: "menu", id: "table", label: "Table", symbol: "tablecells", tip: "Table", shown: t.shown, enabled: true, items });
  }

  if (toolbar.draw) {
    const tip = "Draw formulas and diagrams";
    controls.push({
      kind: "toggles",
      id: "draw",
      label: "Draw",
      symbol: "function",
      tip,
      shown: true,
      enabled: state.draw.enabled,
      items: [{ label: "Draw", symbol: "function", on: state.draw.on, invocation: { name: "drawAll", arg: !state.draw.on }, tip }],
    });
  }

  if (toolbar.style) {
    const styles = template.styles ?? [];
    const current = styles.find((s) => s.name === state.look);
    controls.push({
      kind: "menu",
      id: "style",
      label: current?.label ?? "Style",
      tip: "Style",
      shown: true,
      enabled: true,
      items: styles.map((look, i) => ({
        label: look.label,
        checked: look === current,
        invocation: { name: "setAttributes", arg: { attributes: { look: i === 0 ? null : look.name } } },
      })),
    });
  }

  controls.push({ kind: "space", id: "space" }, { kind: "chain", id: "chain", shown: true, enabled: true, links: chainLinks(toolbar, computed) });
  return controls;
}

/** The Insert menu's items, with the submenus of the elements that ask for more. */
export function macInsertItems(toolbar: ToolbarContent): HostMenuItem[] {
  const state = toolbar.state;
  return insertableKinds().map((cls) => {
    const more = cls.insertFrom !== null || cls.grid !== null ? "…" : "";
    const item: HostMenuItem = { label: (cls.insertLabel ?? cls.label) + more, enabled: state.insert[cls.tag] === true, icon: cls.icon ?? "" };
    if (cls.insertShortcut) item.key = cls.insertShortcut;
    switch (cls.insertFrom) {
      case "image":
        item.action = { name: "image" };
        return item;
      case "file":
        item.action = { name: "file", arg: { tag: cls.tag, accept: cls.insertAccept ?? "" } };
        return item;
      case "target":
        item.items = referenceItems(toolbar);
        return item;
      case "entry":
        item.items = bibliographyEntries(toolbar.editor.root).map((entry) => ({
          label: referenceLine(entry),
          invocation: { name: "insertCitation", arg: { key: entry.key } },
        }));
        return item;
    }
    if (cls.grid !== null) {
      item.items = gridItems(cls);
      return item;
    }
    item.invocation = { name: "insertElement", arg: cls.tag };
    return item;
  });
}

function referenceItems(toolbar: ToolbarContent): HostMenuItem[] {
  const root = toolbar.editor.root;
  const form = toolbar.referenceForm;
  const forms: HostMenuItem[] = REFERENCE_FORMS.map((f) => ({
    label: `Reads “${f.label}”`,
    checked: f.form === form,
    action: { name: "referenceForm", arg: f.form },
  }));
  const targets: HostMenuItem[] = referenceTargets(root).map((target) => ({
    label: [target.number, target.title.trim()].filter((part) => part !== "").join(" "),
    icon: classOf(target.element)?.icon ?? "",
    invocation: { name: "insertReference", arg: { to: elementPath(root, target.element), form } },
  }));
  return [...forms, SEPARATOR, ...targets];
}

function gridItems(cls: ElementClass): HostMenuItem[] {
  const items: HostMenuItem[] = [];
  for (let rows = 1; rows <= GRID_SIZE; rows++) {
    const sizes: HostMenuItem[] = [];
    for (let columns = 1; columns <= GRID_SIZE; columns++) {
      sizes.push({ label: `${rows} × ${columns}`, invocation: { name: "insertElement", arg: { tag: cls.tag, rows, columns } } });
    }
    items.push({ label: `${rows} ${rows === 1 ? "row" : "rows"}`, items: sizes });
  }
  return items;
}

/** The element chain, outermost first, then the named element. */
function chainLinks(toolbar: ToolbarContent, computed: boolean): HostChainLink[] {
  const { chain, named } = toolbar.state;
  const editor = toolbar.editor;
  const root = editor.root;
  const links: HostChainLink[] = [...chain].reverse().map((el) => {
    const cls = classOf(el);
    const nearest = el === chain[0];
    const items = (cls?.convertibleTo ?? []).map((tag): HostConversion => {
      const target = classFor(tag);
      return {
        label: target?.label ?? tag,
        icon: target?.icon ?? "",
        hint: nearest && target?.shortcut ? `${toolbar.texts.ctrlAlt}${target.shortcut}` : "",
        enabled: computed ? canConvert(root, editor.selection, tag, nearest ? null : el) : true,
        invocation: { name: "convert", arg: nearest ? tag : { to: tag, path: elementPath(root, el) } },
      };
    });
    return { label: cls?.label ?? el.localName, icon: cls?.icon ?? "", nearest, items };
  });
  if (named) {
    const cls = classOf(named);
    links.push({ label: cls?.label ?? named.localName, icon: cls?.icon ?? "", nearest: false, items: null });
  }
  return links;
}
