// The page around the viewer: picks the image, starts one run of the program per image (a
// fresh instance of the WebAssembly module, as a new process would be), draws the emulated
// screen on the canvas, feeds it the keys and mouse buttons, and shows how the run ended.
//
// The URL may name a run: ?file=sample.gif&keys=%2B%20%5D&adapter=ega&memory=256, where
// keys is a key script as DOSPC_KEYS takes it. When its tokens are used up the page's own
// keys take over.
//
// window.viewerPage tells tests and scripts what the page is doing: state ("loading",
// "running", "idle" while the program waits for a key, "ended"), the exit status, the
// program's output, the size of the emulated screen, and the times (from the page's start)
// of the first frame drawn and of the first complete picture.
"use strict";

const canvas = document.getElementById("screen");
const context = canvas.getContext("2d", { willReadFrequently: true });
const stage = document.getElementById("stage");
const ended = document.getElementById("ended");
const message = document.getElementById("message");
const saveButton = document.getElementById("save");
const adapterChoice = document.getElementById("adapter");
const memoryChoice = document.getElementById("memory");

const viewerPage = {
  state: "loading", status: null, output: "", width: 0, height: 0, pixelAspect: 1,
  firstFrameMs: null, firstPictureMs: null, idleCount: 0, runs: 0,
};
window.viewerPage = viewerPage;

// The screen at its own resolution; the canvas gets it enlarged.
const screenCanvas = document.createElement("canvas");
const screenContext = screenCanvas.getContext("2d");
let screenImage = null;

let compiledModule = null;   // compiled once, instantiated for every run
let run = null;              // the current run
let lastImage = null;        // {name, bytes} of the latest image, for the next run

// --- The program's screen ------------------------------------------------------------

// The largest 4:3 rectangle in the stage, in CSS pixels.
function pictureSize() {
  const width = Math.max(160, stage.clientWidth - 16);
  const height = Math.max(120, stage.clientHeight - 16);
  return width * 3 <= height * 4 ? [width, Math.round(width * 3 / 4)] : [Math.round(height * 4 / 3), height];
}

function drawScreen() {
  if (!screenImage) return;
  const [cssWidth, cssHeight] = pictureSize();
  const ratio = window.devicePixelRatio || 1;
  const width = screenImage.width, height = screenImage.height;
  const factorX = Math.max(1, Math.floor(cssWidth * ratio / width));
  const factorY = Math.max(1, Math.floor(cssHeight * ratio / height));
  if (canvas.width !== width * factorX || canvas.height !== height * factorY) {
    canvas.width = width * factorX;
    canvas.height = height * factorY;
  }
  canvas.style.width = cssWidth + "px";
  canvas.style.height = cssHeight + "px";
  context.imageSmoothingEnabled = false;
  context.drawImage(screenCanvas, 0, 0, canvas.width, canvas.height);
}

function showScreen(rgba, width, height, pixelAspect) {
  if (!screenImage || screenImage.width !== width || screenImage.height !== height) {
    screenImage = new ImageData(width, height);
    screenCanvas.width = width;
    screenCanvas.height = height;
  }
  screenImage.data.set(rgba);
  screenContext.putImageData(screenImage, 0, 0);
  viewerPage.width = width;
  viewerPage.height = height;
  viewerPage.pixelAspect = pixelAspect;
  drawScreen();
}

// Before the first picture the canvas is an empty screen of the right shape.
function layOut() {
  if (screenImage) return drawScreen();
  const [cssWidth, cssHeight] = pictureSize();
  canvas.style.width = cssWidth + "px";
  canvas.style.height = cssHeight + "px";
}
window.addEventListener("resize", layOut);

// --- Turns and waits -------------------------------------------------------------------

// A task queued through a message port runs as soon as the browser has handled what is
// waiting, without the delay a timer gets.
const turnChannel = new MessageChannel();
let turnWaiters = [];
turnChannel.port1.onmessage = () => {
  const waiters = turnWaiters;
  turnWaiters = [];
  for (const resolve of waiters) resolve();
};

function nextTurn() {
  return new Promise((resolve) => {
    turnWaiters.push(resolve);
    if (turnWaiters.length === 1) turnChannel.port2.postMessage(0);
  });
}

// The hooks one run's program calls. A run that was replaced never resumes.
function makeHooks(thisRun) {
  const never = new Promise(() => {});
  return {
    showScreen(rgba, width, height, pixelAspect) {
      if (run !== thisRun) return;
      showScreen(rgba, width, height, pixelAspect);
      if (viewerPage.firstFrameMs === null) viewerPage.firstFrameMs = Math.round(performance.now());
    },
    yieldToPage() {
      if (run !== thisRun) return never;
      if (viewerPage.state === "idle") viewerPage.state = "running";
      return nextTurn();
    },
    waitForInput(milliseconds) {
      if (run !== thisRun) return never;
      return new Promise((resolve) => {
        const timer = setTimeout(finish, milliseconds);
        function finish() {
          clearTimeout(timer);
          if (thisRun.wake === finish) thisRun.wake = null;
          if (run !== thisRun) return;
          viewerPage.state = "running";
          resolve();
        }
        thisRun.wake = finish;
      });
    },
    onIdle() {
      if (run !== thisRun) return;
      viewerPage.state = "idle";
      viewerPage.idleCount++;
      // The first complete picture: the program waits for a key with the image drawn.
      if (viewerPage.firstPictureMs === null) viewerPage.firstPictureMs = Math.round(performance.now());
    },
  };
}

function wakeProgram() {
  if (run && run.wake) run.wake();
}

// --- Runs ------------------------------------------------------------------------------------

async function compileProgram() {
  if (!compiledModule) {
    const response = fetch("viewer.wasm");
    compiledModule = WebAssembly.compileStreaming
      ? await WebAssembly.compileStreaming(response).catch(async () =>
          WebAssembly.compile(await (await fetch("viewer.wasm")).arrayBuffer()))
      : await WebAssembly.compile(await (await response).arrayBuffer());
  }
  return compiledModule;
}

function endRun(thisRun, status, note) {
  if (run !== thisRun || thisRun.ended) return;
  thisRun.ended = true;
  thisRun.module = null;
  viewerPage.state = "ended";
  viewerPage.status = status;
  viewerPage.output = thisRun.output.join("\n").replace(/\r/g, "").replace(/^\n+/, "");
  saveButton.disabled = true;
  document.getElementById("status").textContent =
    note || `The viewer ended with exit status ${status}` +
            (viewerPage.output ? "; it printed:" : ".");
  const output = document.getElementById("output");
  output.textContent = viewerPage.output;
  output.hidden = !viewerPage.output;
  ended.hidden = false;
  document.getElementById("again").focus();
}

// Starts the program afresh on the image: the image goes into the in-memory file system,
// the settings into the environment, as DOSPC_* variables do.
async function startRun(image, keys) {
  lastImage = image;
  const thisRun = { output: [], wake: null, ended: false, module: null };
  run = thisRun;
  viewerPage.state = "loading";
  viewerPage.status = null;
  viewerPage.output = "";
  viewerPage.runs++;
  ended.hidden = true;
  message.textContent = "";
  const path = "/images/" + (image.name.replace(/[\/\\]/g, "_").slice(-60) || "image");
  let program;
  try {
    program = await compileProgram();
  } catch (error) {
    message.textContent = "The program could not be loaded: " + error;
    return;
  }
  if (run !== thisRun) return;
  const hooks = makeHooks(thisRun);
  const config = Object.assign(hooks, {
    arguments: [path],
    thisProgram: "viewer",
    print: (text) => thisRun.output.push(text),
    printErr: (text) => {
      // Lines for standard error (a key script the platform refuses, say) show at once.
      thisRun.output.push(text);
      if (run === thisRun) message.textContent = text;
    },
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(program, imports).then((instance) => receive(instance, program));
      return {};
    },
    preRun: [(module) => {
      module.FS.mkdirTree("/images");
      module.FS.writeFile(path, image.bytes);
      module.ENV.DOSPC_DISPLAY = "web";
      module.ENV.DOSPC_ADAPTER = adapterChoice.value;
      if (memoryChoice.value) module.ENV.DOSPC_MEMORY_KB = memoryChoice.value;
      if (keys) module.ENV.DOSPC_KEYS = keys;
      module.ENV.TMPDIR = "/tmp";
    }],
    onExit: (status) => endRun(thisRun, status),
    onAbort: (what) => endRun(thisRun, null, "The program stopped: " + what),
  });
  thisRun.module = config;
  viewerPage.state = "running";
  saveButton.disabled = false;
  canvas.focus();
  createViewer(config).catch((error) => endRun(thisRun, null, "The program stopped: " + error));
}

async function openUrl(url, keys) {
  try {
    const response = await fetch(url);
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    const bytes = new Uint8Array(await response.arrayBuffer());
    const name = decodeURIComponent(new URL(response.url).pathname.split("/").pop() || "image");
    await startRun({ name, bytes }, keys);
  } catch (error) {
    message.textContent = `Cannot open ${url}: ${error.message || error}`;
  }
}

async function openFile(file) {
  if (!file) return;
  const bytes = new Uint8Array(await file.arrayBuffer());
  await startRun({ name: file.name, bytes }, "");
}

// --- Keys and mouse ------------------------------------------------------------------------

// Keys by their place on the keyboard, named as the key script names them.
const namedKeys = {
  Escape: "Esc", Enter: "Enter", NumpadEnter: "KPEnter", Tab: "Tab", Backspace: "Backspace",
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
  Semicolon: ";", Quote: "'", Comma: ",", Period: ".", Slash: "/", Space: " ",
};
// F11 and F12 stay the browser's (full screen, developer tools): the viewer has no use for them.
const browserKeys = new Set(["F11", "F12"]);

const heldShift = { left: false, right: false };
let lastRepeat = 0;

// The BIOS shift state: 1 right Shift, 2 left Shift, 4 Ctrl, 8 Alt (AltGr is not Alt).
function shiftState(event) {
  if (event.code === "ShiftLeft") heldShift.left = event.type === "keydown";
  if (event.code === "ShiftRight") heldShift.right = event.type === "keydown";
  if (!event.shiftKey) heldShift.left = heldShift.right = false;
  let state = 0;
  if (heldShift.right) state |= 1;
  if (heldShift.left || (event.shiftKey && !heldShift.right)) state |= 2;
  if (event.ctrlKey) state |= 4;
  if (event.altKey && !event.getModifierState("AltGraph")) state |= 8;
  return state;
}

function programCall(name, ...args) {
  const module = run && !run.ended ? run.module : null;
  if (!module || !module["_" + name]) return 0;
  return module["_" + name](...args);
}

function putPageText(text) {
  const module = run.module;
  const at = programCall("WebText");
  if (!at) return 0;
  const bytes = new TextEncoder().encode(text.slice(0, 250));
  module.HEAPU8.set(bytes, at);
  module.HEAPU8[at + bytes.length] = 0;
  return 1;
}

// Sends one key press to the program; 1 when the page keeps the key from the browser.
function sendKey(event) {
  const shift = shiftState(event);
  programCall("WebShiftState", shift);
  if (/^(Shift|Control|Alt|Meta|OS)/.test(event.code)) return event.code.startsWith("Alt");
  if (browserKeys.has(event.code)) return 0;
  if (event.repeat) {
    // A PC repeats a held key 10.9 times a second.
    if (event.timeStamp - lastRepeat < 92) return 1;
    lastRepeat = event.timeStamp;
  }
  const named = namedKeys[event.code];
  const ctrlOrAlt = (shift & 12) !== 0;
  if (named) {
    // The keypad's digits and point give digits or moves by Num Lock and Shift, as on a PC.
    if (!putPageText(named)) return 1;
    programCall("WebKeyNamed", shift, event.getModifierState("NumLock") ? 1 : 0);
  } else if (ctrlOrAlt) {
    let character = keyCharacters[event.code];
    if (/^Key[A-Z]$/.test(event.code)) character = event.code.slice(3).toLowerCase();
    if (/^Digit[0-9]$/.test(event.code)) character = event.code.slice(5);
    if (!character) return 0;
    programCall("WebKeyCharacter", character.charCodeAt(0), shift);
  } else if (event.key.length === 1 && event.key.charCodeAt(0) < 0x7F) {
    // The character as the host's layout typed it, Shift already in it.
    programCall("WebKeyCharacter", event.key.charCodeAt(0), 0);
  } else {
    return 0;
  }
  wakeProgram();
  return 1;
}

canvas.addEventListener("keydown", (event) => {
  if (!run || run.ended) return;
  // Ctrl+S, which the viewer does not use, saves the screen as the button does.
  if (event.code === "KeyS" && event.ctrlKey && !event.altKey) {
    event.preventDefault();
    if (!event.repeat) saveScreen();
    return;
  }
  if (sendKey(event)) {
    event.preventDefault();
    event.stopPropagation();
  }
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
canvas.addEventListener("contextmenu", (event) => event.preventDefault());
canvas.addEventListener("mousedown", (event) => {
  canvas.focus();
  if (!run || run.ended || (event.button !== 0 && event.button !== 2)) return;
  event.preventDefault();
  programCall("WebMousePress", event.button === 2 ? 1 : 0);
  wakeProgram();
});

// --- Controls --------------------------------------------------------------------------

document.getElementById("file").addEventListener("change", (event) => openFile(event.target.files[0]));
document.getElementById("sample").addEventListener("click", () => openUrl("sample.gif", ""));
document.getElementById("again").addEventListener("click", () => {
  ended.hidden = true;
  document.getElementById("file").focus();
});
// With the adapter and memory chosen now, so that one image can be seen on each adapter.
document.getElementById("rerun").addEventListener("click", () => {
  if (lastImage) startRun(lastImage, "");
});

function saveScreen() {
  if (!run || run.ended || !putPageText("/screen.png") || !programCall("WebSaveScreen")) {
    message.textContent = "The screen could not be saved.";
    return;
  }
  const bytes = run.module.FS.readFile("/screen.png");
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
  link.download = (lastImage ? lastImage.name.replace(/\.[^.]*$/, "") : "screen") + ".png";
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  canvas.focus();
}
saveButton.addEventListener("click", saveScreen);

stage.addEventListener("dragover", (event) => {
  event.preventDefault();
  stage.classList.add("dropping");
});
stage.addEventListener("dragleave", () => stage.classList.remove("dropping"));
stage.addEventListener("drop", (event) => {
  event.preventDefault();
  stage.classList.remove("dropping");
  if (event.dataTransfer.files.length) openFile(event.dataTransfer.files[0]);
});

// --- Start -----------------------------------------------------------------------------------

(function start() {
  layOut();
  const query = new URLSearchParams(location.search);
  if (query.has("adapter")) adapterChoice.value = query.get("adapter");
  const memory = query.get("memory");
  if (memory && /^[0-9]+$/.test(memory) && ![...memoryChoice.options].some((o) => o.value === memory)) {
    memoryChoice.add(new Option(memory + " KB", memory));
  }
  if (query.has("memory")) memoryChoice.value = memory;
  compileProgram().catch((error) => { message.textContent = "The program could not be loaded: " + error; });
  if (query.get("file")) {
    openUrl(query.get("file"), query.get("keys") || "");
  } else {
    viewerPage.state = "ready";
    document.getElementById("file").focus();
  }
})();
