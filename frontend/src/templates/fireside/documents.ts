// The letter's new document and the sample on its card.
import { EDGE } from "../../editor/text";

const t = (text: string): string => EDGE + text + EDGE;
const BR = "<w-line-break></w-line-break>";

/** Lines of a letterhead part, joined by line breaks. */
export const lines = (...texts: string[]): string => EDGE + texts.join(BR) + EDGE;

export function letterhead(name: string, sender: readonly string[], recipient: readonly string[]): string {
  return `<w-letterhead><w-name>${t(name)}</w-name><w-sender>${lines(...sender)}</w-sender><w-recipient>${lines(...recipient)}</w-recipient></w-letterhead>`;
}

export const paragraphs = (...texts: string[]): string => texts.map((text) => `<w-paragraph>${t(text)}</w-paragraph>`).join("");

export const newDocument = [
  letterhead("Alex Morgan", ["12 Orchard Lane", "Riverton", "alex.morgan@example.com"], ["Hiring team", "Northwind Studio", "4 Harbour Street, Riverton"]),
  paragraphs(
    "Dear hiring team,",
    "I am writing to apply for the position of designer that you advertised last week. Type over this text: your name, your details and the recipient's go in the letterhead above, and Enter there starts a new line.",
    "Over the past five years I have worked on books, posters and websites for small publishers. I enjoy clear layouts, careful type and a good conversation about both.",
    "I would be glad to show you my work and to hear more about the studio.",
    "Kind regards,",
    "Alex Morgan",
  ),
].join("");

export const sampleDocument = [
  letterhead("Robin Hale", ["3 Beech Row", "Millbrook"], ["The Ranger", "Millbrook Park"]),
  paragraphs(
    "Dear Ranger,",
    "A family of badgers has dug its burrow right beside the new path by the pond. Could the path be moved a few metres away? I would suggest:",
  ),
  "<w-enumeration-list>",
  `<w-enumeration-item>${t("closing the stretch by the burrow for the spring;")}</w-enumeration-item>`,
  `<w-enumeration-item>${t("laying the new path along the hedge instead.")}</w-enumeration-item>`,
  "</w-enumeration-list>",
  paragraphs("Thank you for looking after the park.", "Yours sincerely,", "Robin Hale"),
].join("");
