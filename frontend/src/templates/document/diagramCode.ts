import { plainText } from "../../editor/text";
import { quorelString } from "../../output/quorel";

/** The default diagram of a new diagram source (nine lines). */
export const DEFAULT_DIAGRAM = [
  "#diagram(",
  "  spacing: 2.5cm,",
  "  node-stroke: 0.6pt,",
  "  node-corner-radius: 4pt,",
  "  node-inset: 8pt,",
  '  node((0,0), [*Start*], fill: rgb("#dbe9fb"), stroke: rgb("#2d5d93")),',
  '  edge("-|>", stroke: rgb("#4a4a4a")),',
  '  node((1,0), [*End*], fill: rgb("#e2f2e0"), stroke: rgb("#3a7d36")),',
  ")",
].join("\n");

export const FLETCHER = '#import "@preview/fletcher:0.5.8": diagram, node, edge';
export const DIAGRAM_TEXT_SIZE = "0.8em";

/** The diagram source's text. */
export function diagramCode(source: Element): string {
  return plainText(source);
}

/** The code evaluated as markup with the diagram functions in scope. */
export function evaluated(code: string): string {
  return `eval(${quorelString(code)}, mode: "markup", scope: (diagram: diagram, node: node, edge: edge))`;
}

/** Draws diagram code as SVG text; installed by the drawing service, none until then. */
let diagramDrawer: ((code: string) => Promise<string>) | null = null;

export function setDiagramDrawer(drawer: ((code: string) => Promise<string>) | null): void {
  diagramDrawer = drawer;
}

export async function diagramSvgBytes(code: string): Promise<Uint8Array | undefined> {
  if (!diagramDrawer) return undefined;
  try {
    return new TextEncoder().encode(await diagramDrawer(code));
  } catch {
    return undefined;
  }
}
