// Loads the game for the page: the data package first, checked against the
// size and SHA-256 written beside it when the site was built, then the game
// itself. A file that is missing, cut short or damaged stops the page with
// words for a player, "The game could not be loaded (glimmerpath.wasm: 404)",
// instead of a game that plays on with nothing or a toolchain's message.
(function () {
  var failed = false;
  function fail(file, why) {
    if (failed) return;
    failed = true;
    console.warn('could not load ' + file + ': ' + why);
    offerRestart('The game could not be loaded (' + file + ': ' + why + ').', true);
  }
  function get(file) {
    return fetch(file).catch(function () { throw { file: file, why: 'no connection' }; })
      .then(function (r) {
        if (!r.ok) throw { file: file, why: String(r.status) };
        return r.arrayBuffer();
      });
  }
  function hex(buffer) {
    return Array.prototype.map.call(new Uint8Array(buffer), function (b) {
      return (b < 16 ? '0' : '') + b.toString(16);
    }).join('');
  }
  var sums = get('glimmerpath-data.sum').then(function (bytes) {
    try {
      return JSON.parse(new TextDecoder().decode(bytes));
    } catch (e) { throw { file: 'glimmerpath-data.sum', why: 'damaged' }; }
  });
  // The package's own failure is the one told, when both fail.
  Promise.allSettled([get('glimmerpath.data'), sums]).then(function (got) {
    for (var i = 0; i < 2; i++) if (got[i].status === 'rejected') throw got[i].reason;
    var data = got[0].value, sum = got[1].value;
    if (data.byteLength !== sum.size) throw { file: 'glimmerpath.data', why: 'cut short or damaged' };
    // Only a secure page (https, or this machine) has the digest.
    if (!(window.crypto && crypto.subtle)) return data;
    return crypto.subtle.digest('SHA-256', data).then(function (digest) {
      if (hex(digest) !== sum.sha256) throw { file: 'glimmerpath.data', why: 'damaged' };
      return data;
    });
  }).then(function (data) {
    Module.getPreloadedPackage = function () { return data; };
    Module.instantiateWasm = function (imports, done) {
      get('glimmerpath.wasm').then(function (bytes) {
        return WebAssembly.instantiate(bytes, imports).catch(function () {
          throw { file: 'glimmerpath.wasm', why: 'damaged' };
        });
      }).then(function (r) { done(r.instance, r.module); }, function (e) {
        fail(e.file || 'glimmerpath.wasm', e.why || String(e));
      });
      return {};
    };
    ['glimmerpath-data.js', 'glimmerpath.js'].forEach(function (src) {
      var s = document.createElement('script');
      s.src = src;
      s.async = false;
      s.onerror = function () { fail(src, 'missing'); };
      document.body.appendChild(s);
    });
  }, function (e) { fail(e.file || 'glimmerpath.data', e.why || String(e)); });
})();
