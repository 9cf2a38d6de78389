// The exercise sheet's preamble: on every page the header of the Faculty, the department
// and the course with the department's logo over a rule; a centred title, subtitle and
// teaching team; problems P1, P2 and their parts a), b).
import { FLETCHER } from "../../view/drawings";
import { credits } from "../credits";
import { basicQuotes, commonFunctions } from "../document/looksBasic";
import { templateOutput } from "../document/derivedTemplate";
import { preambleComments } from "../shared/output";
import { captionlessFigures, plainBlockFunctions, verbatimFunctions } from "../shared/preamble";
import { departmentDictionary, departments } from "./departments";
import { mitLicence } from "../shared/licences";

export const MIT_LICENSE: readonly string[] = mitLicence("the authors of enunciado-facil-fcfm");

const smallCaps = commonFunctions.split("\n").filter((_line, i, all) => i < all.indexOf("}") + 1);

const lines = [
  ...preambleComments("fcfm", credits.fcfm, [
    [
      "The look follows the enunciado-facil-fcfm package (version 0.1.0): the header of the",
      "department with its logo on every page, a centred title, problems P1, P2 and their",
      "parts a), b). It is written anew for the functions below, which the document calls;",
      "the departments' logos are emblems of our own. The package's licence:",
    ],
    MIT_LICENSE,
  ]),
  "",
  FLETCHER,
  "",
  "// The department and the course: the header of every page shows the values the document ends with.",
  `#let department = state("department", ${departmentDictionary(departments[0])})`,
  '#let course = state("course", none)',
  "// `course` is also an argument of Exercises: the state under another name.",
  "#let course-state = course",
  '#let mono = ("DejaVu Sans Mono",)',
  "",
  '#set text(lang: "es")',
  '#set heading(numbering: "P1.", supplement: none)',
  '#set enum(numbering: "ai)")',
  "#set page(",
  '  paper: "us-letter",',
  "  margin: (x: 1in, top: 1in + 20pt, bottom: 1in),",
  "  header-ascent: 20pt,",
  "  header: context {",
  "    let current = department.final()",
  "    let shown = course.final()",
  "    grid(",
  "      columns: (1fr, auto),",
  "      align: (left + bottom, right + bottom),",
  "      stack(spacing: 3pt, [Facultad de Ciencias Físicas y Matemáticas], current.name, ..if shown != none { (shown,) } else { () }),",
  "      current.logo,",
  "    )",
  "    v(-5pt)",
  "    line(length: 100%, stroke: 0.4pt)",
  "  },",
  ")",
  "",
  "// A reference to a problem reads P1, P2, without a word before it.",
  "#show ref: it => {",
  "  let target = it.element",
  "  if target != none and target.func() == heading and target.level == 1 {",
  '    link(target.location(), numbering("P1", counter(heading).at(target.location()).first()))',
  "  } else {",
  "    it",
  "  }",
  "}",
  "",
  "#let Exercises(title: [], subtitle: none, team: (), course: none, body) = {",
  "  if course != none { course-state.update(course) }",
  "  align(center, {",
  "    stack(spacing: 6pt, text(size: 22pt, title), ..if subtitle != none { (text(size: 14pt, subtitle),) } else { () })",
  "    if team.len() > 0 {",
  "      v(12pt)",
  "      stack(spacing: 5pt, ..team)",
  "    }",
  "  })",
  "  body",
  "}",
  "",
  "#let Section(body) = heading(level: 1, body)",
  "#let Subsection(body) = heading(level: 2, body)",
  "#let Subsubsection(body) = heading(level: 3, body)",
  "#let Paragraph(body) = par(body)",
  "",
  "#let Code(body) = text(font: mono, size: 0.9em, body)",
  ...smallCaps,
  ...verbatimFunctions("mono", "0.9em"),
  "",
  "#let ItemList(..items) = list(..items.pos())",
  ...plainBlockFunctions,
  ...basicQuotes.filter((line) => !line.startsWith("#let TableOf") && !line.startsWith("#let InlineQuote")),
  "#let TableOfContents() = outline()",
  "#let TableOfFigures() = outline(target: figure.where(kind: image))",
  "",
  ...captionlessFigures,
];

export const fcfmPreamble = lines.join("\n") + "\n";

export const output = templateOutput(fcfmPreamble);
