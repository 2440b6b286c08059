// What the browser test and the web bench share: Debian's Chromium, headless, driven by
// playwright-core (which brings no browser of its own) in a new empty profile each time, and the
// site served by web/serve.mjs on a free port of 127.0.0.1.

import { spawn } from "node:child_process";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const REPOSITORY = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const CHROMIUM = process.env.CALCULATOR_CHROMIUM ?? "/usr/bin/chromium";

// Without the networking flags, Chromium would try to reach Google's services at every start,
// which a closed network refuses.
export function launchChromium() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// Serves a site until the returned server is killed, and gives it with the site's address: `folder`
// with web/serve.mjs, or by default build-web/site with web/serve, as a user serves it. With
// CALCULATOR_SITE_URL set, the default is the site another server serves there (the release's zip
// unpacked and served by `python3 -m http.server`, say), and nothing is served here.
export function serveSite(folder) {
  const elsewhere = process.env.CALCULATOR_SITE_URL;
  if (!folder && elsewhere) return Promise.resolve({ server: { kill() {} }, url: new URL(elsewhere).href });
  const [command, ...options] = folder
    ? [process.execPath, join(REPOSITORY, "web/serve.mjs"), "0", folder]
    : [join(REPOSITORY, "web/serve"), "0"];
  return new Promise((resolveServed, reject) => {
    const server = spawn(command, options, { stdio: ["ignore", "pipe", "inherit"] });
    server.once("error", reject);
    server.once("exit", (status) => reject(new Error(`web/serve.mjs ended with status ${status}`)));
    server.stdout.setEncoding("utf8");
    server.stdout.on("data", (text) => {
      const url = text.match(/http:\/\/\S+\//);
      if (url) resolveServed({ server, url: url[0] });
    });
  });
}
