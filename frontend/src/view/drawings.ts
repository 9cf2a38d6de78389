// Drawings of formulas, Quorel code and diagrams, made by the template's compiler as SVG.
import { activeTemplate } from "../editor/registry";
import { formulaOutput } from "../output/formula";
import { quorelString } from "../output/quorel";

export const PAGE_ROOM = 6;
export const QUOREL_ROOM = 4;
export const FLETCHER = '#import "@preview/fletcher:0.5.8": diagram, node, edge';
export const DIAGRAM_TEXT_SIZE = "0.8em";

export function formulaDocument(formula: string, colour: string, block = false): string {
  return [
    `#set page(width: auto, height: auto, margin: (x: 0pt, y: ${PAGE_ROOM}pt), fill: none)`,
    `#set text(size: 12pt, fill: rgb(${JSON.stringify(colour)}))`,
    formulaOutput(formula, block),
    "",
  ].join("\n");
}

export function quorelDocument(code: string, colour: string, size: number, font: string | undefined, width: number | undefined): string {
  return [
    `#set page(width: ${width === undefined ? "auto" : `${width}pt`}, height: auto, margin: (x: 0pt, y: ${QUOREL_ROOM}pt), fill: none)`,
    `#set text(size: ${size}pt, fill: rgb(${JSON.stringify(colour)})${font ? `, font: ${font}` : ""})`,
    `#eval(${JSON.stringify(code)}, mode: "markup")`,
    "",
  ].join("\n");
}

export function evaluated(code: string): string {
  return `eval(${quorelString(code)}, mode: "markup", scope: (diagram: diagram, node: node, edge: edge))`;
}

export function diagramDocument(code: string, background = "#ffffff"): string {
  return [
    FLETCHER,
    `#set page(width: auto, height: auto, margin: 6pt, fill: rgb(${JSON.stringify(background)}))`,
    `#set text(size: ${DIAGRAM_TEXT_SIZE})`,
    `#${evaluated(code)}`,
    "",
  ].join("\n");
}

const cache = new Map<string, Promise<string>>();

function draw(key: string, source: string, missing: string): Promise<string> {
  const known = cache.get(key);
  if (known) return known;
  const svg = activeTemplate().output?.compiler?.svg;
  if (!svg) return Promise.reject(new Error(missing));
  const drawing = svg(source);
  cache.set(key, drawing);
  // A failed drawing may succeed later (the compiler came back): do not keep it.
  drawing.catch(() => cache.delete(key));
  return drawing;
}

export function renderFormula(formula: string, colour: string, block = false): Promise<string> {
  return draw(
    `${block ? "block" : "inline"} ${colour} ${formula}`,
    formulaDocument(formula, colour, block),
    "The template has no compiler to draw formulas.",
  );
}

export function renderQuorel(document: string): Promise<string> {
  return draw(document, document, "The template has no compiler to draw Quorel code.");
}

export function renderDiagram(code: string, background = "#ffffff"): Promise<string> {
  return draw(`${background} ${code}`, diagramDocument(code, background), "The template has no compiler to draw diagrams.");
}

/** A computed CSS colour as "#rrggbb". */
export function cssColorToHex(colour: string): string {
  const m = /^rgba?\(\s*(\d+),\s*(\d+),\s*(\d+)(?:,\s*1(?:\.0*)?)?\s*\)$/.exec(colour.trim());
  const hex = (parts: number[]): string => "#" + parts.map((n) => n.toString(16).padStart(2, "0")).join("");
  if (m) return hex([Number(m[1]), Number(m[2]), Number(m[3])]);
  if (/^#[0-9a-f]{6}$/i.test(colour.trim())) return colour.trim().toLowerCase();
  try {
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 1;
    const context = canvas.getContext("2d");
    if (!context) return "#000000";
    context.fillStyle = colour;
    context.fillRect(0, 0, 1, 1);
    const [r, g, b] = context.getImageData(0, 0, 1, 1).data;
    return hex([r, g, b]);
  } catch {
    return "#000000";
  }
}

export function textColorOf(el: Element): string {
  return cssColorToHex(getComputedStyle(el).color || "rgb(0, 0, 0)");
}

/** The background of the nearest root, or undefined when it is transparent. */
export function pageColorOf(el: Element): string | undefined {
  const root = el.closest("w-body") ?? el;
  const colour = getComputedStyle(root).backgroundColor.trim();
  if (colour === "" || colour === "transparent" || /^rgba\(.*,\s*0(\.0*)?\s*\)$/.test(colour)) return undefined;
  return cssColorToHex(colour);
}

/** Subscribes to theme changes; returns the function that unsubscribes. */
export function onAppearance(listener: () => void): () => void {
  document.addEventListener("tarvel:appearance", listener);
  return () => document.removeEventListener("tarvel:appearance", listener);
}
