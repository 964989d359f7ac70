// The service worker that keeps the game playable offline. Its install
// stores the site's files in a cache named after this build, each checked
// against the SHA-256 this build wrote below, taking every file from where
// it already is before asking the server: the files the page fetched and
// handed over on its first visit, an earlier build's cache (a file that did
// not change), or the browser's HTTP cache; only what is found nowhere, or
// found different, is fetched. So a first visit downloads each file once.
// Every request then goes to the network first, so a player online always
// gets the files as the server has them, and falls back to the stored ones
// when the network is gone. A new build brings a new sw.js (its name below
// changes), which stores the new files and removes the caches before it.
'use strict';
var BUILD = '@GLIMMERPATH_BUILD@';
var FILES = {@GLIMMERPATH_FILES@};
var PREFIX = 'glimmerpath ' + self.registration.scope + ' ';
var CACHE = PREFIX + BUILD;

function hex(buffer) {
  return Array.prototype.map.call(new Uint8Array(buffer), function (v) {
    return (v < 16 ? '0' : '') + v.toString(16);
  }).join('');
}

// The response, if its bytes are the ones this build wrote for name.
function ifRight(name, response) {
  if (!response || !response.ok) return null;
  return response.clone().arrayBuffer().then(function (bytes) {
    return crypto.subtle.digest('SHA-256', bytes);
  }).then(function (sum) {
    return hex(sum) === FILES[name] ? response : null;
  }, function () { return null; });
}

function firstRight(name, tries) {
  if (!tries.length) return Promise.resolve(null);
  return tries[0]().then(function (r) { return ifRight(name, r); }, function () { return null; })
    .then(function (r) { return r || firstRight(name, tries.slice(1)); });
}

self.addEventListener('install', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    var ours = names.filter(function (n) { return n.indexOf(PREFIX) === 0; });
    // This build's cache first (an install tried again), then the page's
    // hand-over and the older builds.
    ours.sort(function (a, b) { return (b === CACHE) - (a === CACHE); });
    return caches.open(CACHE).then(function (cache) {
      return Promise.all(Object.keys(FILES).map(function (name) {
        var url = new URL(name, self.registration.scope).href;
        var tries = ours.map(function (n) {
          return function () { return caches.open(n).then(function (c) { return c.match(url); }); };
        });
        tries.push(function () { return fetch(url, { cache: 'force-cache' }); });
        tries.push(function () { return fetch(url, { cache: 'reload' }); });
        return firstRight(name, tries).then(function (r) {
          if (!r) throw new Error(name + ' on the server is not the one of this build');
          return cache.put(url, r);
        });
      }));
    }).then(function () { return caches.delete(PREFIX + 'fetched'); });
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
