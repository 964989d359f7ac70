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
  // saving: the one transaction of the save under way (see recordBegin);
  // saves: how many began, so that a copy read for another tab's news that
  // comes back after a save began is not put over the save's own.
  var storage = { ok: false, db: null, busy: false, reason: '', saving: null, saves: 0, news: null };
  var STORE_PATIENCE_MS = 5000;
  // The record's place: the database, store and key an earlier version of
  // the page kept it under (through Emscripten's IDBFS), so it is found again.
  var DB_NAME = '/persist', DB_VERSION = 21, STORE = 'FILE_DATA', KEY = '/persist/save.dat';
  // The ghost of the best run lies beside it, under its own key.
  var KEPT = ['save.dat', 'ghost.dat'];
  function keyOf(name) { return name === 'ghost.dat' ? '/persist/ghost.dat' : KEY; }
  // Every tab of the game hears on this channel that another stored the record.
  var NEWS = 'glimmerpath-record';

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

  // A promise of a transaction's end: resolved when it completed. A
  // transaction over the quota may abort without an error event, or never
  // end: one that takes longer than STORE_PATIENCE_MS has failed.
  function ending(t) {
    return new Promise(function (resolve, reject) {
      var settled = false;
      function settle(e) {
        if (settled) return;
        settled = true;
        clearTimeout(watchdog);
        if (e === undefined) resolve();
        else reject(e || new Error('the transaction was aborted'));
      }
      var watchdog = setTimeout(function () {
        try { t.abort(); } catch (e) { /* ended meanwhile */ }
        settle(new Error('the browser\'s storage did not answer'));
      }, STORE_PATIENCE_MS);
      t.oncomplete = function () { settle(undefined); };
      t.onerror = function () { settle(t.error); };
      t.onabort = function () { settle(t.error); };
    });
  }

  // One request of one transaction on the record's store, as a promise of
  // its result once the transaction has completed.
  function transact(mode, ask) {
    var t, request;
    try {
      t = storage.db.transaction(STORE, mode);
      request = ask(t.objectStore(STORE));
    } catch (e) { return Promise.reject(e); }
    return ending(t).then(function () { return request.result; });
  }

  function contents(entry) {
    return entry && entry.contents ? new Uint8Array(entry.contents) : null;
  }

  // The game's copy of a kept file, in memory, made the stored one.
  function putCopy(name, bytes) {
    if (bytes) FS.writeFile('/' + name, bytes);
    else if (FS.analyzePath('/' + name).exists) FS.unlink('/' + name);
  }

  function sameBytes(a, b) {
    if (!a || !b) return a === b;
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // Why storing failed, in a player's words; the browser's own is for the console.
  function storeFailure(e) {
    var name = e && e.name, why = String((e && e.message) || e || 'unknown');
    console.warn('The record\'s store failed: ' + (name ? name + ': ' : '') + why);
    if (name === 'QuotaExceededError')
      return 'The record could not be stored: this browser\'s storage for this page is full. ' +
             'It lasts until the page is closed; clearing some of the browser\'s site data ' +
             'makes room for it.';
    return 'The record could not be stored in this browser, which did not keep it. ' +
           'It lasts until the page is closed.';
  }

  // Another tab stored the record: the game's copies become the new ones
  // (the record and the ghost), so the Scores screen shows it without a
  // reload. A save begun meanwhile has read the store itself, and its own
  // copies stay.
  function hearNews() {
    if (!storage.ok || storage.saving) return;
    var saves = storage.saves;
    Promise.all(KEPT.map(readStored)).then(function (stored) {
      if (storage.saves !== saves || storage.saving) return;
      stored.forEach(function (bytes, i) { putCopy(KEPT[i], bytes); });
      Module.rlweb.newsTaken++;
      Module.rlweb.newsTakenAt = Date.now();
    }, function (e) { console.warn('The record another tab stored could not be read: ' + e); });
  }

  function tellOtherTabs() {
    try { if (storage.news) storage.news.postMessage('stored'); } catch (e) { /* closed */ }
  }

  // The tests stop a save at each of its steps to interleave two tabs; at
  // "read" they are given the store of the open transaction, to hold it open.
  function recordStep(name, store) {
    return Module.webtestRecordStep ? Module.webtestRecordStep(name, store) : null;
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
    return transact('readonly', function (s) { return s.get(keyOf(name)); }).then(contents);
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
        storage.reason = String((err && err.message) || err);
        console.warn('IndexedDB is not there for this page: ' + storage.reason);
        notice('This browser keeps no record for this page: its storage is turned off or not ' +
               'there (as in a private window). A finished run lasts until the page is closed.');
      } else {
        storage.ok = true;
        if (typeof BroadcastChannel === 'function') {
          storage.news = new BroadcastChannel(NEWS);
          storage.news.onmessage = hearNews;
        }
      }
      removeRunDependency('rlweb-storage');
    }
    try {
      if (!window.indexedDB) throw new Error('no IndexedDB');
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
    newsTaken: 0,
    newsTakenAt: 0,
    lateWrites: 0,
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

    // A save is one readwrite transaction: it reads the stored record into
    // the game's save.dat, the game folds its run into that, and the same
    // transaction stores the result. The browser runs readwrite transactions
    // on one store one at a time, across every tab of the site, so another
    // tab's save comes wholly before or wholly after: neither loses the
    // other's record, with or without the Web Locks API. The transaction
    // stays open while the game folds because the game resumes in its
    // requests' own promise callbacks (ASYNCIFY rewinds in a microtask),
    // before the browser would close it. An update within the save (held:
    // the ghost, written before the record) reads and stores its file in the
    // same transaction.
    recordBegin: async function (name, held) {
      name = name || 'save.dat';
      if (!storage.ok) return;
      var saving = storage.saving;
      if (held && saving) {
        var bytes = null;
        try {
          bytes = await new Promise(function (resolve, reject) {
            var request = saving.store.get(keyOf(name));
            request.onsuccess = function () { resolve(contents(request.result)); };
            request.onerror = function () { reject(request.error); };
          });
        } catch (e) {
          // The transaction closed early: the update goes on with the page's own copy.
          console.warn('The stored ' + name + ' could not be read within the save: ' + e);
          return;
        }
        saving.read[name] = bytes;
        putCopy(name, bytes);
        return;
      }
      if (held) return;  // the save it is within could not read the store either
      await recordStep('begin');
      storage.saves++;
      saving = { name: name, t: null, store: null, done: null, read: {} };
      try {
        saving.read[name] = await new Promise(function (resolve, reject) {
          var t = storage.db.transaction(STORE, 'readwrite');
          var store = t.objectStore(STORE);
          var request = store.get(keyOf(name));
          saving.t = t;
          saving.store = store;
          saving.done = ending(t);
          saving.done.catch(reject);
          request.onsuccess = function () { resolve(contents(request.result)); };
        });
      } catch (e) {
        // Unread, the save goes on with the game's own copy and stores in
        // a transaction of its own.
        console.warn('The stored record could not be read before the save: ' + e);
        storage.saving = null;
        return;
      }
      storage.saving = saving;
      putCopy(name, saving.read[name]);
      await recordStep('read', saving.store);
    },
    // Stores a kept file (null: removes it) in the save's transaction: a
    // reload or a closed tab at any moment leaves the old record or the new
    // one. The save's own file waits for the transaction's end; a file
    // within it only for its request, so the save can still store after it.
    // '' when stored, else the reason in a player's words.
    recordKeep: async function (bytes, name) {
      name = name || 'save.dat';
      if (!storage.ok) {
        notice('The record was not stored: this browser keeps nothing for this page.');
        return 'this browser keeps no record for this page';
      }
      var saving = storage.saving;
      storage.busy = true;
      function ask(s) {
        var key = keyOf(name);
        return bytes ? s.put({ timestamp: new Date(), mode: 33206, contents: bytes }, key) : s.delete(key);
      }
      try {
        var request = null;
        if (saving) {
          try {
            request = ask(saving.store);
            recordStep('written');  // told only: nothing may wait inside the transaction
          } catch (e) {
            if (e.name !== 'TransactionInactiveError') throw e;
          }
        }
        if (request && name !== saving.name) {
          await new Promise(function (resolve, reject) {
            request.onsuccess = function () { resolve(); };
            request.onerror = function () { reject(request.error); };
          });
        } else if (request) {
          await saving.done;
        } else if (saving) {
          // The transaction closed before the game's fold came back (this
          // browser let it end): store only over the very file folded in.
          this.lateWrites++;
          var t = storage.db.transaction(STORE, 'readwrite'), store = t.objectStore(STORE);
          var changed = false, done = ending(t);
          store.get(keyOf(name)).onsuccess = function (event) {
            if (sameBytes(contents(event.target.result), saving.read[name] || null)) ask(store);
            else changed = true;
          };
          await done;
          if (changed) {
            notice('The record was not stored: another tab of the game stored one at the same ' +
                   'moment. Finish a run again to store this one.');
            return 'another tab of the game stored a record at the same moment';
          }
        } else {
          await transact('readwrite', ask);
        }
        if (!saving || name === saving.name) {
          this.storedSyncs++;
          tellOtherTabs();
          await recordStep('stored');
        }
        return '';
      } catch (e) {
        var words = storeFailure(e);
        notice(words);
        return words;
      } finally {
        storage.busy = false;
      }
    },
    recordEnd: function () {
      storage.saving = null;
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
