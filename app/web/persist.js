// The persistent data folder in IndexedDB. Before main runs, /save is mounted and filled from
// the browser's store; afterwards every file closed after writing, renamed or removed under
// /save starts a sync back to the store, so progress, preferences and queued analytics survive
// a reload. The sync starts once the game's code of this moment has returned, so that a file
// written beside its target and renamed over it is stored whole, never half-way. Syncs never
// overlap: a write during a sync makes one more sync after it.
//
// One tab writes the store. Each tab keeps its own copy of the folder and a sync writes that
// whole copy back, so two tabs writing would undo each other's progress and number queued
// events twice. The first tab claims the store (a claim in localStorage that it renews every
// second); a tab that finds a live claim of another tab plays from the stored progress but
// never writes it back, and says so in one line at the foot of the page (state.readOnly).
// Finding out takes a few hundred milliseconds: the game starts meanwhile from the stored
// progress, and its writes wait for the answer (state.decided).
(function () {
  var root = '/save';
  var state = { scheduled: false, syncing: false, again: false, syncs: 0, errors: 0,
                lastError: '', readOnly: false, decided: false };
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
    if (state.readOnly || lostClaim()) return;
    if (!state.decided || state.syncing) {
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
  state.idle = function () {
    return state.readOnly || (!state.scheduled && !state.syncing && !state.again);
  };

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

  var claimKey = 'ghostgame-save-writer';
  var claimLife = 3000;  // ms without renewal after which a claim is stale (its tab is gone)
  var me = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);

  function storage() {
    try {
      return window.localStorage;
    } catch (e) {
      return null;  // no localStorage (private mode): nothing to agree with, write as before
    }
  }
  function readClaim(store) {
    try {
      var c = JSON.parse(store.getItem(claimKey));
      return c && typeof c.id === 'string' && typeof c.at === 'number' ? c : null;
    } catch (e) {
      return null;
    }
  }
  function heldByOther(store) {
    var c = readClaim(store);
    return c !== null && c.id !== me && Date.now() - c.at < claimLife;
  }
  function writeClaim(store) {
    try {
      store.setItem(claimKey, JSON.stringify({ id: me, at: Date.now() }));
    } catch (e) {}
  }
  function showReadOnlyNotice() {
    if (document.getElementById('ghost-readonly-notice')) return;
    var line = document.createElement('div');
    line.id = 'ghost-readonly-notice';
    line.textContent = 'Open in another tab: progress here is not saved';
    line.style.cssText = 'position:fixed;left:0;right:0;bottom:0;padding:8px;z-index:10;' +
        'font:14px sans-serif;text-align:center;color:#fff;background:rgba(140,13,13,0.85);' +
        'pointer-events:none';
    document.body.appendChild(line);
  }
  // A tab left in the background long enough for its renewals to stop may find that a newer
  // tab took the store over: from then on it writes no more.
  var claimStore_ = null;
  function lostClaim() {
    if (!claimStore_) return false;
    var c = readClaim(claimStore_);
    if (!c || c.id === me) return false;
    state.readOnly = true;
    console.warn('ghostgame: another tab took over the saved progress; progress here is not saved');
    showReadOnlyNotice();
    return true;
  }

  // Decides which kind of tab this is, then calls `done`. A claim of another tab that is not
  // renewed for a while belongs to a tab that is gone (or to this tab before a reload that
  // could not take it back): it is waited out. Two tabs that start at once both write a claim;
  // the one whose claim is still there a moment later writes the store.
  function claimStore(done) {
    var store = typeof window !== 'undefined' ? storage() : null;
    if (!store) return done();
    var giveUpAt = Date.now() + claimLife + 500;
    function readOnly() {
      state.readOnly = true;
      done();
    }
    function attempt() {
      if (heldByOther(store)) {
        return Date.now() < giveUpAt ? setTimeout(attempt, 250) : readOnly();
      }
      writeClaim(store);
      setTimeout(function () {
        if (heldByOther(store)) return Date.now() < giveUpAt ? attempt() : readOnly();
        claimStore_ = store;
        writeClaim(store);
        var renew = setInterval(function () {
          if (lostClaim()) clearInterval(renew);
          else writeClaim(store);
        }, 1000);
        window.addEventListener('pagehide', function () {
          var held = readClaim(store);
          if (held && held.id === me) store.removeItem(claimKey);
        });
        done();
      }, 200);
    }
    attempt();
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
    claimStore(function () {
      state.decided = true;
      if (state.readOnly) {
        console.warn('ghostgame: the game is open in another tab; progress here is not saved');
        showReadOnlyNotice();
      } else if (state.again) {
        state.again = false;
        sync();
      }
    });
  });
  // A last sync when the page goes away or to the background.
  if (typeof document !== 'undefined') {
    document.addEventListener('visibilitychange', function () {
      if (document.visibilityState === 'hidden' && state.syncs > 0) sync();
    });
  }
})();
