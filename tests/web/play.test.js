// The game in a phone's browser: serves a copy of build/web as a real host would (pre-compressed
// files), opens it in headless Chromium on three touch screens with safe-area insets (a small
// phone, a tall one and a tablet), checks the size of the first download, plays level 1 with
// touches (press, drag, release), checks the labels in screenshots and inside the safe area,
// then cuts the network, reloads and plays level 2 from the service worker's cache and the
// progress kept in IndexedDB. On the first screen it also hears the music once a touch has
// started the page's audio, hides and shows the tab, opens a second tab (which must not write
// the store) and serves a new build. Screenshots and the game's status go to
// build/web-artefacts/.
//
// Environment: GHOST_CHROMIUM (the browser), GHOST_WEB_ROOT (default build/web),
// GHOST_WEB_ARTEFACTS (default build/web-artefacts).
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve } = require('./static_server.js');

const repo = path.resolve(__dirname, '..', '..');
const webRoot = process.env.GHOST_WEB_ROOT || path.join(repo, 'build', 'web');
const artefacts = process.env.GHOST_WEB_ARTEFACTS || path.join(repo, 'build', 'web-artefacts');
const browserPath = process.env.GHOST_CHROMIUM ||
    ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find((p) => fs.existsSync(p));

// Insets in CSS pixels, as the phones report them.
const screens = [
  { name: 'small', width: 360, height: 640, deviceScaleFactor: 2,
    insets: { top: 24, right: 0, bottom: 0, left: 0 } },
  { name: 'tall', width: 390, height: 844, deviceScaleFactor: 3,
    insets: { top: 47, right: 0, bottom: 34, left: 0 } },
  { name: 'tablet', width: 768, height: 1024, deviceScaleFactor: 2,
    insets: { top: 24, right: 0, bottom: 20, left: 0 } },
];
const secondsToWin = 150;  // game time runs slower than the clock when frames are slow
// The whole first download, compressed as sent: page, code, level data with models and sound.
const firstDownloadBudget = 1.5e6;
// White labels over the pale sky of the opening shots are the faintest text the game shows.
const minLabelContrast = 25;

// Touches through the browser's own input pipeline, in CSS pixels from the top-left.
class Finger {
  constructor(cdp) { this.cdp = cdp; }
  send(type, points) { return this.cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points }); }
  press(x, y) { return this.send('touchStart', [{ x, y, id: 1 }]); }
  drag(x, y) { return this.send('touchMove', [{ x, y, id: 1 }]); }
  release() { return this.send('touchEnd', []); }
}

const status = (page) => page.evaluate(() => Module.ghostStatus());

function textsMatching(s, pattern) {
  return Object.entries(s.texts || {}).filter(([, t]) => pattern.test(t.text));
}

async function waitFor(page, what, predicate, seconds) {
  const end = Date.now() + seconds * 1000;
  let last;
  while (Date.now() < end) {
    last = await status(page);
    if (predicate(last)) return last;
    await page.waitForTimeout(100);
  }
  fs.writeFileSync(path.join(artefacts, 'last-status.json'), JSON.stringify(last, null, 1));
  throw new Error(`timed out waiting for ${what}; last status in build/web-artefacts`);
}

async function openGame(page, url) {
  if (url) await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.ghostStatus &&
      Module.calledRun && Module.ghostStatus().frames > 30, null, { timeout: 120000 });
  const loading = await page.$eval('#loading', (e) => getComputedStyle(e).display);
  assert.equal(loading, 'none', 'the loading line is gone once the game runs');
}

// Saves a screenshot; regions() gives luminance statistics of screen-pixel rectangles in one
// ([x, y, w, h] from the bottom-left, as the game reports them).
async function screenshot(page, name) {
  return page.screenshot({ path: path.join(artefacts, name) });
}

// A screenshot with the status it shows: the render scale may step down while frames run slow,
// which moves every rectangle, so a picture counts only when the status before and after it
// report the same drawing size.
async function steadyShot(page, name) {
  for (let i = 0; ; ++i) {
    const before = await status(page);
    const png = await screenshot(page, name);
    const after = await status(page);
    if (JSON.stringify(before.screen) === JSON.stringify(after.screen) || i === 9)
      return { s: after, png };
  }
}

// `screen` is the drawing size [w, h] the rectangles were reported in (the status's), since
// the drawing buffer may have been resized by the time the picture is read.
async function regions(page, png, rects, screen) {
  return page.evaluate(async ({ data, rects, screen }) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + data;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const canvas = document.getElementById('canvas');
    const box = canvas.getBoundingClientRect();
    const k = img.width / window.innerWidth;  // image pixels per CSS pixel
    const [bufferW, bufferH] = screen || [canvas.width, canvas.height];
    const sx = box.width / bufferW, sy = box.height / bufferH;
    return rects.map(([x, y, w, h]) => {
      const left = Math.max(0, Math.floor((box.left + x * sx) * k));
      const top = Math.max(0, Math.floor((box.top + (bufferH - y - h) * sy) * k));
      const width = Math.max(1, Math.min(img.width - left, Math.floor(w * sx * k)));
      const height = Math.max(1, Math.min(img.height - top, Math.floor(h * sy * k)));
      const px = g.getImageData(left, top, width, height).data;
      let min = 255, max = 0, sum = 0;
      const lum = [];
      for (let i = 0; i < px.length; i += 4) {
        const l = 0.2126 * px[i] + 0.7152 * px[i + 1] + 0.0722 * px[i + 2];
        min = Math.min(min, l); max = Math.max(max, l); sum += l;
        lum.push(l);
      }
      return { min, max, mean: sum / lum.length, lum };
    });
  }, { data: png.toString('base64'), rects, screen });
}

function meanDifference(a, b) {
  let d = 0;
  const n = Math.min(a.lum.length, b.lum.length);
  for (let i = 0; i < n; ++i) d += Math.abs(a.lum[i] - b.lum[i]);
  return n ? d / n : 0;
}

// The level can be played to its end: a ghost, the one person to possess and a door.
function playable(s) {
  const g = s.ghost;
  return g && g.door && g.people.some((p) => p.correct);
}

// Steers like a player: hold the finger down (the ghost walks forward) and move it sideways
// to turn towards the correct person, then, once riding them, towards the door.
async function playToVictory(page, finger, phone) {
  const victory = (s) => Object.entries(s.panels).some(([name, p]) =>
      /victory/i.test(name) && p.active && (p.state === 'Showing' || p.state === 'Shown'));
  const start = Date.now();
  let s = await status(page);
  const pressX = phone.width / 2, pressY = phone.height * 0.6;
  const phoneWidth = Math.min(phone.width, phone.height * 9 / 16);
  let down = false;
  while (!victory(s)) {
    assert.ok(!s.ghost || !s.ghost.caught, `${phone.name}: the ghost was caught on level 1`);
    assert.ok(Date.now() - start < secondsToWin * 1000, `${phone.name}: level 1 not won in time`);
    const g = s.ghost;
    if (!g || !g.canMove || g.doorReached) {
      if (down) { await finger.release(); down = false; }
      await page.waitForTimeout(100);
      s = await status(page);
      continue;
    }
    const person = g.people.find((p) => p.correct);
    const target = g.possessedCorrect || !person ? g.door : person.position;
    const to = [target[0] - g.position[0], target[2] - g.position[2]];
    const f = [g.forward[0], g.forward[2]];
    const len = Math.hypot(...to) || 1;
    // Sign of the turn (positive: towards +X from +Z) and its size, from the angle between.
    const cross = f[1] * to[0] - f[0] * to[1];
    const dot = f[0] * to[0] + f[1] * to[1];
    const angle = Math.atan2(cross, dot);
    const offset = Math.max(-1, Math.min(1, angle / 0.5)) * phoneWidth * 0.45;
    if (!down) { await finger.press(pressX, pressY); down = true; }
    await finger.drag(pressX + offset, pressY);
    await page.waitForTimeout(len < 2 ? 30 : 60);
    s = await status(page);
  }
  if (down) await finger.release();
  return s;
}

// The safe area in screen pixels from the bottom-left.
function safeAreaOf(phone, s, canvasBox) {
  const [w, h] = s.screen;
  const k = w / canvasBox.width;  // game pixels per CSS pixel
  const inset = (side, edge) => Math.max(0, phone.insets[side] - edge) * k;
  return {
    left: inset('left', canvasBox.left), right: w - inset('right', phone.width - canvasBox.right),
    bottom: inset('bottom', phone.height - canvasBox.bottom), top: h - inset('top', canvasBox.top),
  };
}

// The labels a player reads lie inside the safe area (screen pixels from the bottom-left).
function assertInsideSafeArea(phone, s, names, scale, canvasBox) {
  const safe = safeAreaOf(phone, s, canvasBox);
  for (const name of names) {
    const [x, y, rw, rh] = s.texts[name].rect;
    const where = `${phone.name}: "${s.texts[name].text}" at [${x}, ${y}, ${rw}, ${rh}] in ` +
        `${JSON.stringify(safe)} (render scale ${scale})`;
    assert.ok(x >= safe.left - 1 && x + rw <= safe.right + 1, `${where}: outside the safe sides`);
    assert.ok(y >= safe.bottom - 1 && y + rh <= safe.top + 1, `${where}: outside the safe height`);
  }
}

// Every button a finger presses lies inside the safe area too (the surface the ghost is steered
// on covers the whole screen by design); `expected` names buttons that must be there.
function assertButtonsInsideSafeArea(phone, s, canvasBox, expected) {
  const safe = safeAreaOf(phone, s, canvasBox);
  const [w, h] = s.screen;
  for (const name of expected) assert.ok(s.buttons[name], `${phone.name}: no "${name}" shown`);
  for (const [name, [x, y, rw, rh]] of Object.entries(s.buttons)) {
    if (x <= 1 && y <= 1 && x + rw >= w - 1 && y + rh >= h - 1) continue;
    const where = `${phone.name}: button "${name}" at [${x}, ${y}, ${rw}, ${rh}] in ` +
        `${JSON.stringify(safe)}`;
    assert.ok(x >= safe.left - 1 && x + rw <= safe.right + 1, `${where}: outside the safe sides`);
    assert.ok(y >= safe.bottom - 1 && y + rh <= safe.top + 1, `${where}: outside the safe height`);
  }
}

// What the first visit downloaded, as the browser counted it (compressed bytes sent).
async function firstDownload(page) {
  return page.evaluate(() => {
    const entries = [...performance.getEntriesByType('navigation'),
      ...performance.getEntriesByType('resource')];
    return entries.map((e) => ({ name: new URL(e.name).pathname, sent: e.encodedBodySize,
      size: e.decodedBodySize }));
  });
}

// The tab hidden and shown as the browser reports it: the game clock stops and goes on.
async function hideAndShow(page) {
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    Object.defineProperty(document, 'visibilityState', { configurable: true,
      get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  let s = await waitFor(page, 'the game paused', (x) => x.hidden && x.timeScale === 0, 10);
  const pausedAt = s.time;
  await page.waitForTimeout(700);
  s = await status(page);
  assert.equal(s.time, pausedAt, 'the game clock stands still while the tab is hidden');
  await setHidden(false);
  s = await waitFor(page, 'the game going on', (x) => !x.hidden && x.timeScale === 1 &&
      x.time > pausedAt + 0.2, 20);
}

async function playOneScreen(browser, phone, url, { first }) {
  const tag = (name) => `${phone.name}-${name}`;
  const context = await browser.newContext({
    viewport: { width: phone.width, height: phone.height },
    deviceScaleFactor: phone.deviceScaleFactor, isMobile: true, hasTouch: true });
  const log = [];
  try {
    const page = await context.newPage();
    page.on('console', (m) => log.push(`[${m.type()}] ${m.text()}`));
    page.on('pageerror', (e) => log.push(`[pageerror] ${e.message}`));
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: phone.insets });
    const finger = new Finger(cdp);

    await openGame(page, url);
    const bar = await page.$eval('#bar-fill', (e) => e.style.width);
    assert.equal(bar, '100%', 'the loading bar filled');
    let s = await waitFor(page, 'the level 1 label', (x) =>
        textsMatching(x, /^LEVEL 1$/).length > 0, 30);
    const times = await page.evaluate(() => Module.ghostTimes);

    // Small: every large file came compressed, and the whole first download is in budget.
    const files = await firstDownload(page);
    const sent = files.reduce((n, f) => n + f.sent, 0);
    fs.writeFileSync(path.join(artefacts, tag('first-download.json')),
        JSON.stringify({ sent, files, times }, null, 1));
    for (const name of ['/ghostgame.wasm', '/ghostgame.data', '/ghostgame.js']) {
      const f = files.find((x) => x.name === name);
      assert.ok(f, `${name} was downloaded`);
      assert.ok(f.sent < f.size / 2, `${name} came compressed (${f.sent} of ${f.size} bytes)`);
    }
    // The page asks for the code and the data as it is read (index.html) and the loaders take
    // what it fetched: nothing comes twice.
    for (const name of ['/ghostgame.wasm', '/ghostgame.data', '/navigation-library.wasm']) {
      assert.equal(files.filter((x) => x.name === name).length, 1, `${name} came once`);
    }
    assert.ok(sent < firstDownloadBudget,
        `the first download is ${sent} bytes compressed, over ${firstDownloadBudget}`);

    const viewport = await page.evaluate(() => ({
      scrollable: document.documentElement.scrollHeight > window.innerHeight ||
          document.documentElement.scrollWidth > window.innerWidth,
      touchAction: getComputedStyle(document.getElementById('canvas')).touchAction,
      canvas: document.getElementById('canvas').getBoundingClientRect().toJSON() }));
    assert.equal(viewport.scrollable, false, 'the page does not scroll');
    assert.equal(viewport.touchAction, 'none');
    const columnWidth = Math.min(phone.width, phone.height * 9 / 16);
    assert.ok(Math.abs(viewport.canvas.width - columnWidth) < 1, 'the canvas fills the column');
    assert.equal(viewport.canvas.height, phone.height, 'the canvas fills the screen\'s height');
    // Fast: the drawing buffer follows the canvas at the render scale, which never goes past
    // the screen's own pixels.
    const shot1 = await steadyShot(page, tag('01-level-1.png'));
    s = shot1.s;
    const scale = s.renderScale;
    assert.ok(scale >= 1 && scale <= phone.deviceScaleFactor, `render scale ${scale}`);
    assert.deepEqual(s.screen, [Math.round(viewport.canvas.width * scale),
      Math.round(phone.height * scale)], 'the game draws at the render scale');

    const [labelName, label] = textsMatching(s, /^LEVEL 1$/)[0];
    const level1Png = shot1.png;
    const [labelShot] = await regions(page, level1Png, [label.rect], shot1.s.screen);
    assert.ok(labelShot.max - labelShot.min > minLabelContrast,
        `the label "${labelName}" shows in the picture (contrast ${labelShot.max - labelShot.min})`);
    assertInsideSafeArea(phone, s, [labelName], scale, viewport.canvas);
    assertButtonsInsideSafeArea(phone, s, viewport.canvas, ['Sound Button']);

    if (first) {
      // The finger reaches the game where it touched: a drag 100 CSS pixels right, from the
      // bottom-left in screen pixels.
      // The render scale may step down meanwhile: each status is read at its own scale.
      const k = (x) => x.screen[0] / viewport.canvas.width;
      const x0 = viewport.canvas.left + 50;
      await finger.press(x0, 400);
      const moved = (x) => x.pointer.held && Math.abs(x.pointer.position[0] - 150 * k(x)) < 1;
      for (let i = 0; i < 50 && !moved(s); ++i) {  // moves again if the scale stepped between
        await finger.drag(x0 + 100, 400);
        await page.waitForTimeout(100);
        s = await status(page);
      }
      assert.ok(moved(s), `the pointer followed the drag (${JSON.stringify(s.pointer)})`);
      assert.ok(Math.abs(s.pointer.position[1] - (phone.height - 400) * k(s)) < 1,
          'touch positions reach the game from the bottom-left');
      // The drawing size changes under the held finger (the page grows taller here; a step of
      // the render scale does the same): the game has the finger where it now is at once.
      for (const height of [phone.height + 60, phone.height]) {
        await page.setViewportSize({ width: phone.width, height });
        const box = await page.$eval('#canvas', (e) => e.getBoundingClientRect().toJSON());
        const kk = (x) => x.screen[0] / box.width;
        const at = (x) => [(x0 + 100 - box.left) * kk(x), (box.bottom - 400) * kk(x)];
        s = await waitFor(page, `the held finger mapped to a ${height} px tall page`, (x) =>
          x.pointer.held && Math.abs(x.screen[1] - box.height * kk(x)) < 1.5 &&
              Math.hypot(x.pointer.position[0] - at(x)[0], x.pointer.position[1] - at(x)[1]) < 1.5,
        10);
      }
      await finger.release();
      await waitFor(page, 'the pointer released', (x) => !x.pointer.held, 10);
      // The first touch let the page's audio start; the level's music comes out of it.
      await page.waitForFunction(() => Module.ghostAudio.context &&
          Module.ghostAudio.context.state === 'running' && Module.ghostAudio.peak > 0.02,
      null, { timeout: 20000 }).catch(() => {});
      const sound = await page.evaluate(() => ({
        state: Module.ghostAudio.context && Module.ghostAudio.context.state,
        rate: Module.ghostAudio.context && Module.ghostAudio.context.sampleRate,
        frames: Module.ghostAudio.frames, peak: Module.ghostAudio.peak }));
      fs.writeFileSync(path.join(artefacts, tag('audio.json')), JSON.stringify(sound) + '\n');
      assert.equal(sound.state, 'running', `the audio runs after a touch (${JSON.stringify(sound)})`);
      assert.ok(sound.frames > sound.rate / 10, `frames were mixed (${JSON.stringify(sound)})`);
      assert.ok(sound.peak > 0.02 && sound.peak <= 1, `the music is heard (${JSON.stringify(sound)})`);
      await hideAndShow(page);
    }

    assert.ok(playable(s), 'level 1 has a ghost, the person to possess and a door');
    s = await playToVictory(page, finger, phone);
    await page.waitForTimeout(1500);  // the panel's show animation
    const shot2 = await steadyShot(page, tag('02-victory.png'));
    s = shot2.s;
    const [victoryName, panel] = Object.entries(s.panels).find(([n]) => /victory/i.test(n));
    const victoryPng = shot2.png;
    const [before] = await regions(page, level1Png, [panel.rect], s.screen);
    const [after] = await regions(page, victoryPng, [panel.rect], s.screen);
    assert.ok(meanDifference(before, after) > 10, `the panel "${victoryName}" shows in the picture`);
    // It covers the whole screen, the strip under the top inset included.
    const safe = safeAreaOf(phone, s, viewport.canvas);
    if (safe.top < s.screen[1] - 1) {
      const strip = [0, safe.top, s.screen[0], s.screen[1] - safe.top];
      const [stripBefore] = await regions(page, level1Png, [strip], s.screen);
      const [stripAfter] = await regions(page, victoryPng, [strip], s.screen);
      assert.ok(meanDifference(stripBefore, stripAfter) > 10,
          `the panel "${victoryName}" covers the top inset too`);
    }
    const [completedName, completed] = textsMatching(s, /^LEVEL 1 COMPLETED!$/)[0] || [];
    assert.ok(completed, 'the victory label shows');
    const [completedShot] = await regions(page, victoryPng, [completed.rect], s.screen);
    assert.ok(completedShot.max - completedShot.min > minLabelContrast, 'the victory label shows in the picture');
    assertInsideSafeArea(phone, s, [completedName], s.renderScale, viewport.canvas);
    assertButtonsInsideSafeArea(phone, s, viewport.canvas, ['Next Button', 'Sound Button']);
    assert.equal(s.level, 2, 'the game moved on to level 2');

    // Progress is in IndexedDB once every write has synced; the build is in the worker's cache.
    s = await waitFor(page, 'level.dat saved', (x) => x.save && x.save.length > 0, 30);
    await page.waitForFunction(() => Module.ghostPersist.syncs > 0 && Module.ghostPersist.idle(),
        null, { timeout: 30000 });
    assert.equal(await page.evaluate(() => Module.ghostPersist.errors), 0,
        'IndexedDB took every write before the reload');
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null,
        { timeout: 60000 });
    const saved = s.save;

    // Offline: no network at all, and the game starts and plays level 2.
    await context.setOffline(true);
    await page.reload();
    await openGame(page);
    s = await waitFor(page, 'the level 2 label after the offline reload',
        (x) => textsMatching(x, /^LEVEL 2$/).length > 0, 30);
    assert.equal(s.level, 2);
    assert.equal(s.save, saved, 'level.dat survives the reload');
    const shot3 = await steadyShot(page, tag('03-offline-level-2.png'));
    const [, again] = textsMatching(shot3.s, /^LEVEL 2$/)[0];
    const reloadPng = shot3.png;
    const [againShot] = await regions(page, reloadPng, [again.rect], shot3.s.screen);
    assert.ok(againShot.max - againShot.min > minLabelContrast,
        'the label shows after the offline reload');
    s = await waitFor(page, 'the ghost free to move', (x) => x.ghost && x.ghost.canMove, 60);
    const from = s.ghost.position;
    await finger.press(phone.width / 2, phone.height * 0.6);
    s = await waitFor(page, 'the ghost walking offline', (x) => x.ghost &&
        Math.hypot(x.ghost.position[0] - from[0], x.ghost.position[2] - from[2]) > 0.5, 30);
    await finger.release();
    fs.writeFileSync(path.join(artefacts, tag('status-offline.json')), JSON.stringify(s, null, 1));
    assert.equal(await page.evaluate(() => Module.ghostPersist.errors), 0,
        'IndexedDB took every write');
    await context.setOffline(false);
    if (first) {
      // A second tab on the same store: each tab writes back its whole copy of the folder, so
      // two writers undid each other's progress. The second one plays from the stored progress,
      // writes nothing and says so; the first stays the writer.
      const second = await context.newPage();
      second.on('console', (m) => log.push(`[tab 2 ${m.type()}] ${m.text()}`));
      await openGame(second, url);
      let s2 = await waitFor(second, 'the level 2 label in the second tab',
          (x) => textsMatching(x, /^LEVEL 2$/).length > 0, 30);
      assert.equal(s2.save, saved, 'the second tab reads the stored progress');
      // It plays while it finds out whether the other tab is alive, which takes a few seconds.
      await second.waitForFunction(() => Module.ghostPersist.decided, null, { timeout: 10000 });
      assert.equal(await second.evaluate(() => Module.ghostPersist.readOnly), true);
      assert.equal(await page.evaluate(() => Module.ghostPersist.readOnly), false);
      assert.match(await second.$eval('#ghost-readonly-notice', (e) => e.textContent),
          /another tab: progress here is not saved/);
      await screenshot(second, tag('04-second-tab.png'));
      const syncsBefore = await second.evaluate(() => Module.ghostPersist.syncs);
      await second.evaluate(() => FS.writeFile('/save/level.dat', '{"currentLevelNo":9}'));
      await second.waitForTimeout(500);
      assert.equal(await second.evaluate(() => Module.ghostPersist.syncs), syncsBefore,
          'the second tab never writes the store');
      await second.close();
    }
    return { page, context, log, finger };
  } catch (e) {
    fs.writeFileSync(path.join(artefacts, tag('console.log')), log.join('\n') + '\n');
    await context.close();
    throw e;
  }
}

// A new build served: the page offers it, and a tap restarts into it.
async function takeNewBuild(page, finger, served) {
  const sw = path.join(served, 'sw.js');
  const next = 'next-' + Date.now().toString(16);
  fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').replace(/const BUILD = '[^']*'/,
      `const BUILD = '${next}'`));
  for (const ext of ['.br', '.gz']) fs.rmSync(sw + ext, { force: true });
  await page.reload();
  await openGame(page);
  await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
  await page.waitForFunction(() => Module.ghostUpdateReady === true, null, { timeout: 60000 });
  const box = await page.$eval('#update', (e) => e.getBoundingClientRect().toJSON());
  assert.ok(box.height > 0, 'the update line shows');
  await Promise.all([page.waitForEvent('load'),
    finger.press(box.x + box.width / 2, box.y + box.height / 2).then(() => finger.release())]);
  await openGame(page);
  const caches = await page.evaluate(() => caches.keys());
  assert.deepEqual(caches, ['ghost-' + next], 'the new build\'s cache replaced the old one');
}

test('the game plays in phone browsers with touch, in budget, offline and across updates',
    { timeout: 900000 }, async () => {
  assert.ok(browserPath, 'no Chromium found (set GHOST_CHROMIUM)');
  assert.ok(fs.existsSync(path.join(webRoot, 'ghostgame.wasm')), `no build in ${webRoot}`);
  fs.mkdirSync(artefacts, { recursive: true });
  // A copy to serve, so the update below leaves the build alone.
  const served = fs.mkdtempSync(path.join(os.tmpdir(), 'ghost-web-'));
  fs.cpSync(webRoot, served, { recursive: true, filter: (src) => !src.includes(`${path.sep}cmake`) });
  const { server, url } = await serve(served);
  const args = ['--disable-gpu', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
    '--disable-background-networking', '--disable-component-update', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: browserPath, headless: true, args });
  try {
    for (const [i, phone] of screens.entries()) {
      const { page, context, log, finger } = await playOneScreen(browser, phone, url,
          { first: i === 0 });
      try {
        if (i === 0) await takeNewBuild(page, finger, served);
      } finally {
        fs.writeFileSync(path.join(artefacts, `${phone.name}-console.log`), log.join('\n') + '\n');
        await context.close();
      }
    }
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(served, { recursive: true, force: true });
  }
});

// A broken file that only a later level uses: the first level starts and plays while the whole
// data check runs a slice a frame, and then the page stops with the file's error.
test('a broken file a later level uses stops the page with its error', { timeout: 300000 },
    async () => {
  assert.ok(browserPath, 'no Chromium found (set GHOST_CHROMIUM)');
  const { server, url } = await serve(webRoot);
  const args = ['--disable-gpu', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
    '--disable-background-networking', '--disable-component-update', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: browserPath, headless: true, args });
  try {
    const context = await browser.newContext({ viewport: { width: 390, height: 844 },
      deviceScaleFactor: 1, isMobile: true, hasTouch: true, serviceWorkers: 'block' });
    // The data package is in place once the runtime is up: the file is cut in half there,
    // before main runs.
    await context.addInitScript(() => {
      let module;
      Object.defineProperty(window, 'Module', { configurable: true,
        get: () => module,
        set: (value) => {
          module = value;
          const ready = value.onRuntimeInitialized;
          value.onRuntimeInitialized = () => {
            const file = '/data/templates/levels/Level12.json';
            const text = FS.readFile(file, { encoding: 'utf8' });  // eslint-disable-line no-undef
            FS.writeFile(file, text.slice(0, text.length / 2));  // eslint-disable-line no-undef
            if (ready) ready();
          };
        } });
    });
    const page = await context.newPage();
    await page.goto(url);
    await page.waitForFunction(() => document.getElementById('loading').classList
        .contains('error'), null, { timeout: 120000 });
    const shown = await page.evaluate(() => ({
      text: document.getElementById('loading-text').textContent,
      frames: Module.ghostStatus().frames,
      running: Module.ghostStatus().running }));
    assert.match(shown.text, /bad level data: file 'templates\/levels\/Level12\.json'/);
    assert.ok(shown.frames > 2, `the first level played while the check ran (${shown.frames})`);
    assert.equal(shown.running, false, 'the game stopped');
    await screenshot(page, 'broken-level-file.png');
    await context.close();
  } finally {
    await browser.close();
    server.kill();
  }
});

// The analytics sender's browser path: with a collector on the loopback and the keys in the
// page's environment (Emscripten's ENV, set before main by a test-only init script), batches
// of the game's records arrive at the collector over the page's fetch.
test('analytics batches reach a collector from the browser', { timeout: 300000 }, async () => {
  assert.ok(browserPath, 'no Chromium found (set GHOST_CHROMIUM)');
  fs.mkdirSync(artefacts, { recursive: true });
  const collector = spawn('python3', [path.join(repo, 'tools', 'collector', 'collector.py'),
    '--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  let buffered = '';
  collector.stdout.on('data', (chunk) => {
    buffered += chunk;
    let at;
    while ((at = buffered.indexOf('\n')) >= 0) {
      lines.push(buffered.slice(0, at));
      buffered = buffered.slice(at + 1);
    }
  });
  const { server, url } = await serve(webRoot);
  const args = ['--disable-gpu', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
    '--disable-background-networking', '--disable-component-update', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: browserPath, headless: true, args });
  try {
    const end = Date.now() + 10000;
    while (!lines.length && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
    const m = /listening on (\S+)/.exec(lines[0] || '');
    assert.ok(m, `the collector started (${lines[0]})`);
    const env = { GHOST_COLLECTOR_URL: m[1], GHOST_GAME_KEY: 'web-game-key',
      GHOST_SECRET_KEY: 'web-secret-key', GHOST_ATTRIBUTION_TOKEN: 'web-attribution-token',
      GHOST_SOCIAL_CLIENT_TOKEN: 'web-social-token' };
    const context = await browser.newContext({ viewport: { width: 390, height: 844 },
      deviceScaleFactor: 1, isMobile: true, hasTouch: true, serviceWorkers: 'block' });
    // The page assigns its Module object itself: catch the assignment and add a preRun that
    // fills the environment before main reads it.
    await context.addInitScript((vars) => {
      let module;
      Object.defineProperty(window, 'Module', { configurable: true,
        get: () => module,
        set: (value) => {
          module = value;
          const preRun = [].concat(value.preRun || []);
          preRun.push(() => { Object.assign(ENV, vars); });  // eslint-disable-line no-undef
          value.preRun = preRun;
        } });
    }, env);
    const page = await context.newPage();
    const log = [];
    page.on('console', (msg) => log.push(`[${msg.type()}] ${msg.text()}`));
    await openGame(page, url);
    const batches = () => lines.slice(1).map((l) => JSON.parse(l));
    const until = Date.now() + 60000;
    const services = () => new Set(batches().map((b) => b.service));
    while (Date.now() < until && !services().has('play')) await page.waitForTimeout(200);
    fs.writeFileSync(path.join(artefacts, 'analytics-batches.json'),
        JSON.stringify(batches(), null, 1));
    fs.writeFileSync(path.join(artefacts, 'analytics-console.log'), log.join('\n') + '\n');
    assert.ok(services().has('play'), `play batches arrived (services: ${[...services()]})`);
    const play = batches().filter((b) => b.service === 'play');
    assert.ok(play.reduce((n, b) => n + b.events.length, 0) > 0, 'the play batches hold records');
    for (const b of batches()) {
      assert.ok(!Object.values(env).includes(b.key), `the key came masked (${b.key})`);
      assert.ok(b.key && b.key.length > 0, 'every batch carried its key');
    }
    await context.close();
  } finally {
    await browser.close();
    server.kill();
    collector.kill();
  }
});
