// The editing sheet every look of the book starts from: the document's sheet, the
// abstract and the boxes numbered as the preambles number them.
import { basicCss } from "../../document/looksBasic";

export const B = ".text > w-body";

const NUMBERED = ["theorem", "definition", "example", "exercise"] as const;

/** The boxes: the numbered ones show their name, number and a point; Tip and Note show no number. */
export function boxCss(): string[] {
  const name = (kind: string): string => kind[0].toUpperCase() + kind.slice(1);
  return [
    `${B} :is(w-theorem, w-definition, w-example, w-exercise, w-tip, w-note) { display: block; margin: 0.6em 0 0.9em; padding: 0.7em; border-radius: 2px; background: var(--box-bg, #f5f5f5); }`,
    `${B} w-theorem { border: 0.5pt solid currentColor; }`,
    `${B} w-tip { background: var(--tip-bg, #eef7ee); }`,
    `${B} w-note { background: none; border-left: 2pt solid currentColor; border-radius: 0; }`,
    ...NUMBERED.flatMap((kind) => [
      `${B} w-${kind} { counter-increment: box-${kind}; }`,
      `${B} w-${kind}::before { content: "${name(kind)} " counter(box-${kind}) "."; font-weight: bold; margin-right: 0.4em; }`,
    ]),
  ];
}

export const bookBaseCss = [
  basicCss,
  `${B} { counter-reset: s1 s2 s3 s4 figure table equation ${NUMBERED.map((kind) => `box-${kind}`).join(" ")}; }`,
  // A chapter holds its own shadow tree (its contents), where a counter-reset on it would
  // start counters scoped to it alone: the sections' numbers are set back instead.
  `${B} w-section { counter-reset: none; counter-set: s2 0 s3 0 s4 0; }`,
  `${B} w-abstract { display: block; margin: 0.5em 3em 1.5em; font-size: 0.9em; }`,
  `${B} w-abstract::before { content: "Abstract"; display: block; text-align: center; font-weight: bold; margin-bottom: 0.3em; }`,
  ...boxCss(),
].join("\n");

/** The faces of the text: Libertinus Serif, with the fallbacks the three looks name. */
export const LIBERTINUS = '"Libertinus Serif", "Linux Libertine", Georgia, serif';
