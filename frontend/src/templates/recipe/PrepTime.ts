import { factPart } from "./factPart";

export const PrepTime = factPart("w-prep-time", "Preparation time", "Preparation time");
