import { coverPart } from "./coverPart";

export const CoverAuthors = coverPart("w-cover-authors", "Authors", "Author", "Author");
