// The page around the viewer: picks the images, starts one run of the program per choice (a
// fresh instance of the WebAssembly module, as a new process would be, with every image as
// an argument), answers the program's waits and turns, and shows how the run ended.
//
// The URL may name a run: ?file=sample.gif&keys=%2B%20%5D&adapter=ega&memory=256, where
// file may name several files, comma-separated (a comma written %2C is part of a name),
// and keys is a key script as DOSPC_KEYS takes it. When its tokens are used up the page's
// own keys take over. Files picked or dropped while the program runs go to it, as files
// dropped on its window do; otherwise they start a new run.
//
// window.viewerPage tells tests and scripts what the page is doing: state ("ready" for a
// file, "failed" when the address's files could not be fetched, "loading", "running",
// "idle" while the program waits for a key, "ended"), the exit status, the program's
// output, the title of what is shown, the size of the emulated screen, the times (from the
// page's start) of the first frame drawn and of the first complete picture, and how many
// times the page's timers have woken it, and how many of its key buttons' presses the
// program took.
"use strict";

const ended = document.getElementById("ended");
const message = document.getElementById("message");
const shown = document.getElementById("shown");
const hint = document.getElementById("hint");
const saveButton = document.getElementById("save");
const adapterChoice = document.getElementById("adapter");
const memoryChoice = document.getElementById("memory");
const restartButton = document.getElementById("restart");
const chosenFiles = document.getElementById("chosen");

const viewerPage = {
  state: "loading", status: null, output: "", title: "", width: 0, height: 0, pixelAspect: 1,
  firstFrameMs: null, firstPictureMs: null, idleCount: 0, runs: 0, timerWakes: 0, keyPresses: 0,
};
window.viewerPage = viewerPage;

let compiledModule = null;   // compiled once, instantiated for every run
let run = null;              // the current run
let lastImages = null;       // [{name, bytes}] of the latest run, for the next one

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
      viewerPage.width = width;
      viewerPage.height = height;
      viewerPage.pixelAspect = pixelAspect;
      if (viewerPage.firstFrameMs === null) viewerPage.firstFrameMs = Math.round(performance.now());
    },
    showTitle(title) {
      if (run !== thisRun) return;
      viewerPage.title = title;
      shown.textContent = title;
      document.title = title;
      // A message about a file passed over stays with the picture shown after it, until
      // an input brings another one.
      if (thisRun.inputs !== thisRun.messageInputs) message.textContent = "";
      // Files dropped while the program ran: shown now, they are the files of a run again.
      const dropped = thisRun.dropped;
      thisRun.dropped = null;
      if (dropped && dropped.some((image) => title.startsWith(fileName(image.name) + " "))) {
        lastImages = dropped;
        showChosen(dropped);
      }
    },
    yieldToPage() {
      if (run !== thisRun) return never;
      if (viewerPage.state === "idle") viewerPage.state = "running";
      return nextTurn();
    },
    // One promise, settled by the next input (wakeProgram) or by one timer at the end:
    // an idle program costs the page one wake-up a timeout.
    waitForInput(milliseconds) {
      if (run !== thisRun) return never;
      return new Promise((resolve) => {
        const timer = setTimeout(() => {
          viewerPage.timerWakes++;
          finish();
        }, milliseconds);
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

// Every input ends the program's wait; the count tells the messages of one step apart.
// A message for the picture shown now: kept until an input brings another picture.
function say(text) {
  message.textContent = text;
  if (run) run.messageInputs = run.inputs;
}

function wakeProgram() {
  if (!run) return;
  run.inputs++;
  if (run.wake) run.wake();
}

function programCall(name, ...args) {
  const module = run && !run.ended ? run.module : null;
  if (!module || !module["_" + name]) return 0;
  return module["_" + name](...args);
}

// Text for the program's next call (a key name, a file path), NUL-terminated; 0 when it
// does not fit the program's room for it.
function putPageText(text) {
  const at = programCall("WebText");
  if (!at) return 0;
  const bytes = new TextEncoder().encode(text);
  if (bytes.length >= programCall("WebTextSize")) return 0;
  run.module.HEAPU8.set(bytes, at);
  run.module.HEAPU8[at + bytes.length] = 0;
  return 1;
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

// The program's text with the page's own folders for the files taken out: a message
// names the file as the person picked it ("notes.gif: ...", not "/images/notes.gif: ...").
function withoutFolders(text) {
  return text.replace(/\/(?:images|drops\/[0-9]+)\/(?:[0-9]+\/)?/g, "");
}

function endRun(thisRun, status, note) {
  if (run !== thisRun || thisRun.ended) return;
  thisRun.ended = true;
  thisRun.module = null;
  viewerPage.state = "ended";
  viewerPage.status = status;
  viewerPage.output = withoutFolders(thisRun.output.join("\n").replace(/\r/g, "").replace(/^\n+/, ""));
  saveButton.disabled = true;
  restartButton.hidden = true;
  document.getElementById("status").textContent =
    note || `The viewer ended with exit status ${status}` +
            (viewerPage.output ? "; it printed:" : ".");
  const output = document.getElementById("output");
  output.textContent = viewerPage.output;
  output.hidden = !viewerPage.output;
  ended.hidden = false;
  showKeyRow();
  document.getElementById("again").focus();
}

// The longest file name a host file system takes, in UTF-8 bytes.
const nameBytesMax = 255;

// A file name for the in-memory file system: no slashes, no lone UTF-16 halves, and at
// most nameBytesMax bytes, longer names keeping their end (the type) and cut between whole
// characters (grapheme clusters where the browser can tell them).
function fileName(name) {
  let clean = name.replace(/[\/\\]/g, "_")
    .replace(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g, "\uFFFD") || "image";
  const encoder = new TextEncoder();
  if (encoder.encode(clean).length <= nameBytesMax) return clean;
  const characters = window.Intl && Intl.Segmenter
    ? Array.from(new Intl.Segmenter().segment(clean), (part) => part.segment) : Array.from(clean);
  let kept = "", bytes = 0;
  for (let i = characters.length - 1; i >= 0; i--) {
    const length = encoder.encode(characters[i]).length;
    if (bytes + length > nameBytesMax) break;
    kept = characters[i] + kept;
    bytes += length;
  }
  return kept || "image";
}

// The paths of the images: FOLDER/NAME, and FOLDER/N/NAME for a name already taken.
function imagePaths(images, folder) {
  const taken = new Set();
  return images.map((image, index) => {
    const name = fileName(image.name);
    const path = taken.has(name) ? `${folder}/${index + 1}/${name}` : `${folder}/${name}`;
    taken.add(name);
    return path;
  });
}

// What the file chooser names: the files of the run, however they came.
function showChosen(images) {
  const names = images.map((image) => image.name);
  chosenFiles.textContent = !names.length ? "none chosen"
    : names.length === 1 ? names[0]
    : names.length === 2 ? `${names[0]} and ${names[1]}`
    : `${names[0]} and ${names.length - 1} more`;
  chosenFiles.title = names.join("\n");
}

function showKeyRow() {
  const live = run && !run.ended;
  for (const control of document.querySelectorAll("#keyrow button, #keyrow select")) control.disabled = !live;
  const several = live && run.paths.length > 1;
  for (const button of document.querySelectorAll("#keyrow .list")) button.hidden = !several;
}

// Starts the program afresh on the images: they go into the in-memory file system and
// become its arguments, the settings go into the environment, as DOSPC_* variables do.
async function startRun(images, keys) {
  lastImages = images;
  showChosen(images);
  const paths = imagePaths(images, "/images");
  const thisRun = { output: [], wake: null, ended: false, module: null, paths, inputs: 0, messageInputs: -1,
                    drops: 0, dropped: null };
  run = thisRun;
  viewerPage.state = "loading";
  viewerPage.status = null;
  viewerPage.output = "";
  viewerPage.title = "";
  viewerPage.runs++;
  ended.hidden = true;
  hint.hidden = true;
  restartButton.hidden = true;
  message.textContent = "";
  shown.textContent = "";
  let program;
  try {
    program = await compileProgram();
  } catch (error) {
    say("The program could not be loaded: " + error);
    viewerPage.state = "failed";
    return;
  }
  if (run !== thisRun) return;
  const hooks = makeHooks(thisRun);
  const config = Object.assign(hooks, {
    arguments: paths,
    thisProgram: "viewer",
    print: (text) => thisRun.output.push(text),
    printErr: (text) => {
      // Lines for standard error (a file of a list passed over, say) show at once.
      thisRun.output.push(text);
      if (run !== thisRun) return;
      say(withoutFolders(text));
    },
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(program, imports).then((instance) => receive(instance, program));
      return {};
    },
    preRun: [(module) => {
      images.forEach((image, index) => {
        module.FS.mkdirTree(paths[index].replace(/\/[^\/]*$/, ""));
        module.FS.writeFile(paths[index], image.bytes);
      });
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
  thisRun.adapter = adapterChoice.value;
  thisRun.memory = memoryChoice.value;
  viewerPage.state = "running";
  saveButton.disabled = false;
  showKeyRow();
  canvas.focus({ preventScroll: true });
  createViewer(config).catch((error) => endRun(thisRun, null, "The program stopped: " + error));
}

// Nothing runs: the hint on the empty canvas, the state and a message.
function showFailure(text) {
  say(text);
  viewerPage.state = "failed";
  if (!run) hint.hidden = false;
}

// The address's files, fetched one by one; a run starts on the ones that came.
async function openUrls(urls, keys) {
  const images = [], problems = [];
  const folders = [];
  for (const url of urls) {
    const address = new URL(url, location.href).href;
    if (new URL(address).pathname.endsWith("/")) {
      folders.push(url);
      continue;
    }
    try {
      const response = await fetch(address);
      // A folder's address answers with its listing, under the address with a slash.
      if (response.ok && new URL(response.url).pathname.endsWith("/")) {
        folders.push(url);
        continue;
      }
      if (!response.ok) {
        problems.push(`${address}: the server answered ${response.status} ${response.statusText}`.trim());
        continue;
      }
      const bytes = new Uint8Array(await response.arrayBuffer());
      const name = decodeURIComponent(new URL(response.url).pathname.split("/").pop() || "image");
      images.push({ name, bytes });
    } catch (error) {
      problems.push(`${address}: no answer the page may read (${error.message || error}); the server ` +
                    "must be reachable and, on another site, allow this page to read the file " +
                    "(Access-Control-Allow-Origin)");
    }
  }
  if (folders.length) {
    problems.push(`${folders.join(", ")}: the page cannot list folders; name the files in ` +
                  (folders.length === 1 ? "it" : "them") + " (?file=folder/a.gif,folder/b.gif)");
  }
  if (images.length) await startRun(images, keys);
  if (problems.length) {
    const text = "Cannot open " + problems.join("; ");
    if (images.length) say(text);
    else showFailure(text);
  }
}

async function openFiles(files) {
  const chosen = [...files];
  if (!chosen.length) return;
  const images = [];
  for (const file of chosen) images.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
  if (!dropIntoRun(images)) await startRun(images, "");
}

// Files for the running program, in a folder of their own, handed over as one request
// that it takes while it waits for a key: files that cannot be shown leave its list and
// its picture as they were. 0 when no program runs or it takes none now.
function dropIntoRun(images) {
  if (!run || run.ended || !run.module || !programCall("WebTakesDrops")) return 0;
  const thisRun = run;
  thisRun.drops++;
  const paths = imagePaths(images, `/drops/${thisRun.drops}`);
  images.forEach((image, index) => {
    thisRun.module.FS.mkdirTree(paths[index].replace(/\/[^\/]*$/, ""));
    thisRun.module.FS.writeFile(paths[index], image.bytes);
  });
  for (const path of paths) {
    if (putPageText(path)) programCall("WebAddOpenPath");
  }
  if (!programCall("WebOpenPaths")) return 0;
  thisRun.dropped = images;
  message.textContent = "";
  wakeProgram();
  canvas.focus({ preventScroll: true });
  return 1;
}

// --- Controls --------------------------------------------------------------------------

// The browser's own chooser names only the files picked in it; the page's text names the
// files of the run, from the address or dropped too.
const fileInput = document.getElementById("file");
const chooseButton = document.getElementById("choose");
fileInput.addEventListener("change", (event) => {
  openFiles(event.target.files);
  event.target.value = "";   // the same files picked again are a new choice
});
chooseButton.addEventListener("click", () => fileInput.click());
document.getElementById("sample").addEventListener("click", () => openUrls(["sample.gif"], ""));
document.getElementById("hint-sample").addEventListener("click", () => openUrls(["sample.gif"], ""));
document.getElementById("hint-open").addEventListener("click", () => fileInput.click());
document.getElementById("again").addEventListener("click", () => {
  ended.hidden = true;
  chooseButton.focus();
});
// With the adapter and memory chosen now, so that one image can be seen on each adapter.
document.getElementById("rerun").addEventListener("click", () => {
  if (lastImages) startRun(lastImages, "");
});
restartButton.addEventListener("click", () => {
  if (lastImages) startRun(lastImages, "");
});

// A choice made while the program runs is for the next run, which the button starts now.
function choiceChanged() {
  const live = run && !run.ended;
  restartButton.hidden = !live || (run.adapter === adapterChoice.value && run.memory === memoryChoice.value);
}
adapterChoice.addEventListener("change", choiceChanged);
memoryChoice.addEventListener("change", choiceChanged);

function saveScreen() {
  if (!run || run.ended || !putPageText("/screen.png") || !programCall("WebSaveScreen")) {
    say("The screen could not be saved.");
    return;
  }
  const bytes = run.module.FS.readFile("/screen.png");
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "image/png" }));
  const name = viewerPage.title.replace(/ - [^-]*$/, "").replace(/ \([0-9]+ of [0-9]+\)$/, "");
  link.download = (name ? name.replace(/\.[^.]*$/, "") : "screen") + ".png";
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  canvas.focus({ preventScroll: true });
}
saveButton.addEventListener("click", saveScreen);

const stage = document.getElementById("stage");
const fullScreenButton = document.getElementById("fullscreen");
fullScreenButton.addEventListener("click", () => {
  const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
  if (document.fullscreenElement) document.exitFullscreen();
  else if (request) Promise.resolve(request.call(stage)).catch(() => {});
  canvas.focus({ preventScroll: true });
});
fullScreenButton.hidden = !(stage.requestFullscreen || stage.webkitRequestFullscreen);

stage.addEventListener("dragover", (event) => {
  event.preventDefault();
  stage.classList.add("dropping");
});
stage.addEventListener("dragleave", () => stage.classList.remove("dropping"));
stage.addEventListener("drop", (event) => {
  event.preventDefault();
  stage.classList.remove("dropping");
  openFiles(event.dataTransfer.files);
});

// --- Start -----------------------------------------------------------------------------------

// The names in ?file=, split at the commas of the address itself: one written %2C stays
// part of its name.
function fileParameter() {
  const names = [];
  for (const pair of location.search.replace(/^\?/, "").split("&")) {
    const [key, value = ""] = pair.split("=", 2);
    if (decodeParameter(key) !== "file") continue;   // the first file= counts, as for the other settings
    for (const part of value.split(",")) {
      const name = decodeParameter(part);
      if (name) names.push(name);
    }
    break;
  }
  return names;
}

function decodeParameter(text) {
  try {
    return decodeURIComponent(text.replace(/\+/g, " "));
  } catch (error) {
    return text;
  }
}

// A choice the address makes, added to the list when the page does not offer it.
function chooseFromAddress(choice, value, label) {
  if (![...choice.options].some((option) => option.value === value)) choice.add(new Option(label, value));
  choice.value = value;
}

(function start() {
  layOut();
  showKeyRow();
  viewerPage.state = "ready";
  if (location.protocol === "file:") {
    showFailure("This page needs a web server: it cannot load its program from a file:// address. " +
                "Serve its folder, for example with python3 -m http.server -d build-web/web -b 127.0.0.1 8000, " +
                "and open http://127.0.0.1:8000/.");
    return;
  }
  const query = new URLSearchParams(location.search);
  // The address's adapter and memory go to the program as they are written, as the
  // settings in a shell would: one it does not take ends the run with its own message.
  const adapter = query.get("adapter");
  if (adapter) chooseFromAddress(adapterChoice, adapter, adapter);
  const memory = query.get("memory");
  if (memory) chooseFromAddress(memoryChoice, memory, /^[0-9]+$/.test(memory) ? memory + " KB" : memory);
  compileProgram().catch((error) => showFailure("The program could not be loaded: " + error));
  const files = fileParameter();
  if (files.length) {
    hint.hidden = true;
    viewerPage.state = "loading";
    openUrls(files, query.get("keys") || "");
  } else {
    chooseButton.focus();
  }
})();
