// The game offline: every file of the build is cached when this worker installs, and requests
// for them are answered from that cache first. The cache is named after the build (scripts/web
// stamps the name), so a new build served makes a new worker: it caches the new files, takes
// over at once and drops the old cache; the page then offers to restart into it.
'use strict';

const BUILD = '@BUILD@';
const CACHE = 'ghost-' + BUILD;
const FILES = ['./', 'index.html', 'ghostgame.js', 'ghostgame.wasm', 'ghostgame.data',
  'navigation-library.js', 'navigation-library.wasm', 'manifest.webmanifest', 'icons/icon-192.png', 'icons/icon-512.png',
  'icons/icon-maskable-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
      .then((cache) => cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' }))))
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('ghost-') && k !== CACHE)
          .map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(request, { ignoreSearch: true }).then((hit) => hit || fetch(request))));
});
