// The page's input as the viewer's keys and mouse buttons: keys typed on the canvas, the
// mouse (the right button quits, a drag with the left one scrolls, the wheel zooms about
// the pointer),
// touch (a swipe scrolls, a pinch zooms) and the rows of key buttons under the picture.
// The browser's own use of a key is prevented only for the keys the viewer acts on.
"use strict";

// Keys by their place on the keyboard, named as the key script names them.
const namedKeys = {
  Escape: "Esc", Enter: "Enter", NumpadEnter: "KPEnter", Tab: "Tab", Backspace: "Backspace", Space: "Space",
  Home: "Home", End: "End", PageUp: "PgUp", PageDown: "PgDn", ArrowUp: "Up", ArrowDown: "Down",
  ArrowLeft: "Left", ArrowRight: "Right", Insert: "Ins", Delete: "Del",
  F1: "F1", F2: "F2", F3: "F3", F4: "F4", F5: "F5", F6: "F6", F7: "F7", F8: "F8", F9: "F9", F10: "F10",
  NumpadAdd: "KP+", NumpadSubtract: "KP-", NumpadMultiply: "KP*", NumpadDivide: "KP/",
  Numpad0: "KP0", Numpad1: "KP1", Numpad2: "KP2", Numpad3: "KP3", Numpad4: "KP4",
  Numpad5: "KP5", Numpad6: "KP6", Numpad7: "KP7", Numpad8: "KP8", Numpad9: "KP9", NumpadDecimal: "KP.",
};
// The unshifted character of each printable key on a US keyboard, for Ctrl and Alt.
const keyCharacters = {
  Backquote: "`", Minus: "-", Equal: "=", BracketLeft: "[", BracketRight: "]", Backslash: "\\",
  Semicolon: ";", Quote: "'", Comma: ",", Period: ".", Slash: "/",
};
// F11 and F12 stay the browser's (full screen, developer tools): the viewer has no use for them.
const browserKeys = new Set(["F11", "F12"]);

// The keys the viewer acts on, alone or with Shift (which gives the same key or its other
// character), and the keys whose Ctrl or Alt it reads. The keypad's keys move also with
// Num Lock on; Space and Backspace step through a list of images.
const viewerKeys = new Set([
  "Escape", "Tab", "Home", "End", "PageUp", "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
  "Delete", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "Space", "Backspace", "NumpadAdd", "NumpadSubtract",
  "Numpad1", "Numpad2", "Numpad3", "Numpad4", "Numpad6", "Numpad7", "Numpad8", "Numpad9", "NumpadDecimal",
  "F9", "Enter", "NumpadEnter", "Slash", "NumpadDivide",
]);
const viewerCharacters = new Set("+-[]hHvViIpPrRgGbBsS/");
// Ctrl+Home and Ctrl+End go to the first and last image, Ctrl+PgUp and Ctrl+PgDn ten on or
// back (where the browser lets the page have them).
const viewerCtrlKeys = new Set(["KeyR", "KeyG", "KeyB", "ArrowLeft", "ArrowRight", "Numpad4", "Numpad6",
  "Home", "End", "PageUp", "PageDown", "Numpad7", "Numpad1", "Numpad9", "Numpad3"]);
const viewerAltKeys = new Set(["KeyR", "KeyG", "KeyB", "KeyP"]);

const heldShift = { left: false, right: false };
let lastRepeat = 0;

// The BIOS shift state: 1 right Shift, 2 left Shift, 4 Ctrl, 8 Alt. AltGr (reported by some
// systems as Ctrl and Alt) only types its character.
function shiftState(event) {
  if (event.code === "ShiftLeft") heldShift.left = event.type === "keydown";
  if (event.code === "ShiftRight") heldShift.right = event.type === "keydown";
  if (!event.shiftKey) heldShift.left = heldShift.right = false;
  let state = 0;
  if (heldShift.right) state |= 1;
  if (heldShift.left || (event.shiftKey && !heldShift.right)) state |= 2;
  if (!event.getModifierState("AltGraph")) {
    if (event.ctrlKey) state |= 4;
    if (event.altKey) state |= 8;
  }
  return state;
}

// 1 when the key, with the modifiers held, is one the viewer acts on.
function viewerActsOn(event, shift) {
  if (event.metaKey || (shift & 12) === 12) return 0;
  if (shift & 4) return viewerCtrlKeys.has(event.code) ? 1 : 0;
  if (shift & 8) return viewerAltKeys.has(event.code) ? 1 : 0;
  return viewerKeys.has(event.code) || (event.key.length === 1 && viewerCharacters.has(event.key)) ? 1 : 0;
}

// Puts one key press into the emulated keyboard; 0 when the program has no such key.
function deliverKey(event, shift) {
  const named = namedKeys[event.code];
  if (named) {
    // The keypad's digits and point give digits or moves by Num Lock and Shift, as on a PC.
    if (!putPageText(named)) return 0;
    return programCall("WebKeyNamed", shift, event.getModifierState("NumLock") ? 1 : 0);
  }
  if (shift & 12) {
    let character = keyCharacters[event.code];
    if (/^Key[A-Z]$/.test(event.code)) character = event.code.slice(3).toLowerCase();
    if (/^Digit[0-9]$/.test(event.code)) character = event.code.slice(5);
    return character ? programCall("WebKeyCharacter", character.charCodeAt(0), shift) : 0;
  }
  if (event.key.length === 1 && event.key.charCodeAt(0) < 0x7F) {
    // The character as the host's layout typed it, Shift already in it.
    return programCall("WebKeyCharacter", event.key.charCodeAt(0), 0);
  }
  return 0;
}

canvas.addEventListener("keydown", (event) => {
  if (!run || run.ended) return;
  const shift = shiftState(event);
  programCall("WebShiftState", shift);
  // Alt alone would open the browser's menu bar in some browsers.
  if (/^(Shift|Control|Alt|Meta|OS)/.test(event.code)) {
    if (event.code.startsWith("Alt")) event.preventDefault();
    return;
  }
  // Ctrl+S, which the viewer does not use, saves the screen as the button does.
  if (event.code === "KeyS" && (shift & 12) === 4) {
    event.preventDefault();
    if (!event.repeat) saveScreen();
    return;
  }
  if (browserKeys.has(event.code)) return;
  const viewers = viewerActsOn(event, shift);
  // A browser shortcut (Ctrl+L, Alt+Left) goes to the browser alone. Other keys the viewer
  // does not bind still reach it, as any key ends a message.
  if (!viewers && (event.metaKey || (shift & 12))) return;
  if (viewers) {
    event.preventDefault();
    event.stopPropagation();
  }
  if (event.repeat) {
    // A PC repeats a held key 10.9 times a second.
    if (event.timeStamp - lastRepeat < 92) return;
    lastRepeat = event.timeStamp;
  }
  if (deliverKey(event, shift)) wakeProgram();
});
canvas.addEventListener("keyup", (event) => {
  if (!run || run.ended) return;
  programCall("WebShiftState", shiftState(event));
  if (/^Alt/.test(event.code)) event.preventDefault();
});
canvas.addEventListener("blur", () => {
  heldShift.left = heldShift.right = false;
  programCall("WebShiftState", 0);
});

// A key named as the key script names it ("+", "h", "Home", "F6", "Space"), as if typed.
function pressKey(name) {
  if (!run || run.ended) return;
  programCall("WebShiftState", 0);
  const delivered = name.length === 1
    ? programCall("WebKeyCharacter", name.charCodeAt(0), 0)
    : putPageText(name) && programCall("WebKeyNamed", 0, 0);
  if (delivered) {
    viewerPage.keyPresses++;
    wakeProgram();
  }
}

// --- Mouse and touch -----------------------------------------------------------------

// A drag or swipe scrolls by the view steps as the window's does (the program turns the
// way travelled, in screen pixels, into arrows, the picture following the pointer). A
// pinch zooms by one step each time the distance between the fingers has grown or shrunk
// by this factor; the wheel by one step for every 100 pixels of its turn.
const pinchStep = 1.4;
const wheelStep = 100;

const pointers = new Map();   // pointer id -> {x, y} while down on the canvas
let dragging = false;
let pinch = null;             // the distance between the fingers at the last zoom step
let wheelTurn = 0;

function fingerDistance() {
  const [a, b] = [...pointers.values()];
  return Math.hypot(a.x - b.x, a.y - b.y);
}

// A drag's phase (0 begin, 1 move, 2 end) at a point of the page, in screen pixels.
function dragAt(phase, x, y) {
  const [pixelWidth, pixelHeight] = screenPixelsOnPage(1);
  const place = canvas.getBoundingClientRect();
  programCall("WebDrag", phase, (x - place.left) / pixelWidth, (y - place.top) / pixelHeight);
  wakeProgram();
}

// Zoom steps; with a point of the page (the wheel's pointer) about the screen pixel there,
// else (a pinch) as + and - do.
function zoom(notches, x, y) {
  let screenX = -1, screenY = -1;
  if (x !== undefined) {
    const [pixelWidth, pixelHeight] = screenPixelsOnPage(1);
    const place = canvas.getBoundingClientRect();
    screenX = Math.floor((x - place.left) / pixelWidth);
    screenY = Math.floor((y - place.top) / pixelHeight);
  }
  programCall("WebWheel", notches, screenX, screenY);
  wakeProgram();
}

canvas.addEventListener("contextmenu", (event) => event.preventDefault());
canvas.addEventListener("pointerdown", (event) => {
  canvas.focus({ preventScroll: true });
  if (!run || run.ended) return;
  if (event.pointerType === "mouse" && event.button === 2) {
    event.preventDefault();
    programCall("WebMousePress", 1);
    wakeProgram();
    return;
  }
  if (event.button !== 0) return;
  event.preventDefault();
  if (event.pointerType === "mouse") {
    programCall("WebMousePress", 0);
    wakeProgram();
  }
  canvas.setPointerCapture(event.pointerId);
  pointers.set(event.pointerId, { x: event.clientX, y: event.clientY });
  if (pointers.size === 1) {
    dragging = true;
    dragAt(0, event.clientX, event.clientY);
  } else if (pointers.size === 2) {
    if (dragging) dragAt(2, 0, 0);
    dragging = false;
    pinch = fingerDistance();
  }
});
canvas.addEventListener("pointermove", (event) => {
  const pointer = pointers.get(event.pointerId);
  if (!pointer) return;
  pointer.x = event.clientX;
  pointer.y = event.clientY;
  if (pointers.size === 1 && dragging) {
    dragAt(1, event.clientX, event.clientY);
  } else if (pointers.size === 2 && pinch) {
    const distance = fingerDistance();
    while (distance >= pinch * pinchStep) {
      zoom(1);
      pinch *= pinchStep;
    }
    while (distance <= pinch / pinchStep) {
      zoom(-1);
      pinch /= pinchStep;
    }
  }
});
function pointerGone(event) {
  if (!pointers.delete(event.pointerId)) return;
  // After a pinch the finger left behind does not start a swipe.
  if (dragging) dragAt(2, 0, 0);
  dragging = false;
  if (pointers.size < 2) pinch = null;
}
canvas.addEventListener("pointerup", pointerGone);
canvas.addEventListener("pointercancel", pointerGone);

// The wheel zooms; with Ctrl it stays the browser's page zoom.
canvas.addEventListener("wheel", (event) => {
  if (!run || run.ended || event.ctrlKey || !event.deltaY) return;
  event.preventDefault();
  const pixels = event.deltaY * (event.deltaMode === 1 ? 40 : event.deltaMode === 2 ? 800 : 1);
  if (Math.sign(pixels) !== Math.sign(wheelTurn)) wheelTurn = 0;
  wheelTurn += pixels;
  // One notch of a mouse wheel is one step however small the browser reports it.
  if (Math.abs(wheelTurn) < wheelStep && event.deltaMode === 0 && Math.abs(pixels) >= 50) {
    wheelTurn = Math.sign(pixels) * wheelStep;
  }
  const notches = Math.trunc(wheelTurn / wheelStep);
  wheelTurn -= notches * wheelStep;
  if (notches) zoom(-notches, event.clientX, event.clientY);   // a turn away from the user has a negative deltaY
}, { passive: false });

// --- The row of key buttons -------------------------------------------------------------

for (const button of document.querySelectorAll("#keyrow button[data-key]")) {
  button.addEventListener("click", () => {
    pressKey(button.dataset.key);
    canvas.focus({ preventScroll: true });
  });
}
document.getElementById("mode").addEventListener("change", (event) => {
  if (event.target.value) pressKey(event.target.value);
  event.target.value = "";
  canvas.focus({ preventScroll: true });
});
