// The emulated screen on the page's canvas: the largest picture of the monitor's shape
// that fits its room, held at the device's own pixels and filled by nearest-neighbour
// scaling, so that every pixel shown is one of the screen's colours at any window size
// and device-pixel ratio.
"use strict";

const canvas = document.getElementById("screen");
const context = canvas.getContext("2d", { willReadFrequently: true });
const room = document.getElementById("room");   // the canvas's place, between the controls

// The screen at its own resolution; the canvas gets it enlarged.
const screenCanvas = document.createElement("canvas");
const screenContext = screenCanvas.getContext("2d");
let screenImage = null;

// Whole factors are taken when their picture is at least this share of the largest 4:3
// width; below that the picture fills the room with blocks that differ by one pixel.
const wholeFactorsShare = 0.75;
// From this device-pixel ratio on, one device pixel more in a block cannot be seen: the
// picture always fills its room, so that it keeps its size when the video mode changes.
const unseenPixelRatio = 2;

function greatestDivisor(a, b) {
  while (b) [a, b] = [b, a % b];
  return a;
}

// The monitor's shape, across and down: 4:3, or 5:4 for 1280 x 1024, which a monitor
// shows with square pixels.
function monitorShape(width, height) {
  return width * 4 === height * 5 ? [5, 4] : [4, 3];
}

// The picture's size in device pixels: the largest rectangle of the monitor's shape
// (4:3, below A:D) in the room, or the screen enlarged by whole factors (every pixel an
// equal block, still of that shape) when that fills most of it. A screen pixel of aspect
// Dw:Ah needs factors Ah:Dw over its width and height; only screens whose pair is small
// ever reach such a size. On a display of fine pixels (ratio) the largest rectangle is
// always taken.
function pictureSize(roomWidth, roomHeight, width, height, ratio) {
  const [shapeAcross, shapeDown] = width && height ? monitorShape(width, height) : [4, 3];
  let pictureWidth = roomWidth, pictureHeight = Math.floor(roomWidth * shapeDown / shapeAcross);
  if (pictureHeight > roomHeight) {
    pictureHeight = roomHeight;
    pictureWidth = Math.floor(roomHeight * shapeAcross / shapeDown);
  }
  if (width && height && ratio < unseenPixelRatio) {
    const divisor = greatestDivisor(shapeAcross * height, shapeDown * width);
    const across = shapeAcross * height / divisor, down = shapeDown * width / divisor;
    const times = Math.min(Math.floor(roomWidth / (width * across)), Math.floor(roomHeight / (height * down)));
    if (times >= 1 && width * across * times >= pictureWidth * wholeFactorsShare) {
      return [width * across * times, height * down * times];
    }
  }
  return [Math.max(1, pictureWidth), Math.max(1, pictureHeight)];
}

// Sizes and places the canvas: a whole number of device pixels each way, at a whole
// device pixel of the window (the canvas is placed against the window, whose origin is
// one, as the room's own place may fall between them), so the browser shows its pixels
// one to one; pixelated rendering keeps any scaling it still does nearest-neighbour.
function layOut() {
  const ratio = window.devicePixelRatio || 1;
  const margin = 8;
  const place = room.getBoundingClientRect();
  const roomLeft = Math.ceil((place.left + margin) * ratio), roomTop = Math.ceil((place.top + margin) * ratio);
  const roomWidth = Math.max(1, Math.floor((place.right - margin) * ratio) - roomLeft);
  const roomHeight = Math.max(1, Math.floor((place.bottom - margin) * ratio) - roomTop);
  const [width, height] = screenImage
    ? pictureSize(roomWidth, roomHeight, screenImage.width, screenImage.height, ratio)
    : pictureSize(roomWidth, roomHeight, 0, 0, ratio);
  if (canvas.width !== width || canvas.height !== height) {
    canvas.width = width;
    canvas.height = height;
  }
  canvas.style.width = width / ratio + "px";
  canvas.style.height = height / ratio + "px";
  canvas.style.left = (roomLeft + Math.floor((roomWidth - width) / 2)) / ratio + "px";
  canvas.style.top = (roomTop + Math.floor((roomHeight - height) / 2)) / ratio + "px";
  drawScreen();
}

// A picture smaller than the screen in either direction is filled here, each canvas pixel
// from the screen pixel under its middle: a browser may filter an image drawn smaller even
// with smoothing off (Firefox blends neighbouring rows). The screen's pixel for each
// column and row is kept for the sizes they were made for.
let shrunk = null;   // {image, columns, rows, screenWidth, screenHeight}

function nearestPixels(shownLength, screenLength) {
  const pixels = new Int32Array(shownLength);
  for (let i = 0; i < shownLength; i++) pixels[i] = Math.floor((i + 0.5) * screenLength / shownLength);
  return pixels;
}

function drawShrunk() {
  const width = canvas.width, height = canvas.height;
  if (!shrunk || shrunk.image.width !== width || shrunk.image.height !== height ||
      shrunk.screenWidth !== screenImage.width || shrunk.screenHeight !== screenImage.height) {
    shrunk = {
      image: new ImageData(width, height), screenWidth: screenImage.width, screenHeight: screenImage.height,
      columns: nearestPixels(width, screenImage.width), rows: nearestPixels(height, screenImage.height),
    };
  }
  const from = new Uint32Array(screenImage.data.buffer), to = new Uint32Array(shrunk.image.data.buffer);
  const { columns, rows } = shrunk, screenWidth = screenImage.width;
  for (let y = 0, at = 0; y < height; y++) {
    const row = rows[y] * screenWidth;
    for (let x = 0; x < width; x++) to[at++] = from[row + columns[x]];
  }
  context.putImageData(shrunk.image, 0, 0);
}

function drawScreen() {
  if (!screenImage) {
    context.fillStyle = "#000";
    context.fillRect(0, 0, canvas.width, canvas.height);
    return;
  }
  if (canvas.width < screenImage.width || canvas.height < screenImage.height) {
    drawShrunk();
    return;
  }
  context.imageSmoothingEnabled = false;
  context.drawImage(screenCanvas, 0, 0, canvas.width, canvas.height);
}

function showScreen(rgba, width, height, pixelAspect) {
  const resized = !screenImage || screenImage.width !== width || screenImage.height !== height;
  if (resized) {
    screenImage = new ImageData(width, height);
    screenCanvas.width = width;
    screenCanvas.height = height;
  }
  screenImage.data.set(rgba);
  screenContext.putImageData(screenImage, 0, 0);
  if (resized) layOut();
  else drawScreen();
}

// The length on the page (CSS pixels) of n screen pixels across and down, for gestures.
function screenPixelsOnPage(n) {
  const shown = canvas.getBoundingClientRect();
  const width = screenImage ? screenImage.width : 320, height = screenImage ? screenImage.height : 200;
  return [shown.width / width * n, shown.height / height * n];
}

window.addEventListener("resize", layOut);
if (window.ResizeObserver) new ResizeObserver(layOut).observe(room);
// A change of device-pixel ratio (page zoom, another monitor) comes with a resize in most
// browsers; the media query catches the rest.
(function watchRatio() {
  if (!window.matchMedia) return;
  const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
  const changed = () => {
    layOut();
    watchRatio();
  };
  if (query.addEventListener) query.addEventListener("change", changed, { once: true });
})();
