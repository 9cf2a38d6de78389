// The sample media the example documents name. Each is a chunk of its own, loaded only
// when an example names it: the texts as their text, the pictures as data addresses.
// All of them were drawn for this program (the pictures from the SVG drawings beside
// them, by scripts/samples/render-pictures.mjs); the library's works are invented.

const loaders: Readonly<Record<string, () => Promise<{ default: string }>>> = {
  "media/burrow.svg": () => import("./burrow"),
  "media/chart.svg": () => import("./chart"),
  "media/library.bib": () => import("./library"),
  "media/cake.jpg": () => import("./cake"),
  "media/launch.jpg": () => import("./launch"),
  "media/pancakes.jpg": () => import("./pancakes"),
  "media/planet.jpg": () => import("./planet"),
  "media/robot.jpg": () => import("./robot"),
  "media/robots.jpg": () => import("./robots"),
  "media/rocket.jpg": () => import("./rocket"),
  "media/soup.jpg": () => import("./soup"),
  "media/tarvel.jpg": () => import("./tarvel"),
};

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** The bytes of a sample: a text as UTF-8, a picture decoded from its data address; nothing for another name. */
export async function sampleMedia(name: string): Promise<Uint8Array | undefined> {
  const load = Object.prototype.hasOwnProperty.call(loaders, name) ? loaders[name] : undefined;
  if (!load) return undefined;
  const value = (await load()).default;
  if (!name.endsWith(".jpg")) return new TextEncoder().encode(value);
  const comma = value.indexOf(",");
  if (!value.startsWith("data:") || comma < 0) throw new Error(`the sample ${name} is not a data address`);
  return decodeBase64(value.slice(comma + 1));
}
