import { headPart } from "./headPart";

export const Name = headPart("w-name", "Name", "Title", "Your name");
