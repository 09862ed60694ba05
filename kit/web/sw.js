// The service worker that lets Torvane start with no network after one
// visit. The page (web_loader.js) fills a cache named after its folder and
// the build's version with every file of the build, and drops older
// versions' caches once the new one is whole; this worker only answers from
// it. A versioned file ("...?v=VERSION") comes from that version's cache,
// else from the network; the page, its scripts and the file list come from
// the network while there is one (so an update is seen), else from the
// cache. Saves are in IndexedDB and never pass through here.
'use strict';
const folder = new URL(self.registration.scope).pathname;
const prefix = 'torvane ' + folder + ' ';

self.addEventListener('install', () => self.skipWaiting());
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));

// The cache that holds a whole build: the page puts files.js in last.
async function wholeCache() {
  for (const name of await caches.keys()) {
    if (!name.startsWith(prefix)) continue;
    const cache = await caches.open(name);
    if (await cache.match('files.js')) return cache;
  }
  return null;
}

async function versioned(request, version) {
  const cache = await caches.open(prefix + version);
  return (await cache.match(request)) || fetch(request);
}

async function networkFirst(request) {
  try {
    return await fetch(request);
  } catch (error) {
    const cache = await wholeCache();
    const path = new URL(request.url).pathname.slice(folder.length) || 'index.html';
    const answer = cache && await cache.match(request.mode === 'navigate' ? 'index.html' : path);
    if (answer) return answer;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin || !url.pathname.startsWith(folder)) return;
  const version = url.searchParams.get('v');
  event.respondWith(version ? versioned(request, version) : networkFirst(request));
});
