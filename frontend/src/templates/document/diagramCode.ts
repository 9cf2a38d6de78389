import { plainText } from "../../editor/text";
import { renderDiagram } from "../../view/drawings";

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

export { DIAGRAM_TEXT_SIZE, FLETCHER, evaluated } from "../../view/drawings";

/** The diagram source's text. */
export function diagramCode(source: Element): string {
  return plainText(source);
}

/** The UTF-8 SVG of the diagram's drawing, or nothing when it cannot be drawn. */
export async function diagramSvgBytes(code: string): Promise<Uint8Array | undefined> {
  try {
    return new TextEncoder().encode(await renderDiagram(code));
  } catch {
    return undefined;
  }
}
