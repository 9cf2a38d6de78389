// The letter's example: a longer letter, which runs past one page.
import { EDGE } from "../../editor/text";
import { letterhead, paragraphs } from "./documents";

const t = (text: string): string => EDGE + text + EDGE;

export const example = [
  letterhead(
    "Dr. Wren Calloway",
    ["Observatory Cottage", "17 Comet Hill", "Far Hollow", "wren@example.org"],
    ["Customer care", "Amalgamated Planet Builders Ltd.", "Dock 9, Outer Ring"],
  ),
  paragraphs(
    "Dear Sirs,",
    "On the first of last month I ordered from your catalogue the planet listed as “Model 7: temperate, two moons, ocean optional”, with the ocean. It was delivered on time, and I thank your crew for their care with the moons. I am sorry to say, however, that the planet is not the one I ordered.",
    "Let me list what I found on my first survey:",
  ),
  "<w-enumeration-list>",
  `<w-enumeration-item>${t("the planet has three moons, not two, and the third one hums;")}</w-enumeration-item>`,
  `<w-enumeration-item>${t("the ocean is present, but it is made of a pale green syrup;")}</w-enumeration-item>`,
  `<w-enumeration-item>${t("the northern continent is shaped, quite clearly, like a rabbit;")}</w-enumeration-item>`,
  `<w-enumeration-item>${t("the days last nineteen hours on Tuesdays and thirty on every other day.")}</w-enumeration-item>`,
  "</w-enumeration-list>",
  paragraphs(
    "I understand from your catalogue that small differences from the pictures are to be expected, and I would not write about the rabbit alone. It is rather charming. The syrup, though, attracts a great many insects, and the humming moon keeps the neighbours awake.",
    "Your leaflet says that a planet may be returned within thirty days if it is in its original orbit. Mine is: I have not moved it, and I have touched nothing but a small patch of the rabbit's left ear, where I planted some beans.",
    "I would therefore ask you to do one of the following:",
  ),
  "<w-item-list>",
  `<w-item>${t("replace the ocean with water and remove the third moon;")}</w-item>`,
  `<w-item>${t("or take the planet back and deliver the Model 7 as ordered.")}</w-item>`,
  "</w-item-list>",
  paragraphs(
    "In the first case I would be happy to keep the rabbit. In the second, I would ask that the beans be sent on to me, as they were coming along nicely.",
    "Your crew left behind a spanner of unusual size, which I have put aside for you. I am also keeping the delivery note, the receipt and a jar of the syrup, should your engineers wish to study it.",
    "I have been a customer of your firm for many years, and my last two planets gave me no trouble at all. I am confident that this one can be put right, and I look forward to your reply.",
    "Yours faithfully,",
    "Dr. Wren Calloway",
  ),
].join("");
