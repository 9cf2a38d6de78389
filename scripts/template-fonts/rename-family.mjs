// Rewrites the family names of an sfnt font file in place: every name record
// that contains FROM gets TO instead (and FROM without spaces, as in the
// PostScript name, gets TO without spaces). The web-font build of Source Sans 3
// names its static faces "Source Sans 3 ExtraLight", after the default instance
// of the variable font it was cut from; documents ask for "Source Sans 3".
//
//   node rename-family.mjs FILE FROM TO
import { readFileSync, writeFileSync } from "node:fs";

const [file, from, to] = process.argv.slice(2);
if (!file || !from || to === undefined) {
  console.error("usage: node rename-family.mjs FILE FROM TO");
  process.exit(2);
}
const font = readFileSync(file);
const numTables = font.readUInt16BE(4);
const tables = [];
for (let i = 0; i < numTables; i++) {
  const at = 12 + i * 16;
  tables.push({ tag: font.toString("latin1", at, at + 4), offset: font.readUInt32BE(at + 8), length: font.readUInt32BE(at + 12) });
}
const data = new Map(tables.map((t) => [t.tag, Buffer.from(font.subarray(t.offset, t.offset + t.length))]));

// The name table, with each record's string decoded, replaced and encoded again.
const name = data.get("name");
const count = name.readUInt16BE(2);
const storage = name.readUInt16BE(4);
const records = [];
let changed = 0;
for (let i = 0; i < count; i++) {
  const at = 6 + i * 12;
  const [platform, encoding, language, id, length, offset] = [0, 2, 4, 6, 8, 10].map((d) => name.readUInt16BE(at + d));
  let bytes = name.subarray(storage + offset, storage + offset + length);
  const wide = platform === 0 || platform === 3;
  const text = wide ? Buffer.from(bytes).swap16().toString("utf16le") : bytes.toString("latin1");
  const next = text.split(from).join(to).split(from.replaceAll(" ", "")).join(to.replaceAll(" ", ""));
  if (next !== text) changed++;
  bytes = wide ? Buffer.from(next, "utf16le").swap16() : Buffer.from(next, "latin1");
  records.push({ platform, encoding, language, id, bytes });
}
const head = Buffer.alloc(6 + count * 12);
head.writeUInt16BE(0, 0);
head.writeUInt16BE(count, 2);
head.writeUInt16BE(6 + count * 12, 4);
let offset = 0;
records.forEach((r, i) => {
  const at = 6 + i * 12;
  [r.platform, r.encoding, r.language, r.id, r.bytes.length, offset].forEach((v, d) => head.writeUInt16BE(v, at + d * 2));
  offset += r.bytes.length;
});
data.set("name", Buffer.concat([head, ...records.map((r) => r.bytes)]));

// Lay the file out again: the directory, then each table on a four-byte boundary.
const checksum = (buf) => {
  const padded = Buffer.concat([buf, Buffer.alloc((4 - (buf.length % 4)) % 4)]);
  let sum = 0;
  for (let i = 0; i < padded.length; i += 4) sum = (sum + padded.readUInt32BE(i)) >>> 0;
  return sum;
};
data.get("head").writeUInt32BE(0, 8);
const directory = Buffer.alloc(12 + numTables * 16);
font.copy(directory, 0, 0, 12);
const bodies = [];
let at = directory.length;
tables.forEach((t, i) => {
  const body = data.get(t.tag);
  const entry = 12 + i * 16;
  directory.write(t.tag, entry, "latin1");
  directory.writeUInt32BE(checksum(body), entry + 4);
  directory.writeUInt32BE(at, entry + 8);
  directory.writeUInt32BE(body.length, entry + 12);
  const padded = Buffer.concat([body, Buffer.alloc((4 - (body.length % 4)) % 4)]);
  bodies.push(padded);
  at += padded.length;
});
const out = Buffer.concat([directory, ...bodies]);
const headAt = directory.readUInt32BE(12 + tables.findIndex((t) => t.tag === "head") * 16 + 8);
out.writeUInt32BE((0xb1b0afba - checksum(out)) >>> 0, headAt + 8);
writeFileSync(file, out);
console.log(`${file}: ${changed} name records changed`);
