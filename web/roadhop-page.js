// The page around the browser build: loading bar, the game's command line from the address
// (or roadhop-web.json beside the page), saved progress on IndexedDB, the safe area, sound
// unlocked by the first touch.
'use strict';
(function () {
  const fill = document.getElementById('fill');
  const statusLine = document.getElementById('status');
  const loading = document.getElementById('loading');
  const canvas = document.getElementById('canvas');

  function setProgress(fraction, text) {
    fill.style.width = Math.round(Math.max(0, Math.min(1, fraction)) * 100) + '%';
    if (text) statusLine.textContent = text;
  }
  function fail(text) {
    loading.classList.add('failed');
    loading.style.display = 'flex';
    setProgress(1, text);
  }

  // The safe area in layout pixels: top, right, bottom, left.
  const safe = document.getElementById('safe');
  window.roadhopSafeInsets = function () {
    const s = getComputedStyle(safe);
    return [s.paddingTop, s.paddingRight, s.paddingBottom, s.paddingLeft].map(parseFloat);
  };

  // Browsers start sound only after a gesture: every audio context made is resumed at the first.
  const contexts = [];
  const Native = window.AudioContext || window.webkitAudioContext;
  if (Native) {
    const Tracked = function (options) {
      const ctx = new Native(options);
      contexts.push(ctx);
      return ctx;
    };
    Tracked.prototype = Native.prototype;
    window.AudioContext = window.webkitAudioContext = Tracked;
  }
  function unlockAudio() {
    for (const ctx of contexts) if (ctx.state !== 'running') ctx.resume();
  }
  for (const type of ['pointerdown', 'touchend', 'keydown', 'mousedown'])
    window.addEventListener(type, unlockAudio, {capture: true, passive: true});

  // The page never scrolls or zooms under a finger.
  document.addEventListener('touchmove', (e) => e.preventDefault(), {passive: false});

  // QUIT: the game's loop has stopped; its last frame would look like a game that hangs.
  window.roadhopClosed = function () {
    window.roadhopClosedAt = performance.now();
    canvas.style.display = 'none';
    loading.classList.add('closed');
    loading.style.display = 'flex';
    document.getElementById('title').textContent = 'ROADHOP';
    statusLine.textContent = 'The game has closed. Reload the page to play again.';
  };

  window.roadhopFirstFrame = function () {
    window.roadhopFirstFrameAt = performance.now();
    loading.style.display = 'none';
    canvas.focus();
  };

  // The preferences folder lives on IndexedDB; it is filled before the game starts.
  window.roadhopStorage = {busy: false, again: false, error: '', mounted: false};
  // "InvalidStateError: ..." names what the browser refused, not only its words.
  function why(e) {
    if (!e) return 'unknown failure';
    const text = String(e.message || e);
    return e.name && text.indexOf(e.name) < 0 ? e.name + ': ' + text : text;
  }
  function mountStorage(Module) {
    const FS = Module.FS;
    FS.mkdir('/data');
    try {
      if (!window.indexedDB) throw new Error('this browser keeps no IndexedDB (private window?)');
      FS.mount(FS.filesystems.IDBFS, {}, '/data');
    } catch (e) {
      window.roadhopStorage.error = why(e);
      return;
    }
    Module.addRunDependency('roadhop-storage');
    FS.syncfs(true, (err) => {
      if (err) window.roadhopStorage.error = why(err);
      else window.roadhopStorage.mounted = true;
      Module.removeRunDependency('roadhop-storage');
    });
  }

  async function settings() {
    const out = {};
    try {
      const reply = await fetch('roadhop-web.json', {cache: 'no-store'});
      if (reply.ok) Object.assign(out, await reply.json());
    } catch (e) { /* no file beside the page: the defaults */ }
    const query = new URLSearchParams(location.search);
    for (const key of ['server', 'config']) if (query.has(key)) out[key] = query.get(key);
    return out;
  }

  settings().then((s) => {
    const args = ['--assets', '/assets', '--data-dir', '/data/roadhop'];
    if (s.server) args.push('--server', String(s.server));
    if (s.config) args.push('--config-url', String(s.config));
    window.Module = {
      canvas: canvas,
      arguments: args,
      preRun: [function () { mountStorage(window.Module); }],
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      // "Downloading data... (12/34)" while the assets arrive.
      setStatus: (text) => {
        const m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
        if (m) setProgress(Number(m[1]) / Number(m[2]), 'Loading…');
        else if (text) setProgress(1, 'Starting…');
      },
      onAbort: (what) => fail('The game stopped: ' + what),
    };
    window.addEventListener('error', (e) => { if (!window.roadhopFirstFrameAt) fail(String(e.message)); });
    const script = document.createElement('script');
    script.src = 'roadhop.js';
    script.onerror = () => fail('roadhop.js could not be loaded');
    document.body.appendChild(script);
  });
})();
