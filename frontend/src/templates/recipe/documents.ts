// The recipe's new document and the sample on its card: one recipe each.
import { EDGE } from "../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;

/** A recipe's facts, ingredients ([quantity, name] or a group's name) and steps. */
export function recipe(
  name: string,
  facts: readonly [string, string, string],
  ingredients: readonly (readonly [string, string] | string)[],
  steps: readonly string[],
  tip?: string,
): string {
  const [serves, prep, cook] = facts;
  return [
    `<w-dish>${t(name)}</w-dish>`,
    `<w-facts><w-serves>${t(serves)}</w-serves><w-prep-time>${t(prep)}</w-prep-time><w-cook-time>${t(cook)}</w-cook-time></w-facts>`,
    "<w-ingredients>",
    ...ingredients.map((item) =>
      typeof item === "string"
        ? `<w-ingredient-group>${t(item)}</w-ingredient-group>`
        : `<w-ingredient><w-amount>${t(item[0])}</w-amount><w-ingredient-name>${t(item[1])}</w-ingredient-name></w-ingredient>`,
    ),
    "</w-ingredients>",
    `<w-steps>${steps.map((step) => `<w-step>${t(step)}</w-step>`).join("")}</w-steps>`,
    ...(tip !== undefined ? [`<w-chef-tip>${t(tip)}</w-chef-tip>`] : []),
  ].join("");
}

export const newDocument =
  recipe(
    "My recipe",
    ["4", "15 min", "30 min"],
    [
      ["200 g", "flour"],
      ["2", "eggs"],
      ["½ l", "milk"],
      ["1 pinch", "salt"],
    ],
    [
      "Type the name of the dish above: it replaces this one. Each quantity is doubled or halved for you in the settings, under Quantities.",
      "Enter at the end of a step starts the next one; Enter on an empty step ends the list.",
    ],
    "A tip, a variation or a word on serving goes here.",
  ) + `<w-paragraph>${t("Write what you like below: paragraphs, lists, a picture or a table.")}</w-paragraph>`;

export const sampleDocument = recipe(
  "Lemon drizzle cake",
  ["8", "20 min", "45 min"],
  [
    ["225 g", "soft butter"],
    ["225 g", "caster sugar"],
    ["4", "eggs"],
    ["275 g", "self-raising flour"],
    ["2", "lemons, zest and juice"],
    ["85 g", "icing sugar"],
  ],
  [
    "Beat the butter and the sugar until pale, then the eggs, one at a time.",
    "Fold in the flour and the zest, and bake in a lined tin at 180 °C.",
    "Mix the juice with the icing sugar and pour it over the warm cake.",
  ],
  "Prick the cake all over with a skewer first, so that the drizzle sinks in.",
);
