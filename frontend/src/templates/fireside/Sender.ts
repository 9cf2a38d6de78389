import { headPart } from "./headPart";

export const Sender = headPart("w-sender", "Sender", "Sender", "Your address, email and phone");
