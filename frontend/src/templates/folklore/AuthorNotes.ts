import { noteElement } from "./noteElement";

export const AuthorNotes = noteElement("w-author-notes", "Author's Notes", "AuthorNotes");
