import { headPart } from "./headPart";

export const Recipient = headPart("w-recipient", "Recipient", "Recipient", "Recipient");
