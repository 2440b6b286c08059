// A static web server for the site that web/build makes, on this machine only (127.0.0.1):
//
//   node web/serve.mjs [PORT] [FOLDER]     (web/serve runs it; PORT 8000, FOLDER build-web/site)
//
// Any static web server serves the site as well; this one needs nothing but node, sends the .wasm
// with its own type (so that the browser compiles it as it arrives) and serves nothing outside the
// folder.

import { createReadStream } from "node:fs";
import { stat } from "node:fs/promises";
import { createServer } from "node:http";
import { extname, join, normalize, resolve, sep } from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".png": "image/png",
};

const [portText = "8000", folder = "build-web/site"] = process.argv.slice(2);
const port = Number(portText);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`serve: not a port number: ${portText}`);
  process.exit(2);
}
const root = resolve(folder);

async function fileFor(urlPath) {
  let path;
  try {
    path = normalize(join(root, decodeURIComponent(urlPath)));
  } catch {
    return null;
  }
  if (path !== root && !path.startsWith(root + sep)) return null;
  try {
    const info = await stat(path);
    if (info.isDirectory()) return fileFor(`${urlPath.replace(/\/?$/, "/")}index.html`);
    return info.isFile() ? { path, size: info.size } : null;
  } catch {
    return null;
  }
}

const server = createServer(async (request, response) => {
  const urlPath = new URL(request.url, "http://localhost").pathname;
  const file = request.method === "GET" || request.method === "HEAD" ? await fileFor(urlPath) : null;
  if (!file) {
    response.writeHead(404, { "content-type": "text/plain; charset=utf-8" });
    response.end("Not found\n");
    return;
  }
  response.writeHead(200, {
    "content-type": TYPES[extname(file.path)] ?? "text/plain; charset=utf-8",
    "content-length": file.size,
    // A new build shows at the next load.
    "cache-control": "no-cache",
  });
  if (request.method === "HEAD") response.end();
  else createReadStream(file.path).pipe(response);
});

server.listen(port, "127.0.0.1", () => {
  console.log(`The calculator is at http://localhost:${server.address().port}/ (Ctrl-C stops serving)`);
});
