// The documents of the book's looks: each look's own short book (its new document and
// its card) and the field manual of the examples, written once and adapted to each look.
import { EDGE } from "../../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;
const note = (text: string): string => `<w-footnote collapsed=""><w-footnote-icon></w-footnote-icon>${t(text)}</w-footnote>`;
const margin = (text: string): string => `<w-marginnote>${t(text)}</w-marginnote>`;

export interface BookDocument {
  title: string;
  subtitle: string;
  author: string;
  date: string;
  abstract?: string;
  /** What the look is, ending with the hint on replacing the title. */
  about: string;
  /** The two lines of the look's table "What the look sets". */
  table: readonly (readonly [string, string])[];
}

/** A look's own short book: its title page, the contents, two chapters and the boxes. */
export function bookDocument(d: BookDocument): string {
  return [
    `<w-title>${t(d.title)}</w-title>`,
    `<w-subtitle>${t(d.subtitle)}</w-subtitle>`,
    `<w-author>${t(d.author)}</w-author>`,
    `<w-date>${t(d.date)}</w-date>`,
    d.abstract !== undefined ? `<w-abstract>${t(d.abstract)}</w-abstract>` : "",
    "<w-table-of-contents></w-table-of-contents>",
    `<w-section w-id="start">${t("Getting started")}</w-section>`,
    `<w-paragraph>${t(d.about)}</w-paragraph>`,
    `<w-subsection>${t("Chapters and sections")}</w-subsection>`,
    `<w-paragraph>${EDGE}A section of the first level is a chapter; the levels below it are its sections.${note("The Outline lists them all.")} Everything you write below a heading belongs to it until the next one.${EDGE}</w-paragraph>`,
    `<w-subsection>${t("Boxes")}</w-subsection>`,
    `<w-paragraph>${t("Six kinds of box set a statement apart: theorems, definitions, examples, exercises, tips and notes. The first four are numbered.")}</w-paragraph>`,
    `<w-definition>${EDGE}A <span class="italic">chapter</span> is a part of the book that begins with a heading of the first level.${EDGE}</w-definition>`,
    `<w-theorem>${EDGE}Every book with <w-math><w-math-icon></w-math-icon>${t("n")}</w-math> chapters has <w-math><w-math-icon></w-math-icon>${t("n")}</w-math> chapter headings.${EDGE}</w-theorem>`,
    `<w-tip>${t("Turn a paragraph into a box with the Toolbar, and back again: its text stays as it is.")}</w-tip>`,
    `<w-section>${t("Writing the book")}</w-section>`,
    `<w-subsection>${t("Examples and exercises")}</w-subsection>`,
    `<w-example>${EDGE}The reference <w-ref to="start" form="full"></w-ref> follows its chapter wherever it goes.${EDGE}</w-example>`,
    `<w-exercise>${t("Add a third chapter, then move it before the first one.")}</w-exercise>`,
    `<w-note>${t("Notes are not numbered.")}</w-note>`,
    `<w-subsection>${t("What the look sets")}</w-subsection>`,
    `<w-table header=""><w-caption-title>${t("")}</w-caption-title><w-table-caption>${t("The look at a glance")}</w-table-caption>`,
    `<w-row><w-cell>${t("Part")}</w-cell><w-cell>${t("Set as")}</w-cell></w-row>`,
    ...d.table.map(([a, b]) => `<w-row><w-cell>${t(a)}</w-cell><w-cell>${t(b)}</w-cell></w-row>`),
    "</w-table>",
  ].join("");
}

/** What one look changes in the field manual. */
export interface ManualAdaptation {
  /** A sentence on how the look sets the manual. */
  preface: string;
  /** The look shows side notes: a margin note in the first chapter. */
  sideNotes?: boolean;
}

/** The example of every look: the long field manual of a small burrowing astronaut. */
export function fieldManual(look: ManualAdaptation): string {
  return [
    `<w-title>${t("The Burrowing Astronaut")}</w-title>`,
    `<w-subtitle>${t("A field manual for small explorers of other worlds")}</w-subtitle>`,
    `<w-author>${t("The Tarvel Space Club")}</w-author>`,
    `<w-date>${t("Third edition")}</w-date>`,
    `<w-abstract>${t("This manual follows a small burrowing astronaut from the launch pad to the soil of a far planet and back: how to prepare, how to fly, how to dig a safe burrow and what to eat on the way.")}</w-abstract>`,
    "<w-table-of-contents></w-table-of-contents>",
    "<w-table-of-figures></w-table-of-figures>",

    `<w-section w-id="before">${t("Before the launch")}</w-section>`,
    `<w-paragraph>${EDGE}${look.preface} The astronaut it was written for is small, curious and very good at digging.${look.sideNotes ? margin("Every chapter ends with exercises.") : ""}${EDGE}</w-paragraph>`,
    `<w-figure><w-image src="media/tarvel.jpg" width="45"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("The astronaut, ready for training.")}</w-caption></w-figure>`,
    `<w-subsection w-id="crew">${t("A crew of one")}</w-subsection>`,
    `<w-paragraph>${EDGE}A burrowing astronaut flies alone. It carries its own tools, its own food and its own good humour.${note("The club recommends a small joke for every day of the flight.")}${EDGE}</w-paragraph>`,
    `<w-definition>${EDGE}A <span class="italic">burrowing astronaut</span> is an astronaut who, on landing, first digs a shelter under the surface.${EDGE}</w-definition>`,
    `<w-subsection>${t("The suit and the tools")}</w-subsection>`,
    `<w-paragraph>${t("The suit is soft at the elbows and hard at the claws. Before every flight the astronaut checks:")}</w-paragraph>`,
    "<w-item-list>",
    `<w-item>${t("the helmet and its seal;")}</w-item>`,
    `<w-item>${t("the claws of the gloves;")}</w-item>`,
    `<w-item>${t("the lamp, with a spare battery.")}</w-item>`,
    "</w-item-list>",
    `<w-table header=""><w-caption-title>${t("")}</w-caption-title><w-table-caption>${t("What goes into the bag")}</w-table-caption>`,
    `<w-row><w-cell>${t("Item")}</w-cell><w-cell>${t("How many")}</w-cell><w-cell>${t("Weight")}</w-cell></w-row>`,
    `<w-row><w-cell>${t("Shovel")}</w-cell><w-cell>${t("1")}</w-cell><w-cell>${t("900 g")}</w-cell></w-row>`,
    `<w-row><w-cell>${t("Lamp")}</w-cell><w-cell>${t("2")}</w-cell><w-cell>${t("300 g")}</w-cell></w-row>`,
    `<w-row><w-cell>${t("Pancakes")}</w-cell><w-cell>${t("12")}</w-cell><w-cell>${t("600 g")}</w-cell></w-row>`,
    "</w-table>",
    `<w-exercise>${t("Pack the bag for a flight of three days, and weigh it.")}</w-exercise>`,

    `<w-section w-id="flight">${t("The flight")}</w-section>`,
    `<w-paragraph>${t("The rocket stands on its pad for a whole day before it leaves. The astronaut spends that day resting.")}</w-paragraph>`,
    `<w-figure><w-image src="media/rocket.jpg" width="40"></w-image><w-caption-title>${t("The rocket")}</w-caption-title><w-caption>${t("On its pad, the evening before.")}</w-caption></w-figure>`,
    `<w-subsection>${t("Lift-off")}</w-subsection>`,
    `<w-paragraph>${EDGE}At lift-off the rocket must go faster than the escape speed <w-ref to="escape" form="full"></w-ref>, where <w-math><w-math-icon></w-math-icon>${t("M")}</w-math> is the mass of the home world and <w-math><w-math-icon></w-math-icon>${t("r")}</w-math> its radius:${EDGE}</w-paragraph>`,
    `<w-math-block w-id="escape"><w-math-icon></w-math-icon>${t("v = sqrt((2 G M) / r)")}</w-math-block>`,
    `<w-theorem>${EDGE}A rocket faster than <w-math><w-math-icon></w-math-icon>${t("v")}</w-math> at the top of the air does not fall back.${EDGE}</w-theorem>`,
    `<w-figure><w-image src="media/launch.jpg" width="60"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("Lift-off at dawn.")}</w-caption></w-figure>`,
    `<w-subsection>${t("On the way")}</w-subsection>`,
    `<w-paragraph>${t("The way to the planet has three legs, each begun with a short burn of the engine:")}</w-paragraph>`,
    `<w-diagram><w-diagram-source><w-diagram-icon></w-diagram-icon>${t('#diagram(\n  node((0, 0), [Home]),\n  edge("->"),\n  node((1, 0), [Orbit]),\n  edge("->"),\n  node((2, 0), [Planet]),\n)')}</w-diagram-source><w-caption-title>${t("")}</w-caption-title><w-caption>${t("The three legs of the flight.")}</w-caption></w-diagram>`,
    `<w-example>${EDGE}With a burn of two minutes at each leg, the whole flight takes nine days <w-cite key="quill2021"></w-cite>.${EDGE}</w-example>`,
    `<w-enumeration-list>`,
    `<w-enumeration-item>${t("Wake up and check the suit.")}</w-enumeration-item>`,
    `<w-enumeration-item>${t("Eat a pancake.")}</w-enumeration-item>`,
    `<w-enumeration-item>${t("Look out of the window for an hour.")}</w-enumeration-item>`,
    `</w-enumeration-list>`,

    `<w-section w-id="digging">${t("Digging on the planet")}</w-section>`,
    `<w-paragraph>${EDGE}The first thing on the planet is the burrow: under a hand of soil the astronaut is safe from the cold and the dust <w-cite key="ferncastle2022"></w-cite>.${EDGE}</w-paragraph>`,
    `<w-figure><w-image src="media/planet.jpg" width="60"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("The landing place, seen from the orbit.")}</w-caption></w-figure>`,
    `<w-subsection>${t("A safe burrow")}</w-subsection>`,
    `<w-figure><w-image src="media/burrow.svg" width="70"></w-image><w-caption-title>${t("The burrow")}</w-caption-title><w-caption>${t("A nest at the end of its tunnel.")}</w-caption></w-figure>`,
    `<w-tip>${t("Dig the tunnel a little upward: the water then runs out of it.")}</w-tip>`,
    `<w-note>${t("The burrow of the figure is drawn to scale.")}</w-note>`,
    `<w-subsection>${t("Keeping a log")}</w-subsection>`,
    `<w-paragraph>${t("Every evening the astronaut writes down how deep it dug, in the form the club reads:")}</w-paragraph>`,
    `<w-verbatim>${t("day 1: 30 cm, soft\nday 2: 55 cm, stones")}</w-verbatim>`,
    `<w-figure><w-image src="media/chart.svg" width="80"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("Depth of the burrow, day by day.")}</w-caption></w-figure>`,
    `<w-quote>${EDGE}Dig first, look around later.<w-attribution>${t("The first burrowing astronaut")}</w-attribution>${EDGE}</w-quote>`,
    `<w-description-list>`,
    `<w-description-item><w-term>${t("soft soil")}</w-term><w-description>${t("dig straight down.")}</w-description></w-description-item>`,
    `<w-description-item><w-term>${t("stony soil")}</w-term><w-description>${t("dig around the stones.")}</w-description></w-description-item>`,
    `</w-description-list>`,
    `<w-exercise>${EDGE}Using <w-ref to="crew" form="full"></w-ref>, say what the astronaut needs to dig on stony soil.${EDGE}</w-exercise>`,

    `<w-section>${t("Food and home")}</w-section>`,
    `<w-paragraph>${t("Pancakes travel well and soup warms a cold burrow. Cake is for the way home.")}</w-paragraph>`,
    `<w-figure><w-image src="media/pancakes.jpg" width="45"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("Pancakes for the flight.")}</w-caption></w-figure>`,
    `<w-figure><w-image src="media/soup.jpg" width="45"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("A soup for the burrow.")}</w-caption></w-figure>`,
    `<w-paragraph>${EDGE}The robots of the station help with the cooking <w-cite key="hollowell2023"></w-cite>, and with the landing on the way back <w-cite key="thornbury2019"></w-cite>.${EDGE}</w-paragraph>`,
    `<w-figure><w-image src="media/robots.jpg" width="60"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("The robots of the station.")}</w-caption></w-figure>`,
    `<w-figure><w-image src="media/cake.jpg" width="40"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("The cake of the way home.")}</w-caption></w-figure>`,
    `<w-bibliography src="media/library.bib"></w-bibliography>`,
  ].join("");
}
