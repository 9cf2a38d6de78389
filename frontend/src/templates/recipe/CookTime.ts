import { factPart } from "./factPart";

// Enter at its end goes on to the ingredients.
export const CookTime = factPart("w-cook-time", "Cooking time", "Cooking time", "w-ingredient");
