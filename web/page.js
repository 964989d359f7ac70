// The page around the game: the canvas scaled to the window by whole
// multiples of the game's 240 x 136 screen, fullscreen (a button and the F
// key), and on-screen controls for touch screens, placed beside or below the
// game, never over it. The game's own keys, pictures and pacing stay in the
// web seam (rl_web_glue.js); the controls feed its key table. (loader.js
// starts the game and its service worker.)
(function () {
  'use strict';
  var LOGICAL_W = 240, LOGICAL_H = 136;
  var canvas = document.getElementById('canvas');
  var stage = document.getElementById('screen');
  var body = document.body;
  var Module = window.Module = window.Module || {};

  // ---- Scaling -------------------------------------------------------------

  // The largest whole multiple of the logical screen that fits w x h device
  // pixels; below one, the fraction that fits (the canvas asks for no
  // smoothing there too, though browsers may filter so strong a shrink).
  function scaleFor(w, h) {
    var fit = Math.min(w / LOGICAL_W, h / LOGICAL_H);
    return fit >= 1 ? Math.floor(fit) : fit;
  }

  // On a touch screen the controls stand in the margins the game leaves: in
  // the margins beside it (a phone on its side), or in a band below it (a
  // phone upright, a tablet). Sizes in CSS pixels, from the window's shorter
  // side; no thumb's control is smaller than 44.
  var EDGE = 10, GAP = 6, TOP_BAR = 46;  // TOP_BAR: the fullscreen button and its margin
  function thumbSizes(winW, winH) {
    var u = Math.max(44, Math.min(76, 0.13 * Math.min(winW, winH)));
    var upDown = Math.max(44, 0.7 * u);  // Up and Down, for the menus
    return { u: u, upDown: upDown, leftW: 2 * u + GAP, leftH: 2 * upDown + 1.1 * u + 2 * GAP,
             jump: 1.6 * u, smallW: 1.1 * u, smallH: 0.6 * u };
  }

  // Where the canvas goes: the largest scale that leaves the controls their
  // room, and the room left for the canvas (x, y, w, h in CSS pixels).
  function arrange(winW, winH, dpr) {
    if (!touchShown) return { side: false, x: 0, y: 0, w: winW, h: winH };
    var s = thumbSizes(winW, winH);
    var sideMargin = 2 * EDGE + Math.max(s.leftW, s.jump);
    var side = { side: true, x: sideMargin, y: 0, w: winW - 2 * sideMargin, h: winH };
    var band = Math.max(s.leftH, s.jump) + 2 * EDGE;
    var below = { side: false, x: 0, y: TOP_BAR, w: winW, h: winH - TOP_BAR - band };
    // Below, Esc and Enter go between the arrows and Jump, at the band's
    // top and bottom.
    var middle = winW - 2 * EDGE - 2 * GAP - s.leftW - s.jump;
    var fits = function (a) { return a.w > 0 && a.h > 0; };
    var scaleIn = function (a) { return fits(a) ? scaleFor(a.w * dpr, a.h * dpr) : 0; };
    if (middle < 1.5 * s.smallW || !fits(below)) return side;
    return scaleIn(below) > scaleIn(side) ? below : side;
  }

  function place(element, x, y, w, h, font) {
    var st = element.style;
    st.left = x + 'px';
    st.top = y + 'px';
    st.width = w + 'px';
    st.height = h + 'px';
    st.fontSize = Math.round(h * (font || 0.42)) + 'px';
  }

  function placeControls(winW, winH, side) {
    var s = thumbSizes(winW, winH), u = s.u, c = {};
    CONTROLS.forEach(function (control) { c[control.code] = control.element; });
    var bottom = winH - EDGE;
    var armY = bottom - s.upDown - GAP - 1.1 * u;
    place(c.ArrowDown, EDGE, bottom - s.upDown, s.leftW, s.upDown, 0.36);
    place(c.ArrowLeft, EDGE, armY, u, 1.1 * u);
    place(c.ArrowRight, EDGE + u + GAP, armY, u, 1.1 * u);
    place(c.ArrowUp, EDGE, armY - GAP - s.upDown, s.leftW, s.upDown, 0.36);
    var jumpX = winW - EDGE - s.jump;
    if (side) {
      place(c.Space, jumpX, bottom - s.jump - 0.3 * u, s.jump, s.jump, 0.24);
      // Esc at the top of the left margin, Enter at the top of the right one.
      place(c.Escape, EDGE, EDGE, s.smallW, s.smallH);
      place(c.Enter, winW - EDGE - s.smallW, TOP_BAR, s.smallW, s.smallH);
    } else {
      var bandMid = bottom - s.leftH / 2;
      place(c.Space, jumpX, bandMid - s.jump / 2, s.jump, s.jump, 0.24);
      var from = EDGE + s.leftW + GAP, to = jumpX - GAP;
      var pad = Math.max(0, Math.min(0.6 * u, (to - from - 2 * s.smallW) / 2));
      place(c.Escape, from + pad, bottom - s.leftH, s.smallW, s.smallH);
      place(c.Enter, to - pad - s.smallW, bottom - s.smallH, s.smallW, s.smallH);
    }
  }

  // Sizes are worked out in device pixels, so that each pixel of the game is
  // a whole number of the screen's own pixels on a high-density display too.
  function layout() {
    var dpr = window.devicePixelRatio || 1;
    var winW = document.documentElement.clientWidth, winH = document.documentElement.clientHeight;
    var devW = Math.round(winW * dpr), devH = Math.round(winH * dpr);
    var room = arrange(winW, winH, dpr);
    if (touchShown) placeControls(winW, winH, room.side);
    if (!stage) return;  // a page that places the canvas itself
    var roomY = Math.round(room.y * dpr);
    var roomW = Math.floor(room.w * dpr), roomH = Math.floor(room.h * dpr);
    var k = scaleFor(roomW, roomH);
    var w = Math.floor(LOGICAL_W * k), h = Math.floor(LOGICAL_H * k);
    // Centred in the window, or in the room above the controls' band.
    var left = Math.floor((devW - w) / 2);
    var top = room.side || !touchShown ? Math.floor((devH - h) / 2) : roomY + Math.floor((roomH - h) / 2);
    stage.style.width = w / dpr + 'px';
    stage.style.height = h / dpr + 'px';
    stage.style.left = left / dpr + 'px';
    stage.style.top = top / dpr + 'px';
    // The margins around the canvas, for what the page puts there.
    var style = document.documentElement.style;
    style.setProperty('--margin-x', left / dpr + 'px');
    style.setProperty('--margin-y', top / dpr + 'px');
    body.classList.toggle('portrait', winH > winW);
    // The line of keys goes below the canvas only where it has room.
    var keys = document.querySelector('#bar .keys');
    body.classList.toggle('roomy', !!keys && keys.offsetHeight <= (devH - top - h) / dpr);
    page.scale = k;
  }
  window.addEventListener('resize', layout);
  // The page's style may arrive after this script, and scroll bars come and
  // go with it, changing the room without a resize of the window.
  if (window.ResizeObserver)
    new ResizeObserver(function () { layout(); }).observe(document.documentElement);
  window.addEventListener('orientationchange', layout);
  if (window.matchMedia) {
    // A move to a screen of another density changes no window size.
    var watchDensity = function () {
      var q = matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      if (q.addEventListener) q.addEventListener('change', function () { layout(); watchDensity(); }, { once: true });
    };
    watchDensity();
  }

  // ---- Fullscreen ----------------------------------------------------------

  var root = document.documentElement;
  function fullscreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  }
  function fullscreenAvailable() {
    return !!(document.fullscreenEnabled || document.webkitFullscreenEnabled);
  }
  function toggleFullscreen() {
    if (fullscreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else if (root.requestFullscreen) {
      root.requestFullscreen({ navigationUI: 'hide' }).catch(function (e) {
        console.warn('Fullscreen was refused: ' + e.message);
      });
    } else if (root.webkitRequestFullscreen) {
      root.webkitRequestFullscreen();
    }
  }
  var fullscreenButton = document.getElementById('fullscreen');
  if (fullscreenButton) {
    if (!fullscreenAvailable()) fullscreenButton.hidden = true;
    fullscreenButton.addEventListener('click', function () {
      toggleFullscreen();
      // The keyboard stays with the game.
      if (canvas) canvas.focus({ preventScroll: true });
    });
  }
  function fullscreenChanged() {
    var on = !!fullscreenElement();
    body.classList.toggle('fullscreen', on);
    if (fullscreenButton) {
      fullscreenButton.setAttribute('aria-pressed', on ? 'true' : 'false');
      fullscreenButton.title = on ? 'Leave fullscreen (F or Escape)' : 'Fullscreen (F)';
    }
    // The Escape that ends fullscreen is the browser's. Where a browser also
    // hands it to the page, the game must not take it as its own Escape too.
    if (!on && Module.rlweb && Module.rlweb.dropKey) Module.rlweb.dropKey('Escape');
    layout();
  }
  document.addEventListener('fullscreenchange', fullscreenChanged);
  document.addEventListener('webkitfullscreenchange', fullscreenChanged);

  // Keys the page keeps for itself: the game never sees them.
  Module.pageOwnsKey = function (code) { return code === 'KeyF'; };
  window.addEventListener('keydown', function (e) {
    if (e.code === 'KeyF' && !e.repeat && !e.ctrlKey && !e.altKey && !e.metaKey && fullscreenAvailable()) {
      e.preventDefault();
      toggleFullscreen();
    }
    showTouchControls(false);
  }, true);

  // ---- Touch controls ------------------------------------------------------

  // Each control holds one key of the keyboard, by its KeyboardEvent.code.
  var CONTROLS = [
    { code: 'ArrowUp', label: '\u25b2', name: 'Up', cls: 'pad up' },
    { code: 'ArrowLeft', label: '\u25c0', name: 'Left', cls: 'pad left' },
    { code: 'ArrowRight', label: '\u25b6', name: 'Right', cls: 'pad right' },
    { code: 'ArrowDown', label: '\u25bc', name: 'Down', cls: 'pad down' },
    { code: 'Space', label: 'Jump', name: 'Jump', cls: 'jump' },
    { code: 'Enter', label: 'Enter', name: 'Enter', cls: 'small enter' },
    { code: 'Escape', label: 'Esc', name: 'Escape', cls: 'small escape' },
  ];
  var touchBox = document.createElement('div');
  touchBox.id = 'touch-controls';
  touchBox.setAttribute('aria-hidden', 'true');
  CONTROLS.forEach(function (c) {
    var b = document.createElement('div');
    b.className = 'control ' + c.cls;
    b.textContent = c.label;
    b.dataset.code = c.code;
    b.title = c.name;
    c.element = b;
    touchBox.appendChild(b);
  });
  body.appendChild(touchBox);
  var turnHint = document.createElement('div');
  turnHint.id = 'turn-hint';
  turnHint.textContent = 'Turn the screen sideways for a bigger picture.';
  body.appendChild(turnHint);

  var held = {};  // code -> true while some finger is on its control

  // The control under a point; a finger that slides from one to another
  // lets go of the first and takes the second.
  function controlAt(x, y) {
    for (var i = 0; i < CONTROLS.length; i++) {
      var r = CONTROLS[i].element.getBoundingClientRect();
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return CONTROLS[i];
    }
    return null;
  }

  function sendKey(code, down) {
    if (Module.rlweb && Module.rlweb.pageKey) Module.rlweb.pageKey(code, down);
  }

  // A tap on the game's picture is the key of the screen's safe choice,
  // as the game names it (Enter on the menu, Escape on the statistics
  // screen...): held while that finger stays down, whatever the screen does.
  var tapping = {};  // touch identifier -> the code it holds
  function tapCode() {
    var rl = Module.rlweb, k = Module._glimmerpath_tap_key ? Module._glimmerpath_tap_key() : 0;
    if (!k || !rl || !rl.keyNumber) return null;
    if (k === rl.keyNumber('Enter')) return 'Enter';
    if (k === rl.keyNumber('Escape')) return 'Escape';
    return null;
  }
  function onGame(x, y) {
    var r = canvas.getBoundingClientRect();
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  }

  // Presses and releases what changed: each control goes down when its
  // first finger arrives and up when its last one leaves, as a key does.
  function followTouches(e) {
    var now = {}, still = {};
    for (var i = 0; i < e.touches.length; i++) {
      var t = e.touches[i], c = controlAt(t.clientX, t.clientY);
      if (c) now[c.code] = true;
      else if (e.type === 'touchstart' && tapping[t.identifier] === undefined &&
               onGame(t.clientX, t.clientY))
        tapping[t.identifier] = tapCode();
      if (tapping[t.identifier] !== undefined) {
        still[t.identifier] = tapping[t.identifier];
        if (tapping[t.identifier]) now[tapping[t.identifier]] = true;
      }
    }
    tapping = still;
    CONTROLS.forEach(function (c) {
      if (now[c.code] && !held[c.code]) sendKey(c.code, true);
      else if (!now[c.code] && held[c.code]) sendKey(c.code, false);
      c.element.classList.toggle('held', !!now[c.code]);
    });
    held = now;
  }

  function releaseAll() {
    followTouches({ touches: [] });
  }

  var touchShown = false;
  function showTouchControls(on) {
    if (on === touchShown) return;
    touchShown = on;
    if (!on) releaseAll();
    body.classList.toggle('touch', on);
    page.touchShown = on;
    layout();
  }

  function onTouch(e) {
    showTouchControls(true);
    followTouches(e);
    // A finger on a control or the game is the game's: no scrolling, zooming or mouse
    // events made from it.
    var onControl = false;
    for (var i = 0; i < e.changedTouches.length; i++) {
      var t = e.changedTouches[i];
      if (controlAt(t.clientX, t.clientY) || onGame(t.clientX, t.clientY)) onControl = true;
    }
    if (onControl && e.cancelable) e.preventDefault();
    if (e.type === 'touchend' && Module.rlweb && Module.rlweb.wakeAudio) Module.rlweb.wakeAudio();
  }
  ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function (type) {
    document.addEventListener(type, onTouch, { passive: false });
  });
  // A gamepad in use hides the controls, as a key does.
  Module.onPadUsed = function () { showTouchControls(false); };
  window.addEventListener('blur', releaseAll);

  var touchScreen = (navigator.maxTouchPoints || 0) > 0 || 'ontouchstart' in window;

  // What the page shows, for the tests: the scale, whether the controls are
  // shown, and the keys they hold.
  var page = window.glimmerPage = {
    scale: 1,
    touchShown: false,
    held: function () { return Object.keys(held).sort(); },
  };
  layout();
  showTouchControls(touchScreen);
})();
