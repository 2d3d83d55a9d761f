// Prints an SWF file as swf-parser reads it, as one JSON document on standard output:
//   node swf_dump.mjs <node_modules folder> <file.swf>
// Tag, fill style and shape record types are given by name ("DefineShape", "Solid", "Edge"); byte
// arrays become {"byteLength": n, "head": their first 8 bytes in hex}; big integers become strings.
// Exits 1 with the reader's message on standard error when the file cannot be parsed.
import { readFileSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const [modules, file] = process.argv.slice(2);
const entry = path.join(modules, "swf-parser", "lib", "index.mjs");
const { parseSwf, swf } = await import(pathToFileURL(entry).href);

function nameFills(fills) {
  for (const fill of fills || []) fill.type = swf.FillStyleType[fill.type];
}

function nameStyles(styles) {
  if (!styles) return;
  nameFills(styles.fill);
  for (const line of styles.line || []) if (line.fill) nameFills([line.fill]);
}

function nameTags(tags) {
  for (const tag of tags || []) {
    tag.type = swf.TagType[tag.type];
    if (tag.shape) {
      nameStyles(tag.shape.initialStyles);
      for (const record of tag.shape.records || []) {
        record.type = swf.ShapeRecordType[record.type];
        nameStyles(record.newStyles);
      }
    }
    nameTags(tag.tags);
  }
}

function plain(key, value) {
  if (value instanceof Uint8Array) {
    return { byteLength: value.length, head: Buffer.from(value.subarray(0, 8)).toString("hex") };
  }
  return typeof value === "bigint" ? value.toString() : value;
}

try {
  const movie = parseSwf(new Uint8Array(readFileSync(file)));
  nameTags(movie.tags);
  process.stdout.write(JSON.stringify(movie, plain));
} catch (error) {
  process.stderr.write(`swf-parser: ${error && error.message ? error.message : error}\n`);
  process.exit(1);
}
