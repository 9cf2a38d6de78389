// The snippet lists the text panel offers: math for formulas, nodes and edges
// for diagram code. A caret mark U+2038 in a text says where the caret goes.
import type { Snippet, SnippetGroup, SnippetList } from "./element";

export const CARET_MARK = "\u2038";

// Glyphs of the structures: empty slot boxes stand for what the user fills in.
const SLOT = '<span class="slot"></span>';
const x = (accent: string): string => `<span class="accent"><span class="over">${accent}</span>x</span>`;
const STRUCTURE_GLYPHS: Record<string, string> = {
  Fraction: `<span class="frac"><span class="num">${SLOT}</span><span class="den">${SLOT}</span></span>`,
  "Square root": `<span class="root">√${SLOT}</span>`,
  Root: `<span class="root"><sup>${SLOT}</sup>√${SLOT}</span>`,
  Superscript: `x<sup>${SLOT}</sup>`,
  Subscript: `x<sub>${SLOT}</sub>`,
  Sum: "∑",
  Product: "∏",
  Integral: "∫",
  Limit: "lim",
  Matrix: "[⋱]",
  Vector: "(⋮)",
  Cases: "{",
  Text: "“A”",
  "Absolute value": `|${SLOT}|`,
  Norm: `‖${SLOT}‖`,
  Floor: `⌊${SLOT}⌋`,
  Ceiling: `⌈${SLOT}⌉`,
  Hat: x("^"),
  Bar: x("‾"),
  Arrow: x("→"),
  Dot: x("˙"),
};

const item = (label: string, text: string, glyph?: string): Snippet => (glyph === undefined ? { label, text } : { label, text, glyph });
const structure = (label: string, text: string): Snippet => item(label, text, STRUCTURE_GLYPHS[label]);

/** A symbol group from "name glyph, name glyph, …": the name and a space are inserted. */
function symbols(name: string, list: string): SnippetGroup {
  const items = list.split(", ").map((entry) => {
    const space = entry.lastIndexOf(" ");
    const symbol = entry.slice(0, space);
    return item(symbol, symbol + " ", entry.slice(space + 1));
  });
  return { name, items };
}

export const MATH_SNIPPETS: SnippetList = {
  label: "Math",
  layout: "tabs",
  groups: [
    {
      name: "Structures",
      items: [
        structure("Fraction", "frac(‸, )"),
        structure("Square root", "sqrt(‸)"),
        structure("Root", "root(‸, )"),
        structure("Superscript", "^(‸)"),
        structure("Subscript", "_(‸)"),
        structure("Sum", "sum_(i=1)^n ‸"),
        structure("Product", "product_(i=1)^n ‸"),
        structure("Integral", "integral_a^b ‸ dif x"),
        structure("Limit", "lim_(x -> 0) ‸"),
        structure("Matrix", "mat(‸, ; , )"),
        structure("Vector", "vec(‸, )"),
        structure("Cases", 'cases(‸ "if" x > 0, 0 "otherwise")'),
        structure("Text", '"‸"'),
      ],
    },
    {
      name: "Brackets",
      items: [
        structure("Absolute value", "abs(‸)"),
        structure("Norm", "norm(‸)"),
        structure("Floor", "floor(‸)"),
        structure("Ceiling", "ceil(‸)"),
        structure("Hat", "hat(‸)"),
        structure("Bar", "overline(‸)"),
        structure("Arrow", "arrow(‸)"),
        structure("Dot", "dot(‸)"),
      ],
    },
    symbols(
      "Greek",
      "alpha α, beta β, gamma γ, delta δ, epsilon ε, epsilon.alt ϵ, zeta ζ, eta η, theta θ, theta.alt ϑ, iota ι, kappa κ, lambda λ, mu μ, nu ν, xi ξ, omicron ο, pi π, pi.alt ϖ, rho ρ, rho.alt ϱ, sigma σ, sigma.alt ς, tau τ, upsilon υ, phi φ, phi.alt ϕ, chi χ, psi ψ, omega ω, Gamma Γ, Delta Δ, Theta Θ, Lambda Λ, Xi Ξ, Pi Π, Sigma Σ, Upsilon Υ, Phi Φ, Psi Ψ, Omega Ω",
    ),
    symbols(
      "Relations",
      "eq =, eq.not ≠, lt <, gt >, lt.eq ≤, gt.eq ≥, lt.double ≪, gt.double ≫, approx ≈, approx.not ≉, tilde.op ∼, tilde.eq ≃, equiv ≡, equiv.not ≢, prop ∝, colon.eq ≔, eq.def ≝, prec ≺, succ ≻, prec.eq ⪯, succ.eq ⪰, tack.r ⊢, models ⊧",
    ),
    symbols(
      "Operators",
      "plus +, minus −, plus.minus ±, minus.plus ∓, times ×, div ÷, dot.op ⋅, ast ∗, star.op ⋆, circle.small ⚬, compose ∘, plus.o ⊕, times.o ⊗, sum ∑, product ∏, product.co ∐, integral ∫, integral.double ∬, integral.triple ∭, integral.cont ∮, nabla ∇, partial ∂, infinity ∞",
    ),
    symbols(
      "Arrows",
      "arrow.r →, arrow.l ←, arrow.l.r ↔, arrow.t ↑, arrow.b ↓, arrow.r.double ⇒, arrow.l.double ⇐, arrow.l.r.double ⇔, arrow.r.long ⟶, arrow.r.bar ↦, arrow.r.hook ↪, arrow.r.squiggly ⇝, arrow.tr ↗, arrow.br ↘, harpoons.rtlb ⇌, arrow.r.long.double ⟹",
    ),
    symbols(
      "Sets",
      "in ∈, in.not ∉, subset ⊂, subset.eq ⊆, supset ⊃, supset.eq ⊇, union ∪, inter ∩, union.big ⋃, inter.big ⋂, emptyset ∅, without ∖, complement ∁",
    ),
    symbols(
      "Logic",
      "forall ∀, exists ∃, exists.not ∄, and ∧, or ∨, not ¬, and.big ⋀, or.big ⋁, top ⊤, bot ⊥, therefore ∴, because ∵",
    ),
    symbols(
      "Other",
      "dots.h …, dots.c ⋯, dots.v ⋮, dots.down ⋱, prime ′, ell ℓ, planck ħ, angle ∠, degree °, dagger †, aleph א, beth ב, Re ℜ, Im ℑ",
    ),
  ],
};

// 26 × 18 line drawings of the diagram snippets.
const svg = (body: string): string =>
  `<svg width="26" height="18" viewBox="0 0 26 18" fill="none" stroke="currentColor" stroke-width="1.2" aria-hidden="true">${body}</svg>`;
const HEAD = '<path d="M24 9 L19 6.5 L19 11.5 Z" fill="currentColor" stroke="none"/>';
const TAIL = '<path d="M2 9 L7 6.5 L7 11.5 Z" fill="currentColor" stroke="none"/>';
const DIAGRAM_GLYPHS: Record<string, string> = {
  Node: svg('<rect x="3" y="3" width="20" height="12" rx="3"/>'),
  "Node in color": svg('<rect x="3" y="3" width="20" height="12" rx="3" fill="#dbe9fb" stroke="#2d5d93"/>'),
  "Round node": svg('<circle cx="13" cy="9" r="7"/>'),
  Arrow: svg(`<path d="M2 9 H20"/>${HEAD}`),
  "Arrow between": svg(`<circle cx="3" cy="9" r="1.5" fill="currentColor"/><path d="M4 9 H20"/>${HEAD}`),
  "Arrow with a label": svg(`<path d="M2 13 H20"/><path d="M24 13 L19 10.5 L19 15.5 Z" fill="currentColor" stroke="none"/><text x="13" y="8" font-size="7" text-anchor="middle" fill="currentColor" stroke="none">abc</text>`),
  "Dashed arrow": svg(`<path d="M2 9 H20" stroke-dasharray="3 2"/>${HEAD}`),
  "Double arrow": svg(`<path d="M6 9 H20"/>${HEAD}${TAIL}`),
  "Curved arrow": svg('<path d="M2 14 Q13 0 21 11"/><path d="M24 14 L18.5 12.5 L22 8.5 Z" fill="currentColor" stroke="none"/>'),
  Line: svg('<path d="M2 9 H24"/>'),
};

// Each diagram text ends with a comma and a line feed, so that the next one follows on its own line.
const diagramItem = (label: string, text: string): Snippet => item(label, text + ",\n", DIAGRAM_GLYPHS[label]);

export const DIAGRAM_SNIPPETS: SnippetList = {
  label: "Diagram",
  layout: "row",
  groups: [
    {
      name: "Nodes",
      items: [
        diagramItem("Node", "node((‸0, 0), [Text])"),
        diagramItem("Node in color", 'node((‸0, 0), [Text], fill: rgb("#dbe9fb"), stroke: rgb("#2d5d93"))'),
        diagramItem("Round node", "node((‸0, 0), [Text], shape: circle)"),
      ],
    },
    {
      name: "Edges",
      items: [
        diagramItem("Arrow", 'edge("-|>"‸)'),
        diagramItem("Arrow between", 'edge((‸0, 0), (1, 0), "-|>")'),
        diagramItem("Arrow with a label", 'edge("-|>", [‸])'),
        diagramItem("Dashed arrow", 'edge("--|>"‸)'),
        diagramItem("Double arrow", 'edge("<|-|>"‸)'),
        diagramItem("Curved arrow", 'edge("-|>", bend: 30deg‸)'),
        diagramItem("Line", 'edge("-"‸)'),
      ],
    },
  ],
};

/** A snippet button's shown text: its glyph markup is used when it has one, else this. */
export function snippetShownText(snippet: Snippet): string {
  return snippet.text.replace(CARET_MARK, "").trim();
}

/** A snippet button's title: the trimmed text, prefixed by the label when they differ. */
export function snippetTitle(snippet: Snippet): string {
  const shown = snippetShownText(snippet);
  return shown === snippet.label ? shown : `${snippet.label}: ${shown}`;
}
