// Plays an SWF file in Ruffle (npm @ruffle-rs/ruffle) inside headless Chromium (puppeteer-core
// driving Debian's chromium) and writes the player's picture as a PNG once the movie has shown its
// first frame: node swf_play.mjs <node_modules> <chromium> <movie.swf> <width> <height> <out.png>
// Serves the player and the movie from 127.0.0.1 only, on a port of the system's choosing.
import { createServer } from "node:http";
import { accessSync, constants } from "node:fs";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import path from "node:path";

const [modules, chromium, movie, width, height, out] = process.argv.slice(2);
if (!out) {
  console.error("usage: node swf_play.mjs <node_modules> <chromium> <movie.swf> <width> <height> <out.png>");
  process.exit(2);
}
const require = createRequire(path.join(modules, "index.js"));
const puppeteer = require("puppeteer-core");
const ruffle = path.join(modules, "@ruffle-rs", "ruffle");
const w = Number(width), h = Number(height);
// A program name without a folder is looked up in PATH.
function program(name) {
  if (name.includes("/"))
    return name;
  for (const folder of (process.env.PATH || "").split(":").filter(Boolean)) {
    try {
      accessSync(path.join(folder, name), constants.X_OK);
      return path.join(folder, name);
    } catch {}
  }
  return name;
}

const page = `<!doctype html><html><body style="margin:0;background:#fff">
<div id="player" style="width:${w}px;height:${h}px"></div>
<script src="/ruffle/ruffle.js"></script>
<script>
  window.RufflePlayer = window.RufflePlayer || {};
  window.RufflePlayer.config = { autoplay: "on", unmuteOverlay: "hidden", splashScreen: false,
    letterbox: "off", contextMenu: "off", warnOnUnsupportedContent: false, logLevel: "error",
    preferredRenderer: "canvas" };
  window.addEventListener("DOMContentLoaded", () => {
    const player = window.RufflePlayer.newest().createPlayer();
    player.style.width = "${w}px";
    player.style.height = "${h}px";
    document.getElementById("player").appendChild(player);
    player.addEventListener("loadedmetadata", () => { window.movieLoaded = true; });
    player.ruffle().load({ url: "/movie.swf" });
  });
</script></body></html>`;

const types = { ".js": "text/javascript", ".wasm": "application/wasm", ".swf": "application/x-shockwave-flash" };
const server = createServer(async (request, response) => {
  try {
    const url = new URL(request.url, "http://127.0.0.1");
    let file = null;
    if (url.pathname === "/") {
      response.writeHead(200, { "Content-Type": "text/html" });
      response.end(page);
      return;
    }
    if (url.pathname === "/movie.swf")
      file = movie;
    else if (url.pathname.startsWith("/ruffle/")) {
      const name = path.basename(url.pathname);  // the package's own files, no folders
      file = path.join(ruffle, name);
    }
    if (!file)
      throw new Error("not found");
    const body = await readFile(file);
    response.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const port = server.address().port;

let browser;
let status = 0;
try {
  browser = await puppeteer.launch({
    executablePath: program(chromium),
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", `--window-size=${w + 50},${h + 50}`],
  });
  const tab = await browser.newPage();
  await tab.setViewport({ width: w, height: h, deviceScaleFactor: 1 });
  await tab.goto(`http://127.0.0.1:${port}/`);
  await tab.waitForFunction("window.movieLoaded === true", { timeout: 30000 });
  // A few frames' time for the first frame to be drawn.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await tab.screenshot({ path: out, clip: { x: 0, y: 0, width: w, height: h } });
} catch (error) {
  console.error(String(error));
  status = 1;
} finally {
  if (browser)
    await browser.close();
  server.close();
}
process.exit(status);
