// The browser's audio for the game: a script processor node pulls stereo frames from the
// engine's mixer (Module._ghost_audio_render) on the page's thread. Browsers let a page's audio
// start only after a touch, a click or a key, so the context is resumed on the first one. A
// hidden page suspends it; showing the page again resumes it. Module.ghostAudio tells tests
// what came out: the context's state, frames rendered and the loudest sample so far.
(function () {
  var audio = { context: null, frames: 0, peak: 0, suspendedByGame: false };
  Module.ghostAudio = audio;

  function resume() {
    var c = audio.context;
    if (c && c.state !== 'running' && !audio.suspendedByGame && !document.hidden) c.resume();
  }

  // Returns the output rate, or 0 when the browser has no audio.
  audio.open = function () {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var context;
    try {
      context = new Context({ latencyHint: 'interactive' });
    } catch (e) {
      return 0;
    }
    var node = context.createScriptProcessor(1024, 0, 2);
    node.onaudioprocess = function (e) {
      var left = e.outputBuffer.getChannelData(0);
      var right = e.outputBuffer.getChannelData(1);
      var n = left.length;
      var at = Module._ghost_audio_render(n) >> 2;
      if (!at) {
        left.fill(0);
        right.fill(0);
        return;
      }
      var peak = audio.peak;
      for (var i = 0; i < n; ++i) {
        var l = HEAPF32[at + 2 * i], r = HEAPF32[at + 2 * i + 1];
        left[i] = l;
        right[i] = r;
        if (l > peak || -l > peak) peak = Math.abs(l);
        if (r > peak || -r > peak) peak = Math.abs(r);
      }
      audio.peak = peak;
      audio.frames += n;
    };
    node.connect(context.destination);
    audio.context = context;
    audio.node = node;
    ['touchstart', 'touchend', 'mousedown', 'keydown'].forEach(function (type) {
      document.addEventListener(type, resume, true);
    });
    document.addEventListener('visibilitychange', function () {
      if (document.hidden) context.suspend();
      else resume();
    });
    return context.sampleRate;
  };

  // The game hidden by one of its services: hold the output until it is shown again.
  audio.pause = function (paused) {
    audio.suspendedByGame = paused;
    if (!audio.context) return;
    if (paused) audio.context.suspend();
    else resume();
  };
})();
