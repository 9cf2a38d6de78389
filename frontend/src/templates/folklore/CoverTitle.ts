import { coverPart } from "./coverPart";

export const CoverTitle = coverPart("w-cover-title", "Title", "Title", "Title");
