// Fetches the browser build's files in the order the game needs them, from
// the list in files.js: the program and the "start" group first (the game
// begins as soon as they are in), then the rest group by group in the
// background (a few files of one group at a time), a group the game is
// waiting for jumping the queue. Every file
// goes into the offline cache under the build's version; once the whole
// build is in, older versions' caches are dropped and the service worker
// (sw.js) is registered, so the next visit starts with no network at all.
/* global torvaneFiles */
window.torvaneLoader = (function () {
  'use strict';
  const build = window.torvaneFiles;
  const version = build.version;
  const folder = location.pathname.replace(/[^/]*$/, '');
  const cacheName = 'torvane ' + folder + ' ' + version;
  const PARALLEL = 4;

  // Every file: its group (null for the program), size, bytes once in.
  const files = new Map();
  const groups = build.groups.map((g, index) => ({
    name: g.name, index, needs: g.needs, files: g.files.map((f) => f[0]), left: g.files.length,
  }));
  const byName = new Map(groups.map((g) => [g.name, g]));
  for (const g of build.groups) {
    for (const [path, size] of g.files) files.set(path, {path, size, group: byName.get(g.name), bytes: null});
  }
  // The program (its WebAssembly and its JavaScript) comes gzipped (a third
  // of its size) where the browser can unpack it.
  const gzipped = typeof DecompressionStream === 'function';
  const wasmPath = gzipped ? 'torvane.wasm.gz' : 'torvane.wasm';
  const jsPath = gzipped ? 'torvane.js.gz' : 'torvane.js';
  const program = [jsPath, wasmPath];
  const sizeOf = (path) => (build.others.find((o) => o[0] === path) || [path, 0])[1];
  for (const path of program) files.set(path, {path, size: sizeOf(path), group: null, bytes: null});
  const lookup = new Map([...files.keys()].map((path) => [path.toLowerCase(), path]));

  const queue = [...program, ...groups.flatMap((g) => g.files)];
  const bootSet = new Set([...program, ...byName.get('start').files]);
  const stats = {
    bootBytes: 0, bootDone: 0, bytes: 0, fromCache: 0, fromNetwork: 0, complete: false, cached: false,
    waits: [], waiting: null, errors: 0, files: files.size, bootFiles: 0,
    // Groups the game has opened a file of, not yet followed by a picture
    // (the page notes when the next one is shown).
    opened: {}, unshown: [],
  };
  for (const path of bootSet) stats.bootBytes += files.get(path).size;

  // The offline cache (a promise of it until the end), whether to look there
  // first, and the files being put there.
  let cache = null, cacheFirst = false;
  const puts = [];
  let fs = null, arrivedSinceAsked = false, running = 0, bootResolve;
  const booted = new Promise((resolve) => { bootResolve = resolve; });
  const listeners = {progress: () => {}};

  function url(path) { return path + '?v=' + version; }

  async function openCache() {
    if (!window.caches) return null;
    try { return await caches.open(cacheName); } catch (e) { return null; }
  }

  // One file, from the offline cache when it is there, else from the network
  // (retried while the network is away).
  async function fetchFile(path) {
    const file = files.get(path);
    const kept = cacheFirst ? await cache : null;
    let response = kept ? await kept.match(url(path)).catch(() => undefined) : undefined;
    const cached = Boolean(response);
    for (let attempt = 0; !response; ++attempt) {
      try {
        response = await fetch(url(path));
        if (!response.ok) throw new Error(path + ': ' + response.status + ' ' + response.statusText);
      } catch (e) {
        response = null;
        stats.errors += 1;
        if (attempt === 2) console.warn('Torvane is still fetching ' + path + ': ' + e.message);
        await new Promise((resolve) => setTimeout(resolve, Math.min(8000, 500 * (attempt + 1))));
      }
    }
    const reader = response.body.getReader(), parts = [];
    let length = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      parts.push(value);
      length += value.length;
      stats.bytes += value.length;
      if (bootSet.has(path)) { stats.bootDone += value.length; listeners.progress(stats); }
    }
    let bytes = new Uint8Array(length);
    let at = 0;
    for (const part of parts) { bytes.set(part, at); at += part.length; }
    const packed = bytes;
    // A server that sends .gz files with Content-Encoding has unpacked it.
    if (path.endsWith('.gz') && bytes[0] === 0x1f && bytes[1] === 0x8b) bytes = await gunzip(bytes);
    if (cached) stats.fromCache += 1; else stats.fromNetwork += 1;
    if (!cached) {
      // Kept for offline play on the side; the game need not wait for it.
      puts.push(cache.then((c) => c && c.put(url(path),
        new Response(packed, {headers: {'Content-Type': 'application/octet-stream'}})))
        .catch((e) => console.warn('Torvane cannot keep ' + path + ' for offline play: ' + e)));
    }
    arrived(file, bytes);
  }

  async function gunzip(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  function arrived(file, bytes) {
    file.bytes = bytes;
    if (fs && file.group) put(file);
    if (file.group) file.group.left -= 1;
    arrivedSinceAsked = true;
    if (!stats.booted && [...bootSet].every((p) => files.get(p).bytes)) {
      stats.booted = performance.now();
      stats.bootFiles = [...files.values()].filter((f) => f.bytes).length;
      bootResolve();
    }
  }

  function put(file) {
    const path = '/game/' + file.path;
    fs.mkdirTree(path.replace(/\/[^/]*$/, ''));
    fs.writeFile(path, file.bytes);
    file.bytes = true;  // the file system holds it now
  }

  // What a file is fetched with: the program and the start group first, then
  // one group at a time, so the files wanted first get the whole line.
  function rank(path) {
    const file = files.get(path);
    return bootSet.has(path) ? -1 : file.group.index;
  }
  let runningRank = null;

  function pump() {
    while (running < PARALLEL && queue.length && (running === 0 || rank(queue[0]) === runningRank)) {
      const path = queue.shift();
      runningRank = rank(path);
      running += 1;
      fetchFile(path).then(() => {
        running -= 1;
        if (queue.length) pump();
        else if (running === 0) finish();
      });
    }
  }

  // The whole build is in: the page's own files go into the cache too, older
  // versions' caches go, and the service worker serves the next visit.
  async function finish() {
    stats.complete = performance.now();
    await Promise.all(puts);
    cache = await cache;
    if (cache && stats.fromNetwork === 0 && await cache.match('files.js').catch(() => null)) {
      stats.cached = true;  // this visit came from the cache whole
    } else if (cache) {
      try {
        for (const [path] of build.others) {
          if (program.includes(path) || path.startsWith('torvane.wasm')) continue;
          const response = await fetch(path, {cache: 'no-cache'});
          if (!response.ok) throw new Error(path + ': ' + response.status);
          await cache.put(path, response);
        }
        await cache.put('files.js', new Response('window.torvaneFiles = ' + JSON.stringify(build) + ';\n',
          {headers: {'Content-Type': 'text/javascript'}}));
        for (const name of await caches.keys()) {
          if (name.startsWith('torvane ' + folder + ' ') && name !== cacheName) await caches.delete(name);
        }
        stats.cached = true;
      } catch (e) {
        console.warn('Torvane could not be kept for offline play: ' + e);
      }
    }
    if (navigator.serviceWorker) {
      navigator.serviceWorker.register('sw.js').catch((e) => console.warn('No offline play: ' + e));
    }
  }

  function groupReady(g) {
    return g.left === 0 && g.needs.every((n) => byName.get(n).left === 0);
  }

  // What the game asks before it opens a file: bit 0, the file's group is
  // still on its way (it is fetched next); bit 1, files have arrived since
  // the last question. Files not in the list are not waited for.
  function fileState(asked) {
    let path = String(asked).replace(/\\/g, '/').replace(/^(\.\/)+/, '');
    if (path.startsWith('/game/')) path = path.slice(6);
    const known = lookup.get(path.toLowerCase());
    const group = known ? files.get(known).group : null;
    let state = arrivedSinceAsked ? 2 : 0;
    arrivedSinceAsked = false;
    if (group && !groupReady(group)) {
      state |= 1;
      if (!stats.waiting) {
        stats.waiting = {group: group.name, since: performance.now()};
        const wanted = new Set([group, ...group.needs.map((n) => byName.get(n))].flatMap((g) => g.files));
        const first = queue.filter((p) => wanted.has(p));
        const later = queue.filter((p) => !wanted.has(p));
        queue.length = 0;
        queue.push(...first, ...later);
        showWaiting(true);
      }
    } else if (stats.waiting) {
      stats.waits.push({group: stats.waiting.group, ms: performance.now() - stats.waiting.since});
      stats.waiting = null;
      showWaiting(false);
    }
    if (group && !(state & 1) && !(group.name in stats.opened)) {
      stats.opened[group.name] = performance.now();
      stats.unshown.push(group.name);
    }
    return state;
  }

  function showWaiting(on) {
    const note = document.getElementById('waiting');
    if (note) note.hidden = !on;
  }

  // The game's file system is ready: what has arrived goes in, the rest as
  // it arrives.
  function attach(fileSystem) {
    fs = fileSystem;
    for (const file of files.values()) if (file.group && file.bytes instanceof Uint8Array) put(file);
    arrivedSinceAsked = true;
  }

  function programFile(path) {
    const file = files.get(path === 'torvane.wasm' ? wasmPath : path === 'torvane.js' ? jsPath : path);
    const bytes = file.bytes;
    file.bytes = true;
    return bytes;
  }

  // A visit the service worker serves (the build was kept before) looks in
  // the cache first; a first visit goes to the network at once.
  function start() {
    cache = openCache();
    cacheFirst = Boolean(navigator.serviceWorker && navigator.serviceWorker.controller);
    pump();
  }

  return {start, booted, attach, fileState, programFile, stats, listeners, version};
})();
