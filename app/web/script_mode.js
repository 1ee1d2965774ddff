// A scripted run, for comparing this build with the window build: the page opened with
// ?script=FILE (a file of the same site, in the input script format of `--input`) plays it
// without a window at a fixed frame time, as `ghostgame --headless --input FILE --trace` does,
// from a fresh save folder in memory. Parameters: fps (default 60), seconds (default 10), seed
// (default 1) and screen (WxH, default 1080x1920). When the run ends, Module.ghostScriptDone
// holds its exit status and Module.ghostTrace its trace records.
(function () {
  if (typeof location === 'undefined' || typeof URLSearchParams === 'undefined') return;
  var query = new URLSearchParams(location.search);
  var script = query.get('script');
  if (!script) return;
  var options = {
    fps: Number(query.get('fps') || 60),
    seconds: Number(query.get('seconds') || 10),
    seed: Number(query.get('seed') || 1),
    screen: query.get('screen') || '1080x1920'
  };
  Module.ghostScriptOptions = options;
  function failed(why) {
    Module.ghostScriptDone = { status: 2, error: why };
    if (Module.ghostError) Module.ghostError(why);
  }
  Module.preRun = Module.preRun || [];
  if (typeof Module.preRun === 'function') Module.preRun = [Module.preRun];
  Module.preRun.push(function () {
    var url = new URL(script, location.href);
    if (url.origin !== location.origin) {
      failed('the input script must come from this site: ' + script);
      return;
    }
    addRunDependency('input script');
    fetch(url, { cache: 'no-store' }).then(function (r) {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.text();
    }).then(function (text) {
      FS.mkdirTree('/run');
      FS.writeFile('/run/input.txt', text);
      removeRunDependency('input script');
    }, function (e) {
      failed('cannot read the input script ' + script + ': ' + e.message);
    });
  });
  // Called by the game when the run has ended.
  Module.ghostScriptFinished = function (status, tracePath) {
    var lines = [];
    try {
      lines = FS.readFile(tracePath, { encoding: 'utf8' }).split('\n');
    } catch (e) {
      console.error('no trace: ' + e);
    }
    Module.ghostTrace = lines.filter(function (l) { return l.length > 0; })
                             .map(function (l) { return JSON.parse(l); });
    Module.ghostScriptDone = { status: status };
    console.log('scripted run ended with status ' + status + ', ' + Module.ghostTrace.length +
                ' trace records');
  };
})();
