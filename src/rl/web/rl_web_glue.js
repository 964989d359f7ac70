// The web seam's browser side: the canvas, keyboard events by
// KeyboardEvent.code, gamepad 0 through the Gamepad API, Web Audio, the
// animation-frame pacing, and save.dat and ghost.dat kept in IndexedDB.
// The C++ side calls these through Module.rlweb.
Module.rlweb = (function () {
  var canvas = null, ctx = null;
  var keyQueue = [];
  var codeScratch = 0;
  var hiddenMeanwhile = false;
  var audio = null, decoder = null, buffers = [null], voices = [], decoding = {};
  var padOrder = [], padSerials = {}, nextSerial = 1;
  var storage = { ok: false, db: null, busy: false, reason: '', release: null };
  var STORE_PATIENCE_MS = 5000;
  // The record's place: the database, store and key an earlier version of
  // the page kept it under (through Emscripten's IDBFS), so it is found again.
  var DB_NAME = '/persist', DB_VERSION = 21, STORE = 'FILE_DATA', KEY = '/persist/save.dat';
  // The ghost of the best run lies beside it, under its own key.
  var KEPT = ['save.dat', 'ghost.dat'];
  function keyOf(name) { return name === 'ghost.dat' ? '/persist/ghost.dat' : KEY; }
  var LOCK = 'glimmerpath-record';

  // Keys that would scroll the page or move the focus while the game has it.
  var pageKeys = { ArrowUp: 1, ArrowDown: 1, ArrowLeft: 1, ArrowRight: 1, Space: 1, PageUp: 1,
                   PageDown: 1, Home: 1, End: 1, Tab: 1, Backspace: 1, Enter: 1, Escape: 1 };

  function notice(text) {
    console.warn(text);
    if (Module.onNotice) Module.onNotice(text);
  }

  function keyNumber(code) {
    if (!codeScratch) codeScratch = _malloc(64);
    stringToUTF8(String(code).slice(0, 32), codeScratch, 64);
    return Module._rl_web_key_code(codeScratch);
  }

  function startAudio() {
    if (audio || !Module.rlweb.audioWanted) return;
    var Ctor = window.AudioContext || window.webkitAudioContext;
    try { audio = new Ctor(); } catch (e) { audio = null; }
  }

  function onKey(e, down) {
    startAudio();
    if (e.ctrlKey || e.metaKey || e.altKey) return;  // the browser's own shortcuts
    if (Module.pageOwnsKey && Module.pageOwnsKey(e.code)) return;  // the page's, as F for fullscreen
    var key = keyNumber(e.code);
    if (pageKeys[e.code] || key) e.preventDefault();
    if (!key || e.repeat) return;
    // An Escape in fullscreen is the browser's: it leaves fullscreen with it
    // (where it hands the key to the page at all), so it is never the game's.
    if (e.code === 'Escape' && (document.fullscreenElement || document.webkitFullscreenElement)) return;
    keyQueue.push(key, down);
  }

  function padInUse(p) {
    for (var b = 0; b < p.buttons.length; b++) if (p.buttons[b] && p.buttons[b].pressed) return true;
    for (var a = 0; a < p.axes.length; a++) if (Math.abs(Number(p.axes[a]) || 0) > 0.5) return true;
    return false;
  }

  function padList() {
    try { return navigator.getGamepads ? navigator.getGamepads() : []; } catch (e) { return []; }
  }

  window.addEventListener('gamepadconnected', function (e) {
    var i = e.gamepad.index;
    if (padOrder.indexOf(i) >= 0) return;  // already seen by a poll
    padOrder.push(i);
    padSerials[i] = nextSerial++;
  });
  window.addEventListener('gamepaddisconnected', function (e) {
    var at = padOrder.indexOf(e.gamepad.index);
    if (at >= 0) padOrder.splice(at, 1);
    delete padSerials[e.gamepad.index];
  });
  // Either edge marks the frame: time hidden is no frame of the game, also
  // when the browser still gave an animation frame between hiding and showing.
  document.addEventListener('visibilitychange', function () {
    hiddenMeanwhile = true;
  });

  // One request of one transaction on the record's store, as a promise of
  // its result once the transaction has completed. A transaction over the
  // quota may abort without an error event, or never end: one that takes
  // longer than STORE_PATIENCE_MS has failed.
  function transact(mode, ask) {
    return new Promise(function (resolve, reject) {
      var t, request, settled = false;
      function fail(e) {
        if (settled) return;
        settled = true;
        clearTimeout(watchdog);
        reject(e || new Error('the transaction was aborted'));
      }
      var watchdog = setTimeout(function () { fail(new Error('the browser\'s storage did not answer')); },
                                STORE_PATIENCE_MS);
      try {
        t = storage.db.transaction(STORE, mode);
        request = ask(t.objectStore(STORE));
      } catch (e) { fail(e); return; }
      t.oncomplete = function () {
        if (settled) return;
        settled = true;
        clearTimeout(watchdog);
        resolve(request.result);
      };
      t.onerror = function () { fail(t.error); };
      t.onabort = function () { fail(t.error); };
    });
  }

  // The tests stop a save at each of its steps to interleave two tabs.
  function recordStep(name) {
    return Module.webtestRecordStep ? Module.webtestRecordStep(name) : null;
  }

  function openDatabase() {
    return new Promise(function (resolve, reject) {
      var r = indexedDB.open(DB_NAME, DB_VERSION);
      r.onupgradeneeded = function () {
        var db = r.result;
        if (!db.objectStoreNames.contains(STORE))
          db.createObjectStore(STORE).createIndex('timestamp', 'timestamp', { unique: false });
      };
      r.onsuccess = function () { resolve(r.result); };
      r.onerror = function () { reject(r.error); };
      r.onblocked = function () { reject(new Error('the storage is held by an older page')); };
    });
  }

  function readStored(name) {
    return transact('readonly', function (s) { return s.get(keyOf(name)); }).then(function (entry) {
      return entry && entry.contents ? new Uint8Array(entry.contents) : null;
    });
  }

  // The game's loop yields inside main(), so main is started here and its
  // real end (a return, or exit() from a panic) is awaited; the page hears
  // of it through Module.onExit.
  Module.noInitialRun = true;
  var pageReady = Module.onRuntimeInitialized;
  Module.onRuntimeInitialized = function () {
    if (pageReady) pageReady();
    function ended(code) { if (Module.onExit) Module.onExit(code); }
    // main may also end before its first wait (a panic while loading), by a
    // throw out of ccall itself.
    var run;
    try {
      run = ccall('main', 'number', ['number', 'number'], [0, 0], { async: true });
    } catch (e) {
      run = Promise.reject(e);
    }
    Promise.resolve(run).then(ended, function (e) {
      if (e && e.name === 'ExitStatus') ended(e.status);
      else if (Module.onAbort) Module.onAbort(String(e));
    });
  };

  // Before the game starts: the stored record put in place as save.dat.
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    addRunDependency('rlweb-storage');
    var done = false;
    function finish(err) {
      if (done) return;
      done = true;
      if (err) {
        storage.reason = String(err.message || err);
        notice('This browser keeps no record for this page (' + storage.reason +
               '); a finished run lasts until the page is closed.');
      } else {
        storage.ok = true;
      }
      removeRunDependency('rlweb-storage');
    }
    try {
      openDatabase().then(function (db) {
        storage.db = db;
        return Promise.all(KEPT.map(readStored));
      }).then(function (stored) {
        stored.forEach(function (bytes, i) { if (bytes) FS.writeFile('/' + KEPT[i], bytes); });
        finish(null);
      }, finish);
    } catch (e) { finish(e); }
  });

  return {
    audioWanted: false,
    storedSyncs: 0,
    waitingForLock: false,
    played: [],
    firstFrameAt: 0,
    frames: 0,

    openCanvas: function (w, h, title) {
      canvas = Module.canvas || document.getElementById('canvas');
      if (!canvas) return 0;
      canvas.width = w;
      canvas.height = h;
      ctx = canvas.getContext('2d');
      if (!ctx) return 0;
      ctx.imageSmoothingEnabled = false;
      if (title) document.title = title;
      if (!canvas.hasAttribute('tabindex')) canvas.setAttribute('tabindex', '0');
      canvas.addEventListener('keydown', function (e) { onKey(e, 1); });
      canvas.addEventListener('keyup', function (e) { onKey(e, 0); });
      canvas.addEventListener('pointerdown', function () { startAudio(); canvas.focus({ preventScroll: true }); });
      canvas.addEventListener('blur', function () { keyQueue.push(-1, 0); });
      // A canvas the browser dropped and gave back is blank: the next frame is put whole.
      canvas.addEventListener('contextrestored', function () { Module.rlweb.wholeNext = true; });
      return 1;
    },

    setIcon: function (pixels, w, h) {
      var c = document.createElement('canvas');
      c.width = w;
      c.height = h;
      c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(HEAPU8.slice(pixels, pixels + w * h * 4).buffer), w, h), 0, 0);
      var link = document.querySelector('link[rel="icon"]') || document.createElement('link');
      link.rel = 'icon';
      link.href = c.toDataURL('image/png');
      document.head.appendChild(link);
    },

    // The framebuffer is handed to the canvas straight from wasm memory, and
    // only the rectangle that changed is copied; the view on the memory is
    // made again only when the memory or the framebuffer moved.
    image: null,
    wholeNext: false,
    present: function (pixels, w, h, x, y, dw, dh) {
      var image = this.image;
      if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== pixels ||
          image.width !== w || image.height !== h)
        image = this.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4), w, h);
      if (this.wholeNext) {
        this.wholeNext = false;
        x = y = 0;
        dw = w;
        dh = h;
      }
      if (dw > 0 && dh > 0) ctx.putImageData(image, 0, 0, x, y, dw, dh);
      this.frames++;
      if (!this.firstFrameAt) {
        this.firstFrameAt = performance.now();
        if (Module.onFirstFrame) Module.onFirstFrame();
      }
    },

    // The time each frame's task took on the page's main thread, for the
    // benchmark and the page's own figure: from the animation frame that
    // wakes the game, through its update, drawing and present, to the end of
    // the browser's own work of that frame (style, layout, paint), which is
    // when a message posted at its start is handled.
    busy: { total: 0, frames: 0, max: 0 },
    frameEnd: null,

    nextFrame: function () {
      var busy = this.busy;
      var end = this.frameEnd;
      if (!end) {
        end = this.frameEnd = new MessageChannel();
        end.port1.onmessage = function (e) {
          var spent = performance.now() - e.data;
          busy.total += spent;
          busy.frames++;
          if (spent > busy.max) busy.max = spent;
        };
      }
      return new Promise(function (resolve) {
        requestAnimationFrame(function () {
          var hidden = hiddenMeanwhile;
          hiddenMeanwhile = false;
          end.port2.postMessage(performance.now());
          resolve(hidden ? 1 : 0);
        });
      });
    },

    takeKeyEvents: function (out, max) {
      var n = Math.min(max, keyQueue.length / 2);
      for (var i = 0; i < 2 * n; i++) HEAP32[out + i] = keyQueue[i];
      keyQueue.splice(0, 2 * n);
      return n;
    },

    readGamepad: function (raw) {
      var pads = padList();
      // Pads already connected before the page saw an event still count.
      for (var i = 0; i < pads.length; i++)
        if (pads[i] && pads[i].connected && padOrder.indexOf(i) < 0) {
          padOrder.push(i);
          padSerials[i] = nextSerial++;
        }
      for (var k = 0; k < padOrder.length; k++) {
        var p = pads[padOrder[k]];
        if (!p || !p.connected || p.mapping !== 'standard') continue;
        for (var b = 0; b < 17; b++) {
          var button = p.buttons[b];
          var v = 0;
          if (button) v = (b === 6 || b === 7) ? Number(button.value) || 0 : (button.pressed ? 1 : 0);
          HEAPF32[raw + b] = v;
        }
        for (var a = 0; a < 4; a++) HEAPF32[raw + 17 + a] = Number(p.axes[a]) || 0;
        if (Module.onPadUsed && padInUse(p)) Module.onPadUsed();
        return padSerials[padOrder[k]];
      }
      return 0;
    },

    audioOpen: function () {
      var ok = !!(window.AudioContext || window.webkitAudioContext) && !!window.OfflineAudioContext;
      this.audioWanted = ok;
      return ok ? 1 : 0;
    },
    audioClose: function () {
      if (audio) audio.close();
      audio = null;
      this.audioWanted = false;
    },
    // The slot at once; its buffer when the decoding ends. A slot unloaded
    // meanwhile stays empty.
    audioDecodeStart: function (data, size, name) {
      var bytes = HEAPU8.slice(data, data + size).buffer;
      var slot = buffers.length;
      buffers.push(null);
      var ticket = {};
      decoding[slot] = ticket;
      function failed() {
        if (decoding[slot] !== ticket) return;
        delete decoding[slot];
        console.warn('WARNING: SOUND: Failed to load ' + name + ': not a sound this game plays');
      }
      try {
        if (!decoder) decoder = new OfflineAudioContext(2, 1, 48000);
        decoder.decodeAudioData(bytes).then(function (buffer) {
          if (decoding[slot] !== ticket) return;
          delete decoding[slot];
          buffers[slot] = buffer;
        }, failed);
      } catch (e) {
        failed();
      }
      return slot;
    },
    audioPlay: function (slot, volume) {
      this.played.push([slot, volume]);
      if (!audio || !buffers[slot]) return;
      if (audio.state === 'suspended') audio.resume();
      if (voices[slot]) { try { voices[slot].stop(); } catch (e) { /* ended */ } }
      var source = audio.createBufferSource();
      source.buffer = buffers[slot];
      var gain = audio.createGain();
      gain.gain.value = volume;
      source.connect(gain);
      gain.connect(audio.destination);
      source.start();
      voices[slot] = source;
    },
    audioUnload: function (slot) {
      delete decoding[slot];
      if (voices[slot]) { try { voices[slot].stop(); } catch (e) { /* ended */ } }
      voices[slot] = null;
      buffers[slot] = null;
    },

    // A save begins: once no other tab of the site is saving (the Web
    // Locks API), the record stored now replaces the page's save.dat, so the
    // game folds in what another tab saved meanwhile.
    recordBegin: async function (name, held) {
      name = name || 'save.dat';
      if (!storage.ok) return;
      if (held) {
        // Within a save that holds the lock: only the stored file is brought in.
        try {
          var kept = await readStored(name);
          if (kept) FS.writeFile('/' + name, kept);
        } catch (e) { /* the update goes on with the page's own copy */ }
        return;
      }
      await recordStep('begin');
      if (navigator.locks) {
        this.waitingForLock = true;
        await new Promise(function (acquired) {
          navigator.locks.request(LOCK, function () {
            acquired();
            return new Promise(function (release) { storage.release = release; });
          });
        });
        this.waitingForLock = false;
      }
      try {
        await recordStep('locked');
        var bytes = await readStored(name);
        if (bytes) FS.writeFile('/' + name, bytes);
      } catch (e) { /* the save goes on with the page's own copy */ }
      await recordStep('read');
    },
    // Stores the record (null: removes it) in one transaction: a reload or a
    // closed tab at any moment leaves the old record or the new one. '' when
    // stored, else the reason.
    recordKeep: async function (bytes, name) {
      if (!storage.ok) {
        notice('The record was not stored: this browser keeps nothing for this page (' +
               storage.reason + ').');
        return 'this browser keeps no record for this page';
      }
      storage.busy = true;
      try {
        await transact('readwrite', function (s) {
          var key = keyOf(name || 'save.dat');
          return bytes ? s.put({ timestamp: new Date(), mode: 33206, contents: bytes }, key)
                       : s.delete(key);
        });
        this.storedSyncs++;
        await recordStep('stored');
        return '';
      } catch (e) {
        var why = String((e && e.message) || e || 'unknown');
        notice('The record could not be stored in this browser (' + why +
               '); it lasts until the page is closed.');
        return why;
      } finally {
        storage.busy = false;
      }
    },
    recordEnd: function () {
      if (storage.release) storage.release();
      storage.release = null;
    },
    // The page's on-screen controls: a key by its KeyboardEvent.code, down
    // or up, into the same queue as the keyboard's.
    pageKey: function (code, down) {
      if (!ctx) return;  // the game has not started
      startAudio();
      var key = keyNumber(code);
      if (key) keyQueue.push(key, down ? 1 : 0);
    },
    // A key's number in the game, by its KeyboardEvent.code (0: none).
    keyNumber: function (code) { return ctx ? keyNumber(code) : 0; },
    // Events of a key not yet taken by the game are forgotten (an Escape
    // that was the browser's, to leave fullscreen).
    dropKey: function (code) {
      if (!ctx) return;
      var key = keyNumber(code);
      for (var i = keyQueue.length - 2; i >= 0; i -= 2)
        if (keyQueue[i] === key) keyQueue.splice(i, 2);
    },
    // A touch is the user's gesture that lets sound start.
    wakeAudio: function () {
      startAudio();
      if (audio && audio.state === 'suspended') audio.resume();
    },
    audioSlots: function () { return buffers.filter(Boolean).length; },
    audioState: function () { return audio ? audio.state : 'none'; },
    storageOk: function () { return storage.ok; },
    storageBusy: function () { return storage.busy; },
  };
})();
