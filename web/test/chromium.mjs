// Debian's Chromium, headless, driven by playwright-core (which brings no browser of its own), in a
// new empty profile each time. Without the networking flags it would try to reach Google's
// services at every start, which a closed network refuses.

import { chromium } from "playwright-core";

export const CHROMIUM = process.env.CALCULATOR_CHROMIUM ?? "/usr/bin/chromium";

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
