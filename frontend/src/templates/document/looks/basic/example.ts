// The example of the look basic: a short illustrated text with a bibliography.
import { EDGE } from "../../../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;

export const example = [
  `<w-title>${t("A Year with the Hedgehogs")}</w-title>`,
  `<w-author>${t("The Village Nature Club")}</w-author>`,
  `<w-paragraph>${EDGE}Every spring the club counts the hedgehogs of the village gardens.<w-footnote collapsed=""><w-footnote-icon></w-footnote-icon>${t("The counts are made on foot, between ten and midnight.")}</w-footnote> This text says what we found, and how the animals spend their year.${EDGE}</w-paragraph>`,
  `<w-section w-id="home">${t("A home under the hedge")}</w-section>`,
  `<w-paragraph>${EDGE}A hedgehog sleeps by day in a nest of leaves and moss, often at the end of a short burrow <w-cite key="ferncastle2022"></w-cite>.${EDGE}</w-paragraph>`,
  `<w-figure><w-image src="media/burrow.svg" width="70"></w-image><w-caption-title>${t("The burrow")}</w-caption-title><w-caption>${t("A nest at the end of its tunnel.")}</w-caption></w-figure>`,
  `<w-section>${t("What we counted")}</w-section>`,
  `<w-paragraph>${EDGE}The numbers rise through the spring and fall again in late summer, as others have seen in town gardens <w-cite key="quill2021"></w-cite>.${EDGE}</w-paragraph>`,
  `<w-figure><w-image src="media/chart.svg" width="80"></w-image><w-caption-title>${t("")}</w-caption-title><w-caption>${t("Hedgehogs seen per night, March to August.")}</w-caption></w-figure>`,
  `<w-paragraph>${EDGE}For the animals of the hedgerow in general, see <w-cite key="thornbury2019"></w-cite>; the nest is described in <w-ref to="home" form="full"></w-ref>.${EDGE}</w-paragraph>`,
  `<w-bibliography src="media/library.bib"></w-bibliography>`,
].join("");
