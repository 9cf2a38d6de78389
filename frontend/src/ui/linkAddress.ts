// The address the link panel applies, from what the user typed.

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
// A local part, "@", a domain with at least one dot; no blank, slash or second "@" anywhere.
const MAIL = /^[^\s/@]+@[^\s/@]+\.[^\s/@]+$/;

/**
 * Trims the text; an empty text stays empty (the link is removed), a text with a
 * scheme stays as it is, an e-mail address gets "mailto:" and anything else "https://".
 */
export function normalizeLinkAddress(text: string): string {
  const address = text.trim();
  if (address === "") return "";
  if (SCHEME.test(address)) return address;
  if (MAIL.test(address)) return `mailto:${address}`;
  return `https://${address}`;
}
