// The novel's example: a longer tale in chapters, with a picture and a reference.
import { EDGE } from "../../editor/text";
import { chapter, cover, notes, paragraphs } from "./documents";

const t = (text: string): string => EDGE + text + EDGE;

export const example = [
  cover("The Clockmaker of Vell", "Morgan Reyes"),
  "<w-table-of-contents></w-table-of-contents>",
  chapter("The Shop on the Bridge", "shop"),
  paragraphs(
    "In the town of Vell, where the river runs under seven bridges, there was a clockmaker who never slept. The shop stood on the middle bridge, and its windows were full of clocks that all told a different hour.",
    "Children came to press their noses to the glass. Some of the clocks ran backwards; one had no hands at all, only a small brass bird that sang whenever somebody in the town told the truth.",
    "The clockmaker, whose name was Ottilie, did not mind the children. She minded only the bird, which had been silent for a very long time.",
  ),
  "<w-rule></w-rule>",
  paragraphs("That winter a stranger came to the shop with a clock wrapped in a shawl."),
  notes("The town of Vell is invented, though its bridges are borrowed from several real ones. The clocks are invented too; the bird is not."),
  chapter("The Stranger's Clock", "clock"),
  paragraphs(
    "The clock was heavy and cold, and it ticked twice for every second. “It was my grandmother's,” the stranger said. “It has never been right.”",
    "Ottilie opened its back. Inside, where the wheels should have been, there was a map of the sky, and the stars on it were moving.",
  ),
  `<w-figure><w-image src="media/launch.jpg" width="80"></w-image><w-caption>${t("The sky inside the clock, as Ottilie drew it that night.")}</w-caption></w-figure>`,
  paragraphs("She worked on it for nine days. On the tenth, the bird in the window sang."),
  chapter("The Last Bridge"),
  `<w-paragraph>${EDGE}The story of the clock, begun in <w-ref to="clock" form="full"></w-ref>, ends where it started: on the bridge, with the river running underneath.${EDGE}</w-paragraph>`,
  paragraphs(
    "The stranger never came back for the clock. Ottilie kept it on the shelf above her bench, where it ticked twice for every second and showed the stars of a sky that nobody in Vell had ever seen.",
    "And on clear nights, if you stand on the middle bridge and listen, you can still hear the bird.",
  ),
].join("");
