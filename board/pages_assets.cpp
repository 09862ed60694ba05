// The board pages' stylesheet and the upload page's script, served as
// /static/board.css and /static/upload.js (files of their own, so that the
// pages need no inline style or script).
#include "board/pages.h"

// Hands out a string literal with static storage, the same pointer on every call, so a caller
// keeps it as long as it likes and must not free it. The class names are a contract with the
// markup and with the upload script, which builds "progress status-" plus the current state: a
// state "queued" gets the accent colour from .status-queued, while "sending", "failed" and
// "timeout" have no rule here and keep the inherited colour. Renaming a .status- rule therefore
// silently drops the colour of that state.
const char* boardStylesheet() {
    // The raw literal ends only at a closing parenthesis followed by CSS and a quote, so the text
    // may hold quotes, parentheses and backslashes unescaped, but not that sequence. A colour
    // changed in :root reaches the rules that use var(); links, borders and the verified and
    // refused states name theirs directly. The script adds .over while a file is dragged above the
    // drop area and removes it on leave or drop.
    return R"CSS(:root { color-scheme: dark; --fg: #e8e6df; --dim: #9a988f; --bg: #15171c; --panel: #1f232b; --accent: #f2b43c; }
body { margin: 0; font: 16px/1.45 system-ui, sans-serif; color: var(--fg); background: var(--bg); }
header { display: flex; gap: 2em; align-items: baseline; padding: .8em 1.5em; background: var(--panel); }
header .brand { font-weight: bold; font-size: 1.2em; color: var(--accent); }
nav a { margin-right: 1.2em; }
a { color: #8cc4ff; }
main { max-width: 70em; margin: 0 auto; padding: 1em 1.5em 3em; }
footer { color: var(--dim); max-width: 70em; margin: 0 auto; padding: 1em 1.5em; }
footer p { font-size: .85em; margin: 0; }
h1 small { color: var(--dim); font-weight: normal; }
table { border-collapse: collapse; width: 100%; }
th, td { text-align: left; padding: .35em .7em; border-bottom: 1px solid #2c313b; }
table.entries td.score, table.entries td.rank { font-variant-numeric: tabular-nums; }
table.entries td.score { font-weight: bold; }
table.facts th { width: 9em; color: var(--dim); font-weight: normal; }
td.empty { color: var(--dim); text-align: center; }
.anon { color: var(--dim); }
.status-verified { color: #7ddc7d; }
.status-refused { color: #ff8a7a; }
.status-queued, .status-verifying { color: var(--accent); }
p.status { font-size: 1.15em; }
.actions a { margin-right: 1.2em; }
a.watch { display: inline-block; padding: .3em 1.2em; background: var(--accent); color: #111; border-radius: 4px; text-decoration: none; font-weight: bold; }
.drop { border: 2px dashed #59606e; border-radius: 8px; padding: 3em 1em; text-align: center; color: var(--dim); }
.drop.over { border-color: var(--accent); color: var(--fg); }
.drop input[type=file] { display: none; }
.choose { color: #8cc4ff; text-decoration: underline; cursor: pointer; }
.progress { font-size: 1.15em; min-height: 1.5em; }
.hint { color: var(--dim); font-size: .9em; }
input { background: #0e1014; color: var(--fg); border: 1px solid #444b57; padding: .3em; }
code { font-size: .85em; word-break: break-all; }
)CSS";
}

// The returned script looks up its elements as it starts, so it must run after #drop, #file,
// #name, #key and #progress exist; a missing #drop already stops it at dataset. The size limit
// comes from data-max on #drop and is tested before anything is sent; without that attribute it
// becomes NaN, no size compares greater, and the test refuses nothing. Progress is mirrored in
// window.boardUpload, which also exposes send, so code outside the closure can start an upload and
// read its state.
const char* boardUploadScript() {
    // In say, the link is appended after textContent is set, because setting it removes the
    // children; server text thus stays text, not markup. Each key byte is padded to two hex digits
    // (10 gives "0a"), so 24 bytes always make 48 characters. The name is percent-encoded since
    // fetch rejects header values beyond Latin-1. In watch, a failed request or unreadable JSON
    // waits two seconds and retries until the same deadline. The dragover handler must call
    // preventDefault, or the browser fires no drop event; only the first dropped file is sent.
    return R"JS(// The upload page: a dropped or chosen .tvr goes to POST /api/replays as
// it is, then the entry is asked for every half second until it is verified
// or refused. The name goes percent-encoded in X-Torvane-Name, the player
// key in X-Torvane-Key; the key is made here once and kept in this browser.
'use strict';
(() => {
  const drop = document.getElementById('drop');
  const input = document.getElementById('file');
  const nameField = document.getElementById('name');
  const keyField = document.getElementById('key');
  const progress = document.getElementById('progress');
  const max = Number(drop.dataset.max);
  const state = { state: 'idle', entry: null, text: '' };
  window.boardUpload = state;

  function say(s, text, html) {
    state.state = s;
    state.text = text;
    progress.className = 'progress status-' + s;
    progress.textContent = text;
    if (html) progress.appendChild(html);
  }
  function link(id) {
    const a = document.createElement('a');
    a.href = '/entries/' + id;
    a.textContent = ' (entry ' + id + ')';
    return a;
  }

  let key = localStorage.getItem('torvane-board-key');
  if (!key) {
    const bytes = new Uint8Array(24);
    crypto.getRandomValues(bytes);
    key = Array.from(bytes, b => b.toString(16).padStart(2, '0')).join('');
    localStorage.setItem('torvane-board-key', key);
  }
  keyField.value = key;
  nameField.value = localStorage.getItem('torvane-board-name') || '';

  async function watch(id) {
    const deadline = Date.now() + 10 * 60 * 1000;
    while (Date.now() < deadline) {
      let entry;
      try {
        const r = await fetch('/api/entries/' + id, { cache: 'no-store' });
        entry = await r.json();
      } catch (e) {
        await new Promise(r => setTimeout(r, 2000));
        continue;
      }
      state.entry = entry;
      if (entry.status === 'verified') {
        const rank = entry.rank ? ', rank ' + entry.rank : '';
        say('verified', 'Verified: ' + entry.line + rank, link(id));
        return;
      }
      if (entry.status === 'refused') {
        say('refused', 'Refused: ' + entry.reason, link(id));
        return;
      }
      say(entry.status, entry.status === 'queued' ? 'Queued, waiting for a worker...' : 'Being verified...', link(id));
      await new Promise(r => setTimeout(r, 500));
    }
    say('timeout', 'Still not checked after ten minutes; look at the entry later.');
  }

  async function send(file) {
    if (file.size > max) {
      say('refused', 'Too large for a replay: ' + file.size + ' bytes, at most ' + max + '.');
      return;
    }
    const headers = { 'Content-Type': 'application/octet-stream' };
    const name = nameField.value.trim();
    if (name) headers['X-Torvane-Name'] = encodeURIComponent(name);
    if (keyField.value) headers['X-Torvane-Key'] = keyField.value;
    localStorage.setItem('torvane-board-name', name);
    if (keyField.value) localStorage.setItem('torvane-board-key', keyField.value);
    say('sending', 'Sending ' + file.name + '...');
    let r, answer;
    try {
      r = await fetch('/api/replays', { method: 'POST', body: file, headers });
      answer = await r.json();
    } catch (e) {
      say('failed', 'The upload failed: ' + e);
      return;
    }
    if (r.status === 200 || r.status === 202) {
      say(answer.status, (r.status === 200 ? 'Uploaded before: ' : 'Uploaded: ') + answer.status, link(answer.id));
      watch(answer.id);
    } else if (r.status === 409 && answer.copies) {
      say('refused', 'Refused: ' + answer.reason, link(answer.copies));
    } else {
      say('refused', 'Refused: ' + (answer.reason || r.status));
    }
  }

  input.addEventListener('change', () => { if (input.files.length) send(input.files[0]); });
  drop.addEventListener('dragover', e => { e.preventDefault(); drop.classList.add('over'); });
  drop.addEventListener('dragleave', () => drop.classList.remove('over'));
  drop.addEventListener('drop', e => {
    e.preventDefault();
    drop.classList.remove('over');
    if (e.dataTransfer.files.length) send(e.dataTransfer.files[0]);
  });
  window.boardUpload.send = send;
})();
)JS";
}
