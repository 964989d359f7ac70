// The page around the game: the canvas scaled to the window by whole
// multiples of the game's 240 x 136 screen, fullscreen (a button and the F
// key), on-screen controls for touch screens, and the service worker that
// keeps the game playable offline. The game's own keys, pictures and pacing
// stay in the web seam (rl_web_glue.js); the controls feed its key table.
//
// The script tag may carry data-service-worker="sw.js" (the site's page
// does; the test page does not).
(function () {
  'use strict';
  var LOGICAL_W = 240, LOGICAL_H = 136;
  var script = document.currentScript;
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

  // Sizes are worked out in device pixels, so that each pixel of the game is
  // a whole number of the screen's own pixels on a high-density display too.
  function layout() {
    if (!stage) return;
    var dpr = window.devicePixelRatio || 1;
    var winW = document.documentElement.clientWidth, winH = document.documentElement.clientHeight;
    var devW = Math.round(winW * dpr), devH = Math.round(winH * dpr);
    var k = scaleFor(devW, devH);
    var w = Math.floor(LOGICAL_W * k), h = Math.floor(LOGICAL_H * k);
    var left = Math.floor((devW - w) / 2), top = Math.floor((devH - h) / 2);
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
    // Where the margins are too narrow for the controls, they lie over the
    // game's picture and are drawn fainter.
    var pad = touchBox && touchBox.querySelector('.pad.right');
    if (pad) body.classList.toggle('controls-over', pad.getBoundingClientRect().right > left / dpr);
    page.scale = k;
  }
  window.addEventListener('resize', layout);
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

  // Presses and releases what changed: each control goes down when its
  // first finger arrives and up when its last one leaves, as a key does.
  function followTouches(e) {
    var now = {};
    for (var i = 0; i < e.touches.length; i++) {
      var c = controlAt(e.touches[i].clientX, e.touches[i].clientY);
      if (c) now[c.code] = true;
    }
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
    // A finger on a control is the game's: no scrolling, zooming or mouse
    // events made from it.
    var onControl = false;
    for (var i = 0; i < e.changedTouches.length; i++)
      if (controlAt(e.changedTouches[i].clientX, e.changedTouches[i].clientY)) onControl = true;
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

  // ---- Offline -------------------------------------------------------------

  var worker = script && script.dataset.serviceWorker;
  if (worker && 'serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register(worker).catch(function (e) {
      console.warn('The game is not kept for offline play: ' + e.message);
    });
  }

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
