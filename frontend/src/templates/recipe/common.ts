// Pieces shared by the recipe template's element declarations.
import { childOf, outputOf } from "../document/common";

export { childOf, outputOf };

/** Inline elements of the recipe's running text: paragraphs, items, steps, tips and quotes. */
export const TEXT_INLINE = ["w-line-break", "w-footnote", "w-inline-quote"] as const;
