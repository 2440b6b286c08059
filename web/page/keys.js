// Which bytes make one key: what the page's line mode and the node launcher's key wait both ask of
// the keyboard's bytes, with the same table as the native program's key wait (console/).
//
//   a UTF-8 character       a lead byte C2-DF, E0-EF or F0-F4 and its 1, 2 or 3 continuation bytes
//                           (80-BF); a lead byte followed by anything else is a key by itself
//   CSI                     ESC [, parameter bytes 20-3F, one final byte 40-7E: an arrow, Home,
//                           Delete, F5 ...; at most 16 bytes in all, and a byte outside those
//                           ranges ends it before that byte
//   SS3                     ESC O and one byte: F1 to F4, and the arrows in the keypad's mode
//   Alt with a key          ESC and the character after it, as the rows above and below take it
//                           (Alt-x, Alt-é, ESC ESC)
//   anything else           one byte: ASCII, a control key, a lone ESC, a stray byte
//
// A key whose bytes stop short (ESC, ESC [ 1, the first byte of "é") is incomplete: the rest may
// still be on its way. A terminal's reader waits a little for it (the native program and the
// launcher wait up to KEY_TAIL_MS between bytes); the page's terminal hands over whole keys, and
// takes an incomplete one as it stands.

import { CSI, ESC, SS3 } from "./ansi.js";

export const ESCAPE = ESC.charCodeAt(0);
const CSI_INTRODUCER = CSI.charCodeAt(1);
const SS3_INTRODUCER = SS3.charCodeAt(1);
export const LONGEST_KEY = 16;
// How long the next byte of a key may take to follow the one before, where a terminal's reader
// waits for it: a slow link (ssh over a bad line) may deliver a key's bytes apart, and terminal
// editors wait about this long before they take an ESC for the Escape key alone.
export const KEY_TAIL_MS = 100;

// The length of a UTF-8 character from its first byte; 1 for a byte that starts none.
function characterLength(lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 1;
}

const isContinuation = (byte) => byte >= 0x80 && byte <= 0xbf;
const isCsiParameter = (byte) => byte >= 0x20 && byte <= 0x3f;
const isCsiFinal = (byte) => byte >= 0x40 && byte <= 0x7e;

// The key at `start` in `bytes` (a Uint8Array): its length in bytes, and whether it is complete. No
// bytes give { length: 0, complete: false }.
export function keyAt(bytes, start = 0) {
  const available = bytes.length - start;
  if (available <= 0) return { length: 0, complete: false };
  if (bytes[start] === ESCAPE) return escapeSequenceAt(bytes, start, available);
  return characterAt(bytes, start, available);
}

// A UTF-8 character, or the bytes of one that came before something else, or one byte.
function characterAt(bytes, start, available) {
  const wanted = characterLength(bytes[start]);
  for (let length = 1; length < wanted; length += 1) {
    if (length === available) return { length, complete: false };
    if (!isContinuation(bytes[start + length])) return { length, complete: true };
  }
  return { length: wanted, complete: true };
}

function escapeSequenceAt(bytes, start, available) {
  if (available === 1) return { length: 1, complete: false };
  const introducer = bytes[start + 1];
  if (introducer === SS3_INTRODUCER) {
    return available >= 3 ? { length: 3, complete: true } : { length: 2, complete: false };
  }
  if (introducer !== CSI_INTRODUCER) {
    const character = characterAt(bytes, start + 1, available - 1);
    return { length: 1 + character.length, complete: character.complete };
  }
  for (let length = 2; length < available; length += 1) {
    const byte = bytes[start + length];
    if (isCsiFinal(byte)) return { length: length + 1, complete: true };
    if (!isCsiParameter(byte)) return { length, complete: true };
    if (length + 1 === LONGEST_KEY) return { length: LONGEST_KEY, complete: true };
  }
  return { length: available, complete: false };
}
