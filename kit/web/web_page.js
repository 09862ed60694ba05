// The page side of the web kit (joined in front of the generated torvane.js):
// the canvas with whole-number scaling and the full-screen button, keys,
// pads and the touch controls, Web Audio fed by the kit's mixer through an
// audio worklet (and the mute button), the resource files handed over as
// they arrive (web_loader.js), data/sd kept in IndexedDB and flushed after
// every save, one running copy per browser, and the page's own frame timing.
/* global Module, FS, IDBFS, addRunDependency, removeRunDependency, HEAPU8, HEAPU32, HEAPF32, HEAPF64 */
Module.torvane = (function () {
  'use strict';
  const SAVE_DIR = '/game/data/sd';
  // The DirectInput numbers the game knows keys by (the same keys as the
  // desktop kit's table in kit/input_map.cpp).
  const KEY_CODES = {
    Escape: 1, Digit1: 2, Digit2: 3, Digit3: 4, Digit4: 5, Digit5: 6, Digit6: 7, Digit7: 8, Digit8: 9, Digit9: 10,
    Digit0: 11, Minus: 12, Equal: 13, Backspace: 14, Tab: 15, KeyQ: 16, KeyW: 17, KeyE: 18, KeyR: 19, KeyT: 20,
    KeyY: 21, KeyU: 22, KeyI: 23, KeyO: 24, KeyP: 25, BracketLeft: 26, BracketRight: 27, Enter: 28,
    ControlLeft: 29, KeyA: 30, KeyS: 31, KeyD: 32, KeyF: 33, KeyG: 34, KeyH: 35, KeyJ: 36, KeyK: 37, KeyL: 38,
    Semicolon: 39, Quote: 40, Backquote: 41, ShiftLeft: 42, Backslash: 43, KeyZ: 44, KeyX: 45, KeyC: 46,
    KeyV: 47, KeyB: 48, KeyN: 49, KeyM: 50, Comma: 51, Period: 52, Slash: 53, ShiftRight: 54,
    NumpadMultiply: 55, AltLeft: 56, Space: 57, Numpad7: 71, Numpad8: 72, Numpad9: 73, NumpadSubtract: 74,
    Numpad4: 75, Numpad5: 76, Numpad6: 77, NumpadAdd: 78, Numpad1: 79, Numpad2: 80, Numpad3: 81, Numpad0: 82,
    NumpadDecimal: 83, NumpadEnter: 156, ControlRight: 157, NumpadDivide: 181, AltRight: 184, Home: 199,
    ArrowUp: 200, PageUp: 201, ArrowLeft: 203, ArrowRight: 205, End: 207, ArrowDown: 208, PageDown: 209,
    Insert: 210, Delete: 211,
  };
  const held = new Uint8Array(256), tapped = new Uint8Array(256), pendingTaps = new Uint8Array(256);
  const stats = {
    frames: 0, firstPresent: null, firstPicture: null, intervals: [], lastPresent: null,
    savesFlushed: 0, saveFlushing: false, saveErrors: 0, ended: false, otherCopy: false, audio: 'waiting',
    audioFrames: 0, shown: {},
  };
  let canvas = null, context = null, picture = null, pictureWords = null;
  let audio = null, audioNode = null, audioGain = null, audioBase = 0, audioWritten = 0, silentMark = null;
  let flushing = false, flushAgain = false, ownsLock = true;

  // ---- Picture ------------------------------------------------------------
  // The largest whole-number scale that fits (a smaller one only when not even
  // 1x fits), aspect kept, crisp pixels: the same rule as the desktop window.
  function fit() {
    if (!canvas) return;
    const box = canvas.parentElement.getBoundingClientRect();
    const ratio = Math.min(box.width / 640, box.height / 480);
    const scale = ratio >= 1 ? Math.floor(ratio) : ratio;
    const dpr = window.devicePixelRatio || 1;
    // Whole device pixels per game pixel where the page's zoom allows it.
    const cssScale = ratio >= 1 ? Math.max(1, Math.floor(scale * dpr)) / dpr : scale;
    canvas.style.width = (640 * cssScale) + 'px';
    canvas.style.height = (480 * cssScale) + 'px';
    // The loading indicator sits in the picture's lower right corner.
    const note = document.getElementById('waiting');
    if (note) {
      const shownWidth = 640 * cssScale, shownHeight = 480 * cssScale;
      note.style.right = Math.max(0, (box.width - shownWidth) / 2) + 12 + 'px';
      note.style.bottom = Math.max(0, (box.height - shownHeight) / 2) + 12 + 'px';
    }
    placeTouch();
  }

  function present(pointer) {
    const now = performance.now();
    const source = HEAPU32.subarray(pointer >> 2, (pointer >> 2) + 640 * 480);
    for (let i = 0; i < 640 * 480; ++i) {
      const p = source[i];
      pictureWords[i] = 0xFF000000 | ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >>> 16) & 0xFF);
    }
    context.putImageData(picture, 0, 0);
    if (stats.firstPresent === null) stats.firstPresent = now;
    // The first picture after a group of files was first opened: when the
    // title (or a stage) was first shown.
    const opened = window.torvaneLoader.stats.unshown;
    while (opened.length) stats.shown[opened.shift()] = now;
    if (stats.firstPicture === null) {
      for (let i = 0; i < 640 * 480; i += 61) if (source[i] & 0xFFFFFF) { stats.firstPicture = now; break; }
    }
    if (stats.lastPresent !== null) {
      stats.intervals.push(now - stats.lastPresent);
      if (stats.intervals.length > 4000) stats.intervals.splice(0, 2000);
    }
    stats.lastPresent = now;
    stats.frames += 1;
  }

  // ---- Keys and pads ------------------------------------------------------
  function onKey(event, down) {
    const code = KEY_CODES[event.code];
    if (down) startAudio();
    if (code === undefined) return;
    event.preventDefault();
    if (down && !event.repeat) pendingTaps[code] = 1;
    held[code] = down ? 1 : 0;
  }

  // A key tapped between two frames still counts as down for the next one.
  function takeInput() {
    tapped.set(pendingTaps);
    pendingTaps.fill(0);
  }

  function keyDown(code) { return held[code] || tapped[code]; }

  function readPad(buttonsPointer, axesPointer) {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (const pad of pads) {
      if (!pad || !pad.connected) continue;
      for (let i = 0; i < 17; ++i) HEAPU8[buttonsPointer + i] = pad.buttons[i] && pad.buttons[i].pressed ? 1 : 0;
      HEAPF64[axesPointer >> 3] = pad.axes.length > 0 ? pad.axes[0] : 0;
      HEAPF64[(axesPointer >> 3) + 1] = pad.axes.length > 1 ? pad.axes[1] : 0;
      return 1;
    }
    return 0;
  }

  // ---- Touch --------------------------------------------------------------
  // On a touch screen: areas for left and right, up and down (the menus),
  // lift, cancel and pause, each standing for its key (a tap shorter than a
  // frame counts, as a key's does). They sit in the letterbox beside or
  // beneath the picture where it leaves room, else half-transparent over its
  // lower corners. A finger may slide from one area to the next.
  const touches = new Map();  // pointer id -> the pad it holds
  let touchShown = false;

  function touchDevice() {
    return navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
  }

  function pressPad(pad, down) {
    const code = Number(pad.dataset.key);
    if (down) { pendingTaps[code] = 1; held[code] = 1; startAudio(); } else held[code] = 0;
    pad.classList.toggle('down', down);
    for (const other of touches.values()) if (other !== pad && other.dataset.key === pad.dataset.key && !down) {
      held[code] = 1;  // another finger still holds the same key
    }
  }

  function onTouchPointer(event) {
    if (event.pointerType === 'mouse') return;
    const pad = event.type === 'pointerup' || event.type === 'pointercancel' ? null
      : document.elementFromPoint(event.clientX, event.clientY);
    const now = pad && pad.classList && pad.classList.contains('pad') ? pad : null;
    const before = touches.get(event.pointerId) || null;
    if (event.type === 'pointermove' && !before) return;
    event.preventDefault();
    if (now === before) return;
    if (before) { touches.delete(event.pointerId); pressPad(before, false); }
    if (now) { touches.set(event.pointerId, now); pressPad(now, true); }
  }

  function placeTouch() {
    const layer = document.getElementById('touch');
    if (!layer || !touchShown || !canvas) return;
    layer.hidden = false;
    const box = canvas.parentElement.getBoundingClientRect(), picture = canvas.getBoundingClientRect();
    // Beside the picture (a phone in landscape), beneath it (in portrait),
    // else over its lower corners; sized from the room there is, never
    // smaller than a fingertip.
    const room = picture.left - box.left, roomBelow = box.bottom - picture.bottom;
    const mode = room >= 96 ? 'side' : roomBelow >= 3.6 * 44 ? 'below' : 'over';
    const over = mode === 'over';
    layer.classList.toggle('over', over);
    const unit = Math.max(44, mode === 'side' ? Math.min(room * 0.45, box.height / 4.5)
      : mode === 'below' ? Math.min(roomBelow / 3.6, box.width / 4.6) : Math.min(picture.height, box.height) / 4.5);
    const gap = unit * 0.15;
    const leftX = mode === 'side' ? (room - 2 * unit - gap) / 2 : mode === 'below' ? gap : picture.left - box.left + gap;
    const rightX = mode === 'side' ? box.width - (room - 2 * unit - gap) / 2
      : mode === 'below' ? box.width - gap : picture.right - box.left - gap;
    const bottom = box.height - gap - (over ? roomBelow : 0);
    const places = {
      left: [leftX, bottom - unit * 1.6, unit, unit * 1.6],
      right: [leftX + unit + gap, bottom - unit * 1.6, unit, unit * 1.6],
      up: [leftX, bottom - unit * 3.2 - 2 * gap, unit * 2 + gap, unit * 0.8],
      down: [leftX, bottom - unit * 2.4 - gap, unit * 2 + gap, unit * 0.8],
      lift: [rightX - unit * 2 - gap, bottom - unit * 1.6, unit * 2 + gap, unit * 1.6],
      cancel: [rightX - unit, bottom - unit * 2.4 - gap, unit, unit * 0.8],
      pause: [rightX - unit * 2 - gap, bottom - unit * 2.4 - gap, unit, unit * 0.8],
    };
    // The viewer's controls, while a replay is watched: a row along the top
    // (the arrows under them stay: left and right change the speed, and
    // step back and on while paused).
    const row = ['vhold', 'vstep', 'vback', 'vahead', 'vstage', 'vtake'];
    const rowW = Math.min(unit * 1.3, (box.width - gap * (row.length + 1)) / row.length);
    const rowX = (box.width - row.length * rowW - (row.length - 1) * gap) / 2;
    row.forEach((place, i) => { places[place] = [rowX + i * (rowW + gap), gap, rowW, Math.max(44, unit * 0.7)]; });
    for (const pad of layer.querySelectorAll('.pad')) {
      const [x, y, w, h] = places[pad.dataset.place];
      Object.assign(pad.style, {left: x + 'px', top: y + 'px', width: w + 'px', height: h + 'px'});
    }
    clearViewerRow();
  }

  // The game watches a replay with the viewer's controls (1) or no longer.
  function viewerControls(on) {
    const layer = document.getElementById('touch');
    if (layer) layer.classList.toggle('watching', Boolean(on));
    clearViewerRow();
  }

  // On a touch screen the viewer's row runs along the top: the page's notice
  // (share_page.js: a replay verified, a link made) sits below it while it
  // is there, rather than cover it.
  function clearViewerRow() {
    const box = document.getElementById('share-box'), layer = document.getElementById('touch');
    if (!box || !layer) return;
    const pad = touchShown && layer.classList.contains('watching') ? layer.querySelector('.pad.viewer') : null;
    box.style.top = pad ? Math.round(pad.getBoundingClientRect().bottom + 8) + 'px' : '';
  }

  function showTouch() {
    if (touchShown) return;
    touchShown = true;
    placeTouch();
  }

  function startTouch() {
    const layer = document.getElementById('touch');
    if (!layer) return;
    for (const type of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel']) {
      layer.addEventListener(type, onTouchPointer, {passive: false});
    }
    // A touch screen found late (a first touch) shows them too.
    window.addEventListener('pointerdown', (e) => { if (e.pointerType === 'touch') showTouch(); });
    if (touchDevice()) showTouch();
  }

  // ---- Sound --------------------------------------------------------------
  // The worklet plays the mixed blocks the game posts it, in order, and
  // silence when it runs dry.
  const WORKLET = `
    class TorvaneMixer extends AudioWorkletProcessor {
      constructor() {
        super();
        this.queue = [];
        this.offset = 0;
        this.port.onmessage = (event) => this.queue.push(event.data);
      }
      process(inputs, outputs) {
        const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
        let i = 0;
        while (i < left.length && this.queue.length) {
          const block = this.queue[0];
          while (i < left.length && this.offset < block.length) {
            left[i] = block[this.offset];
            right[i] = block[this.offset + 1];
            this.offset += 2;
            ++i;
          }
          if (this.offset >= block.length) { this.queue.shift(); this.offset = 0; }
        }
        for (; i < left.length; ++i) left[i] = right[i] = 0;
        return true;
      }
    }
    registerProcessor('torvane-mixer', TorvaneMixer);`;

  // Browsers let a page make sound only after a key press or a click.
  function startAudio() {
    if (audio || stats.audio !== 'waiting' || typeof AudioContext === 'undefined') return;
    try {
      audio = new AudioContext({sampleRate: 48000, latencyHint: 'interactive'});
    } catch (e) {
      stats.audio = 'unavailable';
      return;
    }
    if (!audio.audioWorklet) {  // pages not served from a secure origin
      stats.audio = 'unavailable';
      return;
    }
    stats.audio = 'starting';
    const url = URL.createObjectURL(new Blob([WORKLET], {type: 'text/javascript'}));
    audio.audioWorklet.addModule(url).then(() => {
      audioNode = new AudioWorkletNode(audio, 'torvane-mixer', {outputChannelCount: [2]});
      audioGain = audio.createGain();
      audioGain.gain.value = muted ? 0 : 1;
      audioNode.connect(audioGain);
      audioGain.connect(audio.destination);
      return audio.resume();
    }).then(() => {
      audioBase = audio.currentTime;
      audioWritten = 0;
      stats.audio = 'running';
    }).catch((e) => {
      stats.audio = 'unavailable';
      console.warn('Sound is off: ' + e);
    });
  }

  // The page's mute button: the mixer runs on (sounds keep their places),
  // only what reaches the speakers is silenced. Remembered by the browser.
  let muted = false;
  try { muted = localStorage.getItem('torvane-muted') === '1'; } catch (e) { /* no storage */ }

  function setMuted(on) {
    muted = on;
    stats.muted = on;
    try { localStorage.setItem('torvane-muted', on ? '1' : '0'); } catch (e) { /* no storage */ }
    if (audioGain) audioGain.gain.value = on ? 0 : 1;
    const button = document.getElementById('mute');
    if (button) {
      button.textContent = on ? 'Sound on' : 'Mute';
      button.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
  }

  // How many frames the mixer should produce now: enough to keep about 0.15 s
  // queued while sound plays, or the time that has passed while it cannot.
  function audioWanted(rate) {
    if (audioNode && audio.state === 'running' && stats.audio === 'running') {
      const played = (audio.currentTime - audioBase) * rate;
      if (audioWritten < played) audioWritten = played;
      return Math.max(0, Math.min(rate / 2, Math.ceil(played + 0.15 * rate - audioWritten)));
    }
    const now = performance.now();
    if (silentMark === null) silentMark = now;
    const frames = Math.min(rate, Math.floor((now - silentMark) * rate / 1000));
    silentMark += frames * 1000 / rate;
    if (now - silentMark > 1000) silentMark = now;
    return frames;
  }

  function audioPush(pointer, frames) {
    if (!(audioNode && stats.audio === 'running')) return;
    const block = HEAPF32.slice(pointer >> 2, (pointer >> 2) + frames * 2);
    audioNode.port.postMessage(block, [block.buffer]);
    audioWritten += frames;
    stats.audioFrames += frames;
  }

  // ---- Saves --------------------------------------------------------------
  // data/sd lives in IndexedDB: read in before the game starts, written back
  // after every change the game makes there (a save is written to a temporary
  // file and renamed into place; replays are removed as they drop out).
  function flushSaves() {
    if (flushing) { flushAgain = true; return; }
    flushing = stats.saveFlushing = true;
    FS.syncfs(false, (error) => {
      flushing = false;
      if (error) { stats.saveErrors += 1; console.warn('Saving to the browser failed: ' + error); }
      else stats.savesFlushed += 1;
      if (flushAgain) { flushAgain = false; flushSaves(); } else stats.saveFlushing = false;
    });
  }

  function inSaves(path) {
    try { return FS.lookupPath(path, {parent: false, follow: false}).path.startsWith(SAVE_DIR + '/'); }
    catch (e) { return String(path).indexOf('data/sd/') >= 0; }
  }

  function watchSaves() {
    const rename = FS.rename, unlink = FS.unlink;
    FS.rename = function (from, to) {
      const result = rename.call(FS, from, to);
      if (inSaves(to)) flushSaves();
      return result;
    };
    FS.unlink = function (path) {
      const saved = inSaves(path);
      const result = unlink.call(FS, path);
      if (saved) flushSaves();
      return result;
    };
  }

  function prepareFiles() {
    FS.mkdirTree(SAVE_DIR);
    FS.mkdirTree('/game/data/res');
    window.torvaneLoader.attach(FS);
    FS.mount(IDBFS, {}, SAVE_DIR);
    addRunDependency('saves');
    FS.syncfs(true, (error) => {
      if (error) console.warn('Saves could not be read from the browser: ' + error);
      watchSaves();
      removeRunDependency('saves');
    });
    // One copy per browser: two tabs would overwrite each other's saves.
    if (navigator.locks) {
      addRunDependency('lock');
      navigator.locks.request('torvane', {ifAvailable: true}, (lock) => {
        ownsLock = lock !== null;
        removeRunDependency('lock');
        return ownsLock ? new Promise(() => {}) : null;
      });
    }
  }

  // ---- Start and end ------------------------------------------------------
  function start(title) {
    if (title) document.title = title;
    if (!ownsLock) {
      stats.otherCopy = true;
      return 0;
    }
    canvas = document.getElementById('screen');
    context = canvas.getContext('2d', {alpha: false});
    picture = context.createImageData(640, 480);
    pictureWords = new Uint32Array(picture.data.buffer);
    fit();
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);
    window.addEventListener('keydown', (e) => onKey(e, true));
    window.addEventListener('keyup', (e) => onKey(e, false));
    window.addEventListener('blur', () => held.fill(0));
    window.addEventListener('pointerdown', startAudio);
    const mute = document.getElementById('mute');
    if (mute) {
      setMuted(muted);
      mute.addEventListener('click', () => { setMuted(!muted); mute.blur(); });
    }
    startTouch();
    const button = document.getElementById('fullscreen');
    if (button) {
      button.addEventListener('click', () => {
        const stage = document.getElementById('stage');
        if (document.fullscreenElement) document.exitFullscreen();
        else if (stage.requestFullscreen) stage.requestFullscreen().catch(() => {});
        button.blur();
      });
    }
    return 1;
  }

  // Why the game cannot go on, shown where the picture was.
  function showMessage(text) {
    stats.message = text;
    const note = document.getElementById('ended');
    if (note) note.textContent = text;
  }

  function stop() {
    stats.ended = true;
    flushSaves();
    if (audio) audio.close().catch(() => {});
    const note = document.getElementById(stats.otherCopy ? 'other-copy' : 'ended');
    if (note) note.hidden = false;
  }

  Module.preRun = (Module.preRun || []).concat([prepareFiles]);
  function fileState(path) { return window.torvaneLoader.fileState(path); }

  // ---- Shareable replays ----------------------------------------------------
  // The game's news for the share page (share_page.js): 'offer' (the share
  // button may show), 'file' (a shareable file to link), 'report' (what
  // became of a replay the page handed over).
  function share(what, ...args) {
    const page = window.torvaneShare;
    if (!page) return what === 'file' ? false : undefined;
    return page.fromGame(what, ...args);
  }

  // A replay handed to the game: the bytes of a file, or a link's text as
  // bytes (isLink). False when the game has not started or the size is over
  // the kit's bound (the page checks the format's own bound first).
  function offerReplay(bytes, isLink) {
    const buffer = Module._torvane_offer_buffer ? Module._torvane_offer_buffer(bytes.length) : 0;
    if (!buffer) return false;
    HEAPU8.set(bytes, buffer);
    return Module._torvane_offer_commit(isLink ? 1 : 0) === 0;
  }

  function pressShare() { if (Module._torvane_press_share) Module._torvane_press_share(); }

  return {start, stop, present, takeInput, keyDown, readPad, audioWanted, audioPush, stats, fit, showMessage,
          fileState, share, offerReplay, pressShare, viewerControls};
})();
