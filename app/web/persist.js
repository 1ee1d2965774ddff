// The persistent data folder in IndexedDB. Before main runs, /save is mounted and filled from
// the browser's store; afterwards every file closed after writing, renamed or removed under
// /save starts a sync back to the store, so progress, preferences and queued analytics survive
// a reload. The sync starts once the game's code of this moment has returned, so that a file
// written beside its target and renamed over it is stored whole, never half-way. Syncs never
// overlap: a write during a sync makes one more sync after it.
(function () {
  var root = '/save';
  var state = { scheduled: false, syncing: false, again: false, syncs: 0, errors: 0,
                lastError: '' };
  var retries = 0;
  Module.ghostPersist = state;

  function under(path) {
    return typeof path === 'string' && (path === root || path.indexOf(root + '/') === 0);
  }

  function schedule() {
    if (state.scheduled) return;
    state.scheduled = true;
    setTimeout(function () {
      state.scheduled = false;
      sync();
    }, 0);
  }

  function sync() {
    if (state.syncing) {
      state.again = true;
      return;
    }
    state.syncing = true;
    FS.syncfs(false, function (err) {
      state.syncing = false;
      state.syncs++;
      if (err) {
        // A file removed while the store was written: the next sync takes the folder as it is.
        state.lastError = String(err);
        if (retries++ < 3) {
          state.again = true;
        } else {
          state.errors++;
          console.warn('ghostgame: saving to IndexedDB failed: ' + err);
        }
      } else {
        retries = 0;
      }
      if (state.again) {
        state.again = false;
        sync();
      }
    });
  }
  // True once every write so far is in the store (tests wait for this before a reload).
  state.idle = function () { return !state.scheduled && !state.syncing && !state.again; };

  function watch() {
    var close = FS.close, rename = FS.rename, unlink = FS.unlink;
    FS.close = function (stream) {
      var wrote = stream && under(stream.path) && (stream.flags & 3) !== 0;
      var result = close.apply(this, arguments);
      if (wrote) schedule();
      return result;
    };
    FS.rename = function (from, to) {
      var result = rename.apply(this, arguments);
      if (under(from) || under(to)) schedule();
      return result;
    };
    FS.unlink = function (path) {
      var result = unlink.apply(this, arguments);
      if (under(path)) schedule();
      return result;
    };
  }

  Module.preRun = Module.preRun || [];
  if (typeof Module.preRun === 'function') Module.preRun = [Module.preRun];
  Module.preRun.push(function () {
    FS.mkdir(root);
    FS.mount(IDBFS, {}, root);
    addRunDependency('ghost-save-folder');
    FS.syncfs(true, function (err) {
      if (err) {
        // Private windows may refuse IndexedDB: play on, keeping progress for this visit.
        state.errors++;
        state.lastError = String(err);
        console.warn('ghostgame: cannot read saved progress from IndexedDB: ' + err);
      }
      watch();
      removeRunDependency('ghost-save-folder');
    });
  });
  // A last sync when the page goes away or to the background.
  if (typeof document !== 'undefined') {
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'hidden' && state.syncs > 0) sync();
    });
  }
})();
