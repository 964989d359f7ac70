// The service worker that keeps the game playable offline. On install it
// stores the site's files in a cache named after this build; every request
// then goes to the network first, so a player online always gets the files
// as the server has them, and falls back to the stored ones when the network
// is gone. A new build brings a new sw.js (its name below changes), which
// stores the new files and removes the caches of the builds before it.
'use strict';
var BUILD = '@GLIMMERPATH_BUILD@';
var FILES = [@GLIMMERPATH_FILES@];
var PREFIX = 'glimmerpath ' + self.registration.scope + ' ';
var CACHE = PREFIX + BUILD;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    // Fresh from the server, never from the browser's HTTP cache.
    return cache.addAll(FILES.map(function (f) { return new Request(f, { cache: 'reload' }); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) {
      return n.indexOf(PREFIX) === 0 && n !== CACHE;
    }).map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET') return;
  event.respondWith(fetch(request).catch(function (err) {
    return caches.open(CACHE).then(function (cache) {
      // The page is asked for by its folder's address too.
      var stored = request.mode === 'navigate' ? cache.match('index.html') : Promise.resolve();
      return cache.match(request, { ignoreSearch: true }).then(function (hit) {
        return hit || stored.then(function (page) {
          if (page) return page;
          throw err;
        });
      });
    });
  }));
});
