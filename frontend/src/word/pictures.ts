// Pictures of the Word copy: their bytes, their type as Word holds it and
// their size on the page. Decoding is the decoder's, so that everything else
// runs without a browser; the page's decoder uses an image and a canvas.
import type { WordPictureSource } from "../editor/element";

/** A picture ready for the package: its part name, bytes and extent in EMU. */
export interface PreparedPicture {
  path: string;
  bytes: Uint8Array;
  width: number;
  height: number;
}

/** A decoded picture: its natural size in pixels and, when asked, its drawing as PNG. */
export interface DecodedPicture {
  width: number;
  height: number;
  png?: Uint8Array;
}

/**
 * Decodes bytes of a type; with `toPng`, also draws the picture at twice its natural
 * size over white and encodes that as PNG. Nothing (or a failure) when it cannot.
 */
export type PictureDecoder = (bytes: Uint8Array, type: string, toPng: boolean) => Promise<DecodedPicture | undefined>;

/** The text width of the A4 page with 2.5 cm margins: 9070 twips. */
export const TEXT_WIDTH_EMU = 5759450;
export const EMU_PER_PIXEL = 9525;

/** Types Word holds as they are, with the extensions of their parts. */
const KEPT: Readonly<Record<string, string>> = { "image/png": "png", "image/jpeg": "jpeg", "image/gif": "gif" };

/** Picture n (1-based among all pictures of the document), or nothing when it cannot be used. */
export async function prepareWordPicture(
  source: WordPictureSource,
  n: number,
  decoder: PictureDecoder = pageDecoder,
): Promise<PreparedPicture | undefined> {
  let bytes: Uint8Array | undefined;
  try {
    bytes = await source.bytes();
  } catch {
    return undefined;
  }
  if (!bytes || bytes.length === 0) return undefined;
  const kept = Object.hasOwn(KEPT, source.type) ? KEPT[source.type] : undefined;
  let decoded: DecodedPicture | undefined;
  try {
    decoded = await decoder(bytes, source.type, kept === undefined);
  } catch {
    return undefined;
  }
  if (!decoded) return undefined;
  const out = kept !== undefined ? bytes : decoded.png;
  if (!out) return undefined;
  const natural = decoded.width * EMU_PER_PIXEL;
  const wanted = source.width !== undefined ? (TEXT_WIDTH_EMU * source.width) / 100 : natural;
  const width = Math.round(Math.min(wanted, TEXT_WIDTH_EMU));
  const height = Math.round((width * decoded.height) / Math.max(1, decoded.width));
  return { path: `word/media/image${n}.${kept ?? "png"}`, bytes: out, width, height };
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("the picture does not decode"));
    image.src = url;
  });
}

/** The page's decoder: an image element over an object URL, and a canvas for the PNG. */
export const pageDecoder: PictureDecoder = async (bytes, type, toPng) => {
  const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type }));
  try {
    const image = await loadImage(url);
    const width = image.naturalWidth;
    const height = image.naturalHeight;
    if (!toPng) return { width, height };
    const canvas = document.createElement("canvas");
    canvas.width = 2 * width;
    canvas.height = 2 * height;
    const context = canvas.getContext("2d");
    if (!context) return undefined;
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.drawImage(image, 0, 0, canvas.width, canvas.height);
    const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
    if (!blob) return undefined;
    return { width, height, png: new Uint8Array(await blob.arrayBuffer()) };
  } catch {
    return undefined;
  } finally {
    URL.revokeObjectURL(url);
  }
};
