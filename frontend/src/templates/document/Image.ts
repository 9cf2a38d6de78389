import { element } from "../../editor/element";
import { mediaStore, mediaTypeOf } from "../../output/media";

/** A picture width: a decimal integer from 5 to 100 (percent of the text width). */
export const validImageWidth = (value: string): boolean =>
  /^[0-9]+$/.test(value) && Number(value) >= 5 && Number(value) <= 100;

export const Image = element("w-image", {
  label: "Image",
  schema: { content: "none", keepWhenEmpty: true, attributes: ["src", { name: "width", valid: validImageWidth }] },
  word: {
    picture: (el) => {
      const src = el.getAttribute("src") ?? "";
      const type = mediaTypeOf(src);
      const width = el.getAttribute("width");
      return {
        name: src,
        // A PDF goes into Word as the drawing of its first page.
        type: type === "application/pdf" ? "image/png" : type,
        ...(width !== null && validImageWidth(width) ? { width: Number(width) } : {}),
        bytes: () => mediaStore.pictureBytes(src),
      };
    },
  },
  output: (el) => {
    const width = el.getAttribute("width");
    const size = width !== null && validImageWidth(width) ? `, width: ${width}%` : "";
    return JSON.stringify(el.getAttribute("src") ?? "") + size;
  },
});
