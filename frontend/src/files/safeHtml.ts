// The one way HTML from outside (files, autosave, clipboard) enters the page:
// parsed into a separate document and cleaned before anything is adopted.

const REMOVED = new Set([
  "script", "style", "template", "iframe", "frame", "frameset", "object", "embed", "applet",
  "link", "meta", "base", "img", "picture", "video", "audio", "source", "track", "svg",
  "math", "canvas", "form", "input", "button", "select", "textarea", "noscript",
]);

const URL_ATTRIBUTES = new Set(["href", "src", "xlink:href", "action"]);

/**
 * True when the address would run script or carry its own content. Browsers
 * ignore tabs, line ends and leading controls in an address, so "java\tscript:"
 * still runs: those characters go before the scheme is tested.
 */
export function isDangerousUrl(value: string): boolean {
  // eslint-disable-next-line no-control-regex
  const squeezed = value.replace(/[\u0000-\u0020\u007f-\u009f]+/g, "");
  return /^(javascript|vbscript|data):/i.test(squeezed);
}

function cleanAttributes(el: Element): void {
  for (const attr of Array.from(el.attributes)) {
    const name = attr.name.toLowerCase();
    let drop = name.startsWith("on") || name === "style" || name === "srcset" || name === "formaction";
    if (!drop && URL_ATTRIBUTES.has(name) && isDangerousUrl(attr.value)) {
      // A picture of the document may travel inline (clipboard, old files).
      drop = !(el.localName === "w-image" && name === "src" && /^data:/i.test(attr.value));
    }
    if (drop) el.removeAttribute(attr.name);
  }
}

/** Parses HTML text into a detached `body` without scripts, handlers, styles or dangerous addresses. */
export function parseSafeHtml(text: string): HTMLElement {
  const parsed = new DOMParser().parseFromString(`<body>${text}</body>`, "text/html");
  const body = parsed.body;
  for (const el of Array.from(body.querySelectorAll("*"))) {
    if (!body.contains(el)) continue;
    if (REMOVED.has(el.localName)) el.remove();
    else cleanAttributes(el);
  }
  return body;
}
