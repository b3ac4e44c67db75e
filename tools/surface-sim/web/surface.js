// The page of `surface-sim serve`. It draws only what the simulator sends over the socket
// (what each emulated unit shows, the host session, the host calls) and sends back what a
// hand does on the panel; the simulator turns that into the MIDI a real unit sends. Nothing
// here moves by itself: a fader being dragged stays where the unit says it is.
"use strict";

const SVG = "http://www.w3.org/2000/svg";
const NOTE = { rec: 0x00, solo: 0x08, mute: 0x10, select: 0x18, vpotPress: 0x20, stop: 0x5d, play: 0x5e };
// The master section's keys by group, as on the panel.
const MASTER_GROUPS = [
  ["Assignment", [0x28, 0x29, 0x2a, 0x2b, 0x2c, 0x2d]],
  ["Fader banks", [0x2e, 0x2f, 0x30, 0x31, 0x32, 0x33]],
  ["Display", [0x34, 0x35]],
  ["Function", [0x36, 0x37, 0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d]],
  ["Global view", [0x3e, 0x3f, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45]],
  ["Modifiers", [0x46, 0x47, 0x48, 0x49]],
  ["Automation", [0x4a, 0x4b, 0x4c, 0x4d, 0x4e, 0x4f]],
  ["Utilities", [0x50, 0x51, 0x52, 0x53]],
  ["", [0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a]],
  ["Transport", [0x5b, 0x5c, 0x5d, 0x5e, 0x5f]],
  ["", [0x60, 0x61, 0x62, 0x63, 0x64, 0x65]],
];
const LED_COLOURS = { 0x00: "red", 0x08: "yellow", 0x10: "red", 0x18: "green", 0x5e: "green", 0x5f: "red" };

let socket = null;
let labels = {};      // note -> label, from the simulator
let units = [];       // per unit: its elements
let shape = "";       // models of the chain as drawn
let lastState = null;

function el(tag, className, parent, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  if (parent) parent.appendChild(node);
  return node;
}

function send(message) {
  if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
}

function colourOf(note) {
  if (note < 0x20) return LED_COLOURS[note & 0x18];
  return LED_COLOURS[note] || "yellow";
}

// Makes `node` the unit's key `note`: pressed on mouse down, released on mouse up, or when the
// pointer leaves it held. With `captured` the node keeps the pointer while pressed (and its
// parent sees nothing of the press): it is released on up, or when the browser takes the
// pointer away.
function pressable(node, unit, note, captured = false) {
  node.dataset.note = String(note);
  let held = false;
  node.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    if (captured) {
      event.stopPropagation();
      node.setPointerCapture(event.pointerId);
    }
    held = true;
    node.classList.add("pressed");
    send({ type: "press", unit, note });
  });
  const release = () => {
    if (!held) return;
    held = false;
    node.classList.remove("pressed");
    send({ type: "release", unit, note });
  };
  node.addEventListener("pointerup", release);
  node.addEventListener(captured ? "pointercancel" : "pointerleave", release);
}

function makeKey(parent, unit, note, label) {
  const key = el("button", "key " + colourOf(note), parent, label);
  key.type = "button";
  pressable(key, unit, note);
  return key;
}

function makeVPot(parent, unit, strip) {
  const svg = document.createElementNS(SVG, "svg");
  svg.setAttribute("class", "vpot");
  svg.setAttribute("viewBox", "-22 -22 44 44");
  const leds = [];
  for (let i = 0; i < 11; i++) {
    const angle = (-150 + i * 30) * Math.PI / 180;
    const dot = document.createElementNS(SVG, "circle");
    dot.setAttribute("cx", (18 * Math.sin(angle)).toFixed(2));
    dot.setAttribute("cy", (-18 * Math.cos(angle)).toFixed(2));
    dot.setAttribute("r", "2.4");
    dot.setAttribute("class", "ring-led");
    svg.appendChild(dot);
    leds.push(dot);
  }
  const knob = document.createElementNS(SVG, "circle");
  knob.setAttribute("r", "11");
  knob.setAttribute("class", "knob");
  svg.appendChild(knob);
  const centre = document.createElementNS(SVG, "circle");
  centre.setAttribute("cy", "19");
  centre.setAttribute("r", "2");
  centre.setAttribute("class", "centre-led");
  svg.appendChild(centre);
  parent.appendChild(svg);
  const turn = (ticks) => send({ type: "vpot", unit, strip, ticks: Math.max(-63, Math.min(63, ticks)) });
  svg.addEventListener("wheel", (event) => {
    event.preventDefault();
    turn(event.deltaY < 0 ? 1 : -1);
  }, { passive: false });
  dragTicks(svg, 8, turn);
  // The knob's cap is its push switch, a key like the others. A drag that starts on the ring
  // around it turns the knob.
  pressable(knob, unit, NOTE.vpotPress + strip, true);
  return { leds, centre };
}

// A drag up (or clockwise) of `pixels` is one tick; `turn` gets the ticks as they add up.
function dragTicks(node, pixels, turn) {
  let lastY = null;
  node.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    lastY = event.clientY;
    node.setPointerCapture(event.pointerId);
  });
  node.addEventListener("pointermove", (event) => {
    if (lastY === null) return;
    const ticks = Math.trunc((lastY - event.clientY) / pixels);
    if (ticks !== 0) {
      lastY -= ticks * pixels;
      turn(ticks);
    }
  });
  const end = () => { lastY = null; };
  node.addEventListener("pointerup", end);
  node.addEventListener("pointercancel", end);
}

function makeMeter(parent) {
  const meter = el("div", "meter", parent);
  const segments = [];
  for (let i = 0; i < 12; i++) segments.push(el("div", "segment" + (i >= 9 ? " high" : ""), meter));
  const overload = el("div", "segment overload", meter);
  return { segments, overload };
}

// A motor fader: touched on grab, moved while dragged, released on let go. The cap is drawn
// where the unit says the fader is (the hand's position while it is held).
function makeFader(parent, unit, strip) {
  const fader = el("div", "fader", parent);
  fader.dataset.strip = String(strip);
  el("div", "fader-slot", fader);
  const cap = el("div", "fader-cap", fader);
  let held = false;
  const valueAt = (event) => {
    const box = fader.getBoundingClientRect();
    const top = box.top + 8, height = box.height - 16;
    const share = 1 - (event.clientY - top) / height;
    return Math.round(Math.max(0, Math.min(1, share)) * 16383);
  };
  fader.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    held = true;
    fader.setPointerCapture(event.pointerId);
    send({ type: "touch", unit, strip });
    send({ type: "fader", unit, strip, value: valueAt(event) });
  });
  fader.addEventListener("pointermove", (event) => {
    if (held) send({ type: "fader", unit, strip, value: valueAt(event) });
  });
  const release = () => {
    if (!held) return;
    held = false;
    send({ type: "untouch", unit, strip });
  };
  fader.addEventListener("pointerup", release);
  fader.addEventListener("pointercancel", release);
  return { fader, cap };
}

function makeJog(parent, unit) {
  const jog = el("div", "jog", parent);
  el("div", "dimple", jog);
  jog.title = "jog wheel: mouse wheel or drag";
  const turn = (ticks) => send({ type: "jog", unit, ticks: Math.max(-63, Math.min(63, ticks)) });
  jog.addEventListener("wheel", (event) => {
    event.preventDefault();
    turn(event.deltaY < 0 ? 1 : -1);
  }, { passive: false });
  dragTicks(jog, 6, turn);
  return jog;
}

function buildUnit(container, info) {
  const u = info.index;
  const root = el("div", "unit", container);
  root.dataset.unit = String(u);
  const head = el("div", "unit-head", root);
  const title = el("span", "unit-title", head, `unit ${u} · ${info.model} · ${info.device}`);
  const state = el("span", "unit-state", head);
  const plug = el("button", "plug-button", head, "Unplug");
  plug.type = "button";
  plug.addEventListener("click", () => send({ type: root.classList.contains("unplugged") ? "plug" : "unplug", unit: u }));

  const body = el("div", "unit-body", root);
  const left = el("div", "strips-side", body);
  const lcd = el("div", "lcd", left);
  const lines = [0, 1].map((line) => {
    const row = el("div", "lcd-line " + (line === 0 ? "lcd-upper" : "lcd-lower"), lcd);
    const cells = [];
    for (let c = 0; c < 8; c++) {
      const cell = el("span", "cell", row);
      cell.dataset.strip = String(c);
      cells.push(cell);
    }
    return cells;
  });
  const stripsRow = el("div", "strips", left);
  const strips = [];
  for (let c = 0; c < 8; c++) {
    const strip = el("div", "strip", stripsRow);
    strip.dataset.strip = String(c);
    const vpot = makeVPot(strip, u, c);
    const keys = {};
    keys.rec = makeKey(strip, u, NOTE.rec + c, "REC");
    keys.solo = makeKey(strip, u, NOTE.solo + c, "SOLO");
    keys.mute = makeKey(strip, u, NOTE.mute + c, "MUTE");
    keys.select = makeKey(strip, u, NOTE.select + c, "SELECT");
    const meterFader = el("div", "meter-fader", strip);
    const meter = makeMeter(meterFader);
    const fader = makeFader(meterFader, u, c);
    const value = el("div", "fader-value", strip);
    el("div", "strip-number", strip, String(c + 1));
    strips.push({ vpot, keys, meter, fader, value });
  }
  const view = { root, title, state, plug, lines, strips, keys: [], master: null };
  for (const strip of strips) view.keys.push(...Object.values(strip.keys));

  if (info.master) {
    const master = el("div", "master", body);
    const displays = el("div", "displays", master);
    const assignment = el("div", "seven assignment", displays);
    const time = el("div", "seven time", displays);
    const lamps = el("div", "lamps", displays);
    const lamp = (note, text) => {
      const wrap = el("span", "key-led", lamps);
      const dot = el("span", "dot", wrap);
      el("span", "", wrap, text);
      dot.dataset.note = String(note);
      return dot;
    };
    const dots = [lamp(0x71, "SMPTE"), lamp(0x72, "BEATS"), lamp(0x73, "RUDE SOLO")];
    for (const [name, notes] of MASTER_GROUPS) {
      const group = el("div", "group", master);
      if (name) el("div", "group-title", group, name);
      for (const note of notes) view.keys.push(makeKey(group, u, note, labels[note] || "0x" + note.toString(16)));
    }
    const lower = el("div", "master-lower", master);
    const masterStrip = el("div", "strip", lower);
    const masterFader = makeFader(el("div", "meter-fader", masterStrip), u, 8);
    const masterValue = el("div", "fader-value", masterStrip);
    el("div", "strip-number", masterStrip, "Master");
    makeJog(lower, u);
    view.master = { time, assignment, dots, fader: masterFader, value: masterValue };
  }
  return view;
}

// Ten digits as the display groups them (3 2 2 3), a lit decimal point after its digit.
function drawSeven(node, text, groups) {
  const digits = [];
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "." && digits.length > 0) digits[digits.length - 1] += ".";
    else digits.push(text[i]);
  }
  let html = "";
  let at = 0;
  for (const size of groups) {
    for (let i = 0; i < size; i++, at++) html += digits[at] !== undefined ? digits[at] : " ";
    html += " ";
  }
  node.textContent = html.trimEnd();
  node.dataset.text = text;
}

function ledClass(node, state) {
  node.classList.toggle("led-on", state === "1");
  node.classList.toggle("led-blink", state === "2");
  node.dataset.led = state === "1" ? "on" : state === "2" ? "blink" : "off";
}

function placeFader(view, position, touched) {
  const top = 8 + (1 - position / 16383) * (160 - 16);
  view.cap.style.top = top.toFixed(1) + "px";
  view.fader.dataset.position = String(position);
  view.fader.classList.toggle("touched", touched);
}

function drawUnit(view, info) {
  view.root.classList.toggle("unplugged", !info.plugged);
  view.state.textContent = info.state;
  view.state.className = "unit-state " + (info.plugged ? (info.state === "online" ? "online" : "") : "unplugged");
  view.plug.textContent = info.plugged ? "Unplug" : "Plug in";
  for (let line = 0; line < 2; line++) {
    const chars = Array.from(info.lcd[line]);
    for (let c = 0; c < 8; c++) view.lines[line][c].textContent = chars.slice(7 * c, 7 * c + 7).join("");
  }
  for (const key of view.keys) ledClass(key, info.leds[Number(key.dataset.note)]);
  for (let c = 0; c < 8; c++) {
    const strip = view.strips[c];
    const ring = info.rings[c];
    strip.vpot.leds.forEach((dot, i) => dot.classList.toggle("lit", (ring.leds & (1 << i)) !== 0));
    strip.vpot.centre.classList.toggle("lit", ring.centre);
    strip.meter.segments.forEach((segment, i) => segment.classList.toggle("lit", i < info.meters[c]));
    strip.meter.overload.classList.toggle("lit", info.overload[c]);
    placeFader(strip.fader, info.faders[c], info.touched[c]);
    strip.value.textContent = String(info.faders[c]) + (info.touched[c] ? "*" : "");
  }
  if (view.master) {
    drawSeven(view.master.time, info.time, [3, 2, 2, 3]);
    drawSeven(view.master.assignment, info.assignment, [2]);
    for (const dot of view.master.dots) {
      const state = info.leds[Number(dot.dataset.note)];
      dot.className = "dot" + (state === "1" ? " on" : state === "2" ? " blink" : "");
    }
    placeFader(view.master.fader, info.faders[8], info.touched[8]);
    view.master.value.textContent = String(info.faders[8]) + (info.touched[8] ? "*" : "");
  }
}

function drawHost(host, unitCount) {
  const transport = document.getElementById("transport");
  const t = host.transport;
  const badge = (text, on, extra) => `<span class="badge ${extra || ""} ${on ? "on" : ""}" data-on="${on}">${text}</span>`;
  transport.innerHTML = badge("Play", t.playing, "play") + badge("Rec", t.recording, "rec") +
    badge("Rew", t.rewinding) + badge("FF", t.fastForwarding) + badge("Scrub", t.scrubbing) +
    `<span class="host-time" id="host-time"></span>`;
  document.getElementById("host-time").textContent = t.time === null ? "" : t.time;
  const body = document.querySelector("#tracks tbody");
  const first = host.firstChannel, last = first + 8 * unitCount - 1;
  const rows = host.tracks.map((track) => {
    const row = document.createElement("tr");
    row.dataset.channel = String(track.channel);
    if (track.channel >= first && track.channel <= last) row.classList.add("on-strips");
    if (track.selected) row.classList.add("selected");
    const cell = (text, className) => el("td", className, row, text);
    cell(String(track.channel));
    cell(track.name, "name");
    const volume = cell(track.volume === null ? "-oo" : track.volume.toFixed(2), "volume");
    volume.dataset.volume = String(track.volume);
    cell("M", "flag m" + (track.mute ? " on" : ""));
    cell("S", "flag s" + (track.solo ? " on" : ""));
    cell("R", "flag r" + (track.arm ? " on" : ""));
    return row;
  });
  body.replaceChildren(...rows);
}

function draw(state) {
  const container = document.getElementById("units");
  const newShape = state.units.map((u) => u.model + "/" + u.device).join("|");
  if (newShape !== shape) {
    container.replaceChildren();
    units = state.units.map((info) => buildUnit(container, info));
    shape = newShape;
  }
  state.units.forEach((info, i) => drawUnit(units[i], info));
  drawHost(state.host, state.units.length);
  document.getElementById("calls").replaceChildren(
    ...state.calls.slice().reverse().map((call) => el("li", "", null, call)));
  document.getElementById("script").textContent = state.script;
  document.getElementById("step").textContent = state.step;
  document.getElementById("clock").textContent = "host time " + (state.hostMs / 1000).toFixed(2) + " s";
  lastState = state;
}

function connect() {
  const status = document.getElementById("connection");
  socket = new WebSocket(`ws://${location.host}/ws`);
  socket.addEventListener("open", () => {
    status.textContent = "connected";
    status.classList.add("open");
  });
  socket.addEventListener("close", () => {
    status.textContent = "disconnected";
    status.classList.remove("open");
  });
  socket.addEventListener("message", (event) => {
    const message = JSON.parse(event.data);
    if (message.type === "hello") {
      labels = {};
      for (const button of message.buttons) labels[button.note] = button.label;
      shape = "";  // the master keys take the labels
    } else if (message.type === "state") {
      draw(message);
    }
  });
}

// Space: Play, or Stop while the host plays, on the first master unit.
document.addEventListener("keydown", (event) => {
  if (event.code !== "Space" || event.repeat || !lastState) return;
  event.preventDefault();
  const master = lastState.units.find((u) => u.master);
  if (!master) return;
  const note = lastState.host.transport.playing ? NOTE.stop : NOTE.play;
  send({ type: "press", unit: master.index, note });
  send({ type: "release", unit: master.index, note });
});

connect();
