// The snippet lists of the text panel: math structures and symbols, and the
// nodes and edges of diagrams. A "‸" in a text marks where the caret goes.
export interface SnippetItem {
  label: string;
  text: string;
  /** Markup drawn on the button, when the text itself is not shown. */
  glyph?: string;
}

export interface SnippetGroup {
  name: string;
  items: readonly SnippetItem[];
}

export interface SnippetList {
  label: string;
  layout: "tabs" | "row";
  groups: readonly SnippetGroup[];
}

const escapeHtml = (text: string): string =>
  text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");

/** A group of symbols from "name glyph name glyph …": the name plus a space is inserted. */
function symbols(name: string, pairs: string): SnippetGroup {
  const words = pairs.split(" ");
  const items: SnippetItem[] = [];
  for (let i = 0; i + 1 < words.length; i += 2) {
    items.push({ label: words[i], text: `${words[i]} `, glyph: escapeHtml(words[i + 1]) });
  }
  return { name, items };
}

const SLOT = '<span class="slot"></span>';
const X = '<i class="x">x</i>';
const frac = `<span class="frac"><span>${SLOT}</span><span>${SLOT}</span></span>`;
const sup = (base: string): string => `${base}<sup>${SLOT}</sup>`;
const sub = (base: string): string => `${base}<sub>${SLOT}</sub>`;
const around = (left: string, right: string): string => `${left}${SLOT}${right}`;
const accent = (mark: string): string => `<span class="accent" data-mark="${mark}">${X}</span>`;

const STRUCTURES: SnippetGroup = {
  name: "Structures",
  items: [
    { label: "Fraction", text: "frac(‸, )", glyph: frac },
    { label: "Square root", text: "sqrt(‸)", glyph: `√${SLOT}` },
    { label: "Root", text: "root(‸, )", glyph: `<sup>${SLOT}</sup>√${SLOT}` },
    { label: "Superscript", text: "^(‸)", glyph: sup(X) },
    { label: "Subscript", text: "_(‸)", glyph: sub(X) },
    { label: "Sum", text: "sum_(i=1)^n ‸", glyph: "∑" },
    { label: "Product", text: "product_(i=1)^n ‸", glyph: "∏" },
    { label: "Integral", text: "integral_a^b ‸ dif x", glyph: "∫" },
    { label: "Limit", text: "lim_(x -> 0) ‸", glyph: "lim" },
    { label: "Matrix", text: "mat(‸, ; , )", glyph: "[⋱]" },
    { label: "Vector", text: "vec(‸, )", glyph: "(⋮)" },
    { label: "Cases", text: 'cases(‸ "if" x > 0, 0 "otherwise")', glyph: "{" },
    { label: "Text", text: '"‸"', glyph: "“A”" },
  ],
};

const BRACKETS: SnippetGroup = {
  name: "Brackets",
  items: [
    { label: "Absolute value", text: "abs(‸)", glyph: around("|", "|") },
    { label: "Norm", text: "norm(‸)", glyph: around("‖", "‖") },
    { label: "Floor", text: "floor(‸)", glyph: around("⌊", "⌋") },
    { label: "Ceiling", text: "ceil(‸)", glyph: around("⌈", "⌉") },
    { label: "Hat", text: "hat(‸)", glyph: accent("^") },
    { label: "Bar", text: "overline(‸)", glyph: accent("‾") },
    { label: "Arrow", text: "arrow(‸)", glyph: accent("→") },
    { label: "Dot", text: "dot(‸)", glyph: accent("˙") },
  ],
};

export const MATH_SNIPPETS: SnippetList = {
  label: "Math",
  layout: "tabs",
  groups: [
    STRUCTURES,
    BRACKETS,
    symbols("Greek", "alpha α beta β gamma γ delta δ epsilon ε epsilon.alt ϵ zeta ζ eta η theta θ theta.alt ϑ iota ι kappa κ lambda λ mu μ nu ν xi ξ omicron ο pi π pi.alt ϖ rho ρ rho.alt ϱ sigma σ sigma.alt ς tau τ upsilon υ phi φ phi.alt ϕ chi χ psi ψ omega ω Gamma Γ Delta Δ Theta Θ Lambda Λ Xi Ξ Pi Π Sigma Σ Upsilon Υ Phi Φ Psi Ψ Omega Ω"),
    symbols("Relations", "eq = eq.not ≠ lt < gt > lt.eq ≤ gt.eq ≥ lt.double ≪ gt.double ≫ approx ≈ approx.not ≉ tilde.op ∼ tilde.eq ≃ equiv ≡ equiv.not ≢ prop ∝ colon.eq ≔ eq.def ≝ prec ≺ succ ≻ prec.eq ⪯ succ.eq ⪰ tack.r ⊢ models ⊧"),
    symbols("Operators", "plus + minus − plus.minus ± minus.plus ∓ times × div ÷ dot.op ⋅ ast ∗ star.op ⋆ circle.small ⚬ compose ∘ plus.o ⊕ times.o ⊗ sum ∑ product ∏ product.co ∐ integral ∫ integral.double ∬ integral.triple ∭ integral.cont ∮ nabla ∇ partial ∂ infinity ∞"),
    symbols("Arrows", "arrow.r → arrow.l ← arrow.l.r ↔ arrow.t ↑ arrow.b ↓ arrow.r.double ⇒ arrow.l.double ⇐ arrow.l.r.double ⇔ arrow.r.long ⟶ arrow.r.bar ↦ arrow.r.hook ↪ arrow.r.squiggly ⇝ arrow.tr ↗ arrow.br ↘ harpoons.rtlb ⇌ arrow.r.long.double ⟹"),
    symbols("Sets", "in ∈ in.not ∉ subset ⊂ subset.eq ⊆ supset ⊃ supset.eq ⊇ union ∪ inter ∩ union.big ⋃ inter.big ⋂ emptyset ∅ without ∖ complement ∁"),
    symbols("Logic", "forall ∀ exists ∃ exists.not ∄ and ∧ or ∨ not ¬ and.big ⋀ or.big ⋁ top ⊤ bot ⊥ therefore ∴ because ∵"),
    symbols("Other", "dots.h … dots.c ⋯ dots.v ⋮ dots.down ⋱ prime ′ ell ℓ planck ħ angle ∠ degree ° dagger † aleph א beth ב Re ℜ Im ℑ"),
  ],
};

/** A 26 × 18 line drawing. */
const drawing = (body: string): string =>
  `<svg viewBox="0 0 26 18" width="26" height="18" fill="none" stroke="currentColor" stroke-width="1.4">${body}</svg>`;
const HEAD = '<path d="M20 5 L25 9 L20 13 Z" fill="currentColor" stroke="none"/>';
const TAIL = '<path d="M6 5 L1 9 L6 13 Z" fill="currentColor" stroke="none"/>';

/** Every diagram text ends with a comma and a line feed, so that the next item follows it. */
const line = (label: string, text: string, glyph: string): SnippetItem => ({ label, text: `${text},\n`, glyph });

export const DIAGRAM_SNIPPETS: SnippetList = {
  label: "Diagram",
  layout: "row",
  groups: [
    {
      name: "Nodes",
      items: [
        line("Node", "node((‸0, 0), [Text])", drawing('<rect x="2" y="3" width="22" height="12" rx="3"/>')),
        line(
          "Node in color",
          'node((‸0, 0), [Text], fill: rgb("#dbe9fb"), stroke: rgb("#2d5d93"))',
          drawing('<rect x="2" y="3" width="22" height="12" rx="3" fill="#dbe9fb" stroke="#2d5d93"/>'),
        ),
        line("Round node", "node((‸0, 0), [Text], shape: circle)", drawing('<circle cx="13" cy="9" r="7"/>')),
      ],
    },
    {
      name: "Edges",
      items: [
        line("Arrow", 'edge("-|>"‸)', drawing(`<path d="M1 9 H21"/>${HEAD}`)),
        line("Arrow between", 'edge((‸0, 0), (1, 0), "-|>")', drawing(`<circle cx="2" cy="9" r="1.5"/><path d="M4 9 H21"/>${HEAD}`)),
        line(
          "Arrow with a label",
          'edge("-|>", [‸])',
          drawing(`<path d="M1 13 H21"/><path d="M20 9 L25 13 L20 17 Z" fill="currentColor" stroke="none"/><text x="6" y="8" font-size="7" fill="currentColor" stroke="none">abc</text>`),
        ),
        line("Dashed arrow", 'edge("--|>"‸)', drawing(`<path d="M1 9 H21" stroke-dasharray="3 2"/>${HEAD}`)),
        line("Double arrow", 'edge("<|-|>"‸)', drawing(`<path d="M5 9 H21"/>${HEAD}${TAIL}`)),
        line("Curved arrow", 'edge("-|>", bend: 30deg‸)', drawing(`<path d="M1 14 Q11 0 21 10"/>${HEAD}`)),
        line("Line", 'edge("-"‸)', drawing('<path d="M1 9 H25"/>')),
      ],
    },
  ],
};
