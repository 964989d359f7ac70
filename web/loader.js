// Loads the game for the page. index.html has already asked for the game's
// files, all at once; each is checked here against the size and SHA-256 this
// build wrote into index.html (the browser itself checks page.css, page.js and
// this file against their integrity attributes) before any of it runs. A file
// that is missing, cut short or damaged stops the page with words for a
// player, "The game could not be loaded (glimmerpath.wasm: 404).", instead of
// a game that plays on with nothing, a toolchain's message or "Loading…"
// forever. After the first frame, the files fetched are handed to the
// service worker, which keeps the site for offline play without fetching
// them again.
(function () {
  'use strict';
  var script = document.currentScript;
  var failed = false;
  function fail(file, why) {
    if (failed) return;
    failed = true;
    loadFailed(file, why);
  }

  // ---- SHA-256 -------------------------------------------------------------
  // The browser's digest is only on secure pages (https, or this machine);
  // a page served over plain http from another address checks with this.
  var K = new Int32Array([
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2]);

  function sha256Hex(buffer) {
    var bytes = new Uint8Array(buffer), n = bytes.length;
    var blocks = Math.floor((n + 8) / 64) + 1;  // the message, the 0x80 byte and the 64-bit length
    var m = new Int32Array(blocks * 16);
    for (var i = 0; i < n; i++) m[i >> 2] |= bytes[i] << (24 - 8 * (i & 3));
    m[n >> 2] |= 0x80 << (24 - 8 * (n & 3));
    m[blocks * 16 - 2] = Math.floor(n / 0x20000000);  // the length in bits, high word
    m[blocks * 16 - 1] = (n << 3) | 0;
    var h = new Int32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19]);
    var w = new Int32Array(64);
    for (var b = 0; b < blocks; b++) {
      for (var t = 0; t < 16; t++) w[t] = m[b * 16 + t];
      for (t = 16; t < 64; t++) {
        var x = w[t - 15], y = w[t - 2];
        var s0 = ((x >>> 7) | (x << 25)) ^ ((x >>> 18) | (x << 14)) ^ (x >>> 3);
        var s1 = ((y >>> 17) | (y << 15)) ^ ((y >>> 19) | (y << 13)) ^ (y >>> 10);
        w[t] = (w[t - 16] + s0 + w[t - 7] + s1) | 0;
      }
      var a = h[0], c1 = h[1], c2 = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
      for (t = 0; t < 64; t++) {
        var S1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
        var t1 = (k + S1 + ((e & f) ^ (~e & g)) + K[t] + w[t]) | 0;
        var S0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
        var t2 = (S0 + ((a & c1) ^ (a & c2) ^ (c1 & c2))) | 0;
        k = g; g = f; f = e; e = (d + t1) | 0; d = c2; c2 = c1; c1 = a; a = (t1 + t2) | 0;
      }
      h[0] = (h[0] + a) | 0; h[1] = (h[1] + c1) | 0; h[2] = (h[2] + c2) | 0; h[3] = (h[3] + d) | 0;
      h[4] = (h[4] + e) | 0; h[5] = (h[5] + f) | 0; h[6] = (h[6] + g) | 0; h[7] = (h[7] + k) | 0;
    }
    var out = '';
    for (i = 0; i < 8; i++) out += ('0000000' + (h[i] >>> 0).toString(16)).slice(-8);
    return out;
  }

  function hex(buffer) {
    return Array.prototype.map.call(new Uint8Array(buffer), function (v) {
      return (v < 16 ? '0' : '') + v.toString(16);
    }).join('');
  }

  function digest(buffer) {
    if (window.crypto && crypto.subtle)
      return crypto.subtle.digest('SHA-256', buffer).then(hex, function () { return sha256Hex(buffer); });
    return Promise.resolve(sha256Hex(buffer));
  }

  // The bytes of one of the game's files, once they are the ones this build wrote.
  function checked(name) {
    var want = gameFiles[name];
    return gameFetches[name].then(function (bytes) {
      if (bytes.byteLength !== want[0]) throw { file: name, why: 'cut short or damaged' };
      return digest(bytes).then(function (sum) {
        if (sum !== want[1]) throw { file: name, why: 'damaged' };
        return bytes;
      });
    });
  }

  // ---- Starting the game ---------------------------------------------------

  var names = Object.keys(gameFiles);
  // The first file to fail, in the page's order, is the one told.
  // window.glimmerStarted: whether the game was started, once that is decided.
  window.glimmerStarted = Promise.allSettled(names.map(checked)).then(function (got) {
    if (window.loadFailedOnce) return false;  // a page file failed: nothing of the game starts
    var files = {};
    for (var i = 0; i < got.length; i++) {
      if (got[i].status === 'rejected') throw got[i].reason;
      files[names[i]] = got[i].value;
    }
    Module.getPreloadedPackage = function () { return files['glimmerpath.data']; };
    Module.instantiateWasm = function (imports, done) {
      WebAssembly.instantiate(files['glimmerpath.wasm'], imports).then(function (r) {
        done(r.instance, r.module);
      }, function () { fail('glimmerpath.wasm', 'damaged'); });
      return {};
    };
    // The checked bytes run as they are, in order: the package's loader, then the game.
    ['glimmerpath-data.js', 'glimmerpath.js'].forEach(function (name) {
      var s = document.createElement('script');
      s.src = URL.createObjectURL(new Blob([files[name]], { type: 'text/javascript' }));
      s.async = false;
      s.onerror = function () { fail(name, 'damaged'); };
      s.onload = function () { URL.revokeObjectURL(s.src); };
      document.body.appendChild(s);
    });
    keepForOffline(files);
    return true;
  }).catch(function (e) {
    fail((e && e.file) || 'glimmerpath.data', (e && e.why) || String(e));
    return false;
  });

  // ---- Offline -------------------------------------------------------------

  var CONTENT_TYPES = { js: 'text/javascript', wasm: 'application/wasm', data: 'application/octet-stream' };

  // After the first frame (before it nothing competes with the game's own
  // files for the link): on a first visit the files fetched go into the
  // cache the service worker takes them from (it checks each against its own
  // list of hashes, and fetches only what it finds nowhere), then the service
  // worker is registered.
  function keepForOffline(files) {
    var worker = script && script.dataset.serviceWorker;
    var before = Module.onFirstFrame;
    Module.onFirstFrame = function () {
      if (before) before();
      if (!worker || !('serviceWorker' in navigator) || !window.isSecureContext) return;
      var scope = new URL('./', new URL(worker, location.href)).href;
      var handed = Promise.resolve();
      if (!navigator.serviceWorker.controller && window.caches) {
        handed = caches.open('glimmerpath ' + scope + ' fetched').then(function (cache) {
          return Promise.all(Object.keys(files).map(function (name) {
            var type = CONTENT_TYPES[name.split('.').pop()] || 'application/octet-stream';
            return cache.put(new URL(name, scope).href,
                             new Response(files[name], { headers: { 'Content-Type': type } }));
          }));
        }).catch(function () { /* the service worker fetches them itself */ });
      }
      handed.then(function () { return navigator.serviceWorker.register(worker); }).catch(function (e) {
        console.warn('The game is not kept for offline play: ' + e.message);
      });
    };
  }

  // For the tests: the digest used where the browser has none.
  window.glimmerSha256 = sha256Hex;
})();
