import { factPart } from "./factPart";

export const Amount = factPart("w-amount", "Quantity", "Quantity");
