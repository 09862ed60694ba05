// The page's side of shareable replays (loaded by index.html before the
// game): the share button, shown while the game's replay or practice screen
// offers the chosen replay, which asks the game for the file and puts its
// link (the page's address, "#r=" and the file in base64url) on the page
// and the clipboard; and a replay handed to the game, from a link opened
// ("#r=...") or a .tvr file dropped on the page. Sizes are checked against
// the format's bound before anything is read or decoded; the game reads the
// replay, verifies it in its own code and plays it once verified, and the
// page shows what became of it as readable text. The game's side is
// exported from the web kit (docs/web-build.md).
/* global Module */
window.torvaneShare = (function () {
  'use strict';
  // The bounds of docs/replay-format.md: a whole file, and a link's file part.
  const MAX_FILE_BYTES = 2228224;
  const MAX_LINK_CHARS = 2970966;
  const STATES = ['checking', 'verified', 'refused', 'unreadable', 'played'];
  const STAGES = ['Windy Meadow', 'Sunken Ruins', 'Crystal Caves', 'the Guardian\u2019s arena', 'the Phantom'];
  const stats = {state: 'none', text: '', line: '', ms: -1, link: '', copied: null, offered: false, handed: 0};
  let waiting = null;  // a replay waiting for the game to start: {bytes, isLink}

  function el(id) { return document.getElementById(id); }

  // The note over the picture: a line of text, and the link when there is one.
  function show(text, kind, link) {
    stats.text = text;
    const box = el('share-box');
    if (!box) return;
    box.hidden = false;
    box.className = kind || '';
    el('share-text').textContent = text;
    const field = el('share-link');
    field.hidden = !link;
    if (link) field.value = link;
  }

  function gameReady() {
    return Boolean(window.torvaneStarted && window.Module && Module.torvane && Module._torvane_offer_buffer);
  }

  function hand(bytes, isLink) {
    if (!gameReady()) {
      waiting = {bytes, isLink};
      show('The replay is checked as soon as the game has started\u2026', 'wait');
      return;
    }
    waiting = null;
    if (!Module.torvane.offerReplay(bytes, isLink)) {
      stats.state = 'unreadable';
      show('This replay is too large to be one.', 'bad');
      return;
    }
    stats.handed += 1;
    stats.state = 'handed';
    show('The replay is checked when the game is at its title screen\u2026', 'wait');
  }

  // "#r=..." up to the next "&": the file part of a link, refused unread when
  // it is longer than any replay's.
  function openLink(hash) {
    const at = hash.indexOf('r=');
    if (!hash.startsWith('#') || at < 0) return;
    const start = at + 2;
    const stop = hash.indexOf('&', start);
    const length = (stop < 0 ? hash.length : stop) - start;
    if (length > MAX_LINK_CHARS) {
      stats.state = 'unreadable';
      show('This link is too long for a replay (' + length + ' characters, at most ' + MAX_LINK_CHARS + ').', 'bad');
      return;
    }
    hand(new TextEncoder().encode(hash.slice(start, start + length)), true);
  }

  function openFile(file) {
    if (file.size > MAX_FILE_BYTES) {
      stats.state = 'unreadable';
      show('This file is too large for a replay (' + file.size + ' bytes, at most ' + MAX_FILE_BYTES + ').', 'bad');
      return;
    }
    file.arrayBuffer().then((buffer) => hand(new Uint8Array(buffer), false),
      () => show('The file could not be read.', 'bad'));
  }

  function base64url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  // "verified frames=F score=S stage=N outcome=O[ start=K][ speed=P%]" as a
  // person reads it.
  function readable(line, ms) {
    const field = (name) => { const m = line.match(new RegExp('\\b' + name + '=(\\w+)')); return m ? m[1] : null; };
    const frames = Number(field('frames')), seconds = Math.round(frames * 31 / 1000);
    const stage = Number(field('stage')), start = field('start'), speed = field('speed');
    let text = 'Verified: score ' + field('score') + ', ' +
      (field('outcome') === 'cleared' ? 'the game cleared' : 'game over in ' + (STAGES[stage] || 'stage ' + stage)) +
      ', ' + frames + ' frames (' + Math.floor(seconds / 60) + ' min ' + (seconds % 60) + ' s of play)';
    if (start !== null) text += '; a practice game from ' + (STAGES[Number(start)] || 'stage ' + start);
    if (speed !== null) text += '; played at ' + speed + '% game speed';
    return text + '. The check took ' + (ms / 1000).toFixed(2) + ' s.';
  }

  // What the game tells the page (through web_page.js).
  function fromGame(what, ...args) {
    if (what === 'offer') {
      stats.offered = Boolean(args[0]);
      const button = el('share');
      if (button) button.hidden = !stats.offered;
      return undefined;
    }
    if (what === 'file') {
      const [name, bytes] = args;
      const link = location.href.replace(/#.*$/, '') + '#r=' + base64url(bytes);
      stats.link = link;
      stats.copied = null;
      show('A link to ' + name + ' (' + bytes.length + ' bytes):', 'good', link);
      const copied = navigator.clipboard && navigator.clipboard.writeText ? navigator.clipboard.writeText(link)
        : Promise.reject(new Error('no clipboard'));
      copied.then(() => {
        stats.copied = true;
        show('Copied to the clipboard: a link to ' + name + ' (' + bytes.length + ' bytes).', 'good', link);
      }, () => {
        stats.copied = false;
        const field = el('share-link');
        if (field) field.select();
        show('A link to ' + name + ' (' + bytes.length + ' bytes): copy it from here.', 'good', link);
      });
      return true;
    }
    if (what === 'report') {
      const [state, text, ms] = args;
      stats.state = STATES[state] || 'unknown';
      stats.line = text;
      stats.ms = ms;
      if (state === 0) show('Checking the replay\u2026', 'wait');
      else if (state === 1) show(readable(text, ms) + ' Now playing it.', 'good');
      else if (state === 2) show('Refused, not played: ' + text.replace(/^not verified: /, '') +
                                 (ms >= 0 ? ' (checked in ' + (ms / 1000).toFixed(2) + ' s)' : '') + '.', 'bad');
      else if (state === 3) show('Not a replay: ' + text.replace(/^not a replay: /, '') + '.', 'bad');
      else if (state === 4) show(readable(text, ms) + ' Played to its end.', 'good');
      return undefined;
    }
    return undefined;
  }

  function start() {
    const button = el('share');
    if (button) {
      button.addEventListener('click', () => {
        if (window.Module && Module.torvane) Module.torvane.pressShare();
        button.blur();
      });
    }
    const close = el('share-close');
    if (close) close.addEventListener('click', () => { el('share-box').hidden = true; close.blur(); });
    window.addEventListener('hashchange', () => openLink(location.hash));
    window.addEventListener('dragover', (e) => { e.preventDefault(); });
    window.addEventListener('drop', (e) => {
      e.preventDefault();
      const file = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
      if (file) openFile(file);
    });
    openLink(location.hash);
    // A replay that came before the game had started is handed over once it has.
    setInterval(() => { if (waiting && gameReady()) hand(waiting.bytes, waiting.isLink); }, 200);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
  return {fromGame, openLink, openFile, stats};
})();
