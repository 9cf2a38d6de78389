// The recipe's example: a small cookbook of six recipes with its contents and pictures.
import { EDGE } from "../../editor/text";
import { recipe } from "./documents";

const t = (text: string): string => EDGE + text + EDGE;

const picture = (src: string, caption: string): string =>
  `<w-figure><w-image src="${src}" width="70"></w-image><w-caption>${t(caption)}</w-caption></w-figure>`;

export const example = [
  `<w-title>${t("From Our Kitchen")}</w-title>`,
  "<w-table-of-contents></w-table-of-contents>",
  `<w-paragraph>${t("Six dishes we cook again and again: two for the morning, two for the table and two for the afternoon. Every quantity can be doubled or halved in the settings.")}</w-paragraph>`,
  recipe(
    "Sunday pancakes",
    ["4", "10 min", "20 min"],
    [
      ["250 g", "plain flour"],
      ["2 tsp", "baking powder"],
      ["1 tbsp", "sugar"],
      ["2", "eggs"],
      ["300 ml", "milk"],
      ["30 g", "melted butter"],
      ["1 pinch", "salt"],
    ],
    [
      "Whisk the flour, the baking powder, the sugar and the salt in a large bowl.",
      "Beat the eggs with the milk and the butter, and stir them into the flour until just combined.",
      "Cook ladlefuls in a hot pan until bubbles rise, then turn them over for a minute.",
    ],
    "Leave the batter to rest for ten minutes: the pancakes rise higher.",
  ),
  picture("media/pancakes.jpg", "A stack, with honey."),
  recipe(
    "Overnight oats",
    ["2", "5 min", ""],
    [
      ["100 g", "rolled oats"],
      ["250 ml", "milk"],
      ["⅓ cup", "yoghurt"],
      ["1 tbsp", "honey"],
      "To serve",
      ["a handful of", "berries"],
    ],
    ["Stir everything but the berries together in a jar.", "Leave it in the fridge overnight, and top it with the berries."],
  ),
  recipe(
    "Tomato soup",
    ["4", "15 min", "40 min"],
    [
      ["1 kg", "ripe tomatoes"],
      ["1", "onion"],
      ["2 cloves", "garlic"],
      ["2 tbsp", "olive oil"],
      ["750 ml", "vegetable stock"],
      ["½ tsp", "sugar"],
    ],
    [
      "Soften the onion and the garlic in the oil for ten minutes.",
      "Add the tomatoes, the stock and the sugar, and simmer for half an hour.",
      "Blend until smooth and season to taste.",
    ],
    "A spoonful of cream and a few basil leaves on each bowl.",
  ),
  picture("media/soup.jpg", "Served with bread."),
  recipe(
    "Herb omelette",
    ["1", "5 min", "5 min"],
    [
      ["3", "eggs"],
      ["1 tbsp", "chopped herbs"],
      ["10 g", "butter"],
    ],
    ["Beat the eggs with the herbs and a little salt.", "Cook them in the foaming butter, folding the edges in, and serve at once."],
  ),
  recipe(
    "Chocolate cake",
    ["10", "25 min", "35 min"],
    [
      "For the cake",
      ["200 g", "dark chocolate"],
      ["200 g", "butter"],
      ["4", "eggs"],
      ["200 g", "sugar"],
      ["1½ cups", "flour"],
      "For the icing",
      ["100 g", "chocolate"],
      ["100 ml", "cream"],
    ],
    [
      "Melt the chocolate with the butter and leave it to cool a little.",
      "Whisk the eggs with the sugar until thick, fold in the chocolate, then the flour.",
      "Bake at 170 °C, then cover the cold cake with the chocolate melted into the cream.",
    ],
  ),
  picture("media/cake.jpg", "The first slice."),
  `<w-subsection>${t("A word on the oven")}</w-subsection>`,
  `<w-paragraph>${t("Every oven runs a little hot or cold: the times here are a guide, and a skewer that comes out clean says more than the clock.")}</w-paragraph>`,
  recipe(
    "Shortbread",
    ["16", "15 min", "20 min"],
    [
      ["300 g", "plain flour"],
      ["200 g", "butter"],
      ["100 g", "sugar"],
    ],
    ["Rub the butter into the flour and the sugar until it comes together.", "Press it into a tin, prick it with a fork and bake until pale gold."],
  ),
].join("");
