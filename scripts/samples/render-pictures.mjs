// Renders the sample pictures: each drawing of frontend/src/templates/samples/drawings/
// becomes a JPEG beside the sample modules, through Debian's rsvg-convert (librsvg2-bin)
// and cjpeg (libjpeg-turbo-progs). cjpeg reads no PNG, so the PNG that rsvg-convert
// writes is turned into a PPM here, over a white ground.
//
//   node scripts/samples/render-pictures.mjs
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { inflateSync } from "node:zlib";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const samples = path.join(root, "frontend/src/templates/samples");
const WIDTH = 480;
const HEIGHT = 320;

/** A non-interlaced 8-bit RGB or RGBA PNG as a binary PPM over white. */
function pngToPpm(png) {
  let at = 8;
  let width = 0, height = 0, bpp = 4;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString("latin1", at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) throw new Error("expected an 8-bit RGB or RGBA PNG");
      bpp = body[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * bpp;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= bpp ? pixels[y * stride + x - bpp] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= bpp && y > 0 ? pixels[(y - 1) * stride + x - bpp] : 0;
      const p = a + b - c;
      const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
      const paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      const predictor = [0, a, b, (a + b) >> 1, paeth][filter];
      pixels[y * stride + x] = (line[x] + predictor) & 0xff;
    }
  }
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; i++) {
    const alpha = bpp === 4 ? pixels[i * 4 + 3] / 255 : 1;
    for (let k = 0; k < 3; k++) rgb[i * 3 + k] = Math.round(pixels[i * bpp + k] * alpha + 255 * (1 - alpha));
  }
  return Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`, "latin1"), rgb]);
}

const work = mkdtempSync(path.join(tmpdir(), "samples-"));
try {
  for (const file of readdirSync(path.join(samples, "drawings")).filter((f) => f.endsWith(".svg")).sort()) {
    const name = file.slice(0, -4);
    const png = execFileSync("rsvg-convert", ["-w", String(WIDTH), "-h", String(HEIGHT), path.join(samples, "drawings", file)]);
    const ppm = path.join(work, `${name}.ppm`);
    writeFileSync(ppm, pngToPpm(png));
    const jpeg = execFileSync("cjpeg", ["-quality", "82", "-optimize", ppm]);
    writeFileSync(path.join(samples, `${name}.jpg`), jpeg);
    console.log(`${name}.jpg: ${jpeg.length} bytes`);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
