// The same game in both builds where it matters most once levels have walls: a few scripted
// levels with patrolling agents are played by the window build headless (`--input`, `--trace`)
// and by the web build in headless Chromium (its scripted run, ?script=), at the same fixed frame
// time, seed and screen: the ghost drifting past agents (one run is caught), and wins of a door,
// a speaker and a stepping-stone level by the built-in player's recorded finger. The levels
// reached, the outcomes and possessions must be the same, each within a quarter of a second,
// and every agent's route and the ghost's (positions once a second) must stay within
// `routeTolerance` of the window build's.
//
// The two builds use different releases of the navigation library (Debian's for the window,
// npm's WebAssembly build for the page), built with the same steps and settings; on these levels
// they give the same positions to the last bit. The tolerance leaves room for what a newer
// release may change in the crowd's steering and for float rounding in the browser's maths, and
// stays far below what a different way round a wall or another patrol point shows (metres).
//
// Environment: GHOST_NATIVE (the window build's program, default build/release/app/ghostgame),
// GHOST_CHROMIUM, GHOST_WEB_ROOT (default build/web), GHOST_WEB_ARTEFACTS.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve } = require('./static_server.js');

const repo = path.resolve(__dirname, '..', '..');
const webRoot = process.env.GHOST_WEB_ROOT || path.join(repo, 'build', 'web');
const artefacts = process.env.GHOST_WEB_ARTEFACTS || path.join(repo, 'build', 'web-artefacts');
const native = process.env.GHOST_NATIVE || path.join(repo, 'build', 'release', 'app', 'ghostgame');
const browserPath = process.env.GHOST_CHROMIUM ||
    ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find((p) => fs.existsSync(p));

// Metres between the builds' positions of one agent (or of the ghost) at the same second: a
// fifth of an agent's radius, the way it walks in a fifteenth of a second.
const routeTolerance = 0.1;
const run = { fps: 60, seconds: 24, screen: '540x960', seed: 1 };

// Skips to level `no` with the development keys (W wins, U loads the next); returns the lines
// and when the level has started.
function skipTo(no, lines) {
  let t = 0.3;
  for (let i = 1; i < no; ++i, t += 0.3)
    lines.push(`${t.toFixed(1)} key W`, `${(t + 0.1).toFixed(1)} key U`);
  return t;
}

// Skips to level `no`, then holds the finger down so the ghost drifts up the level past the
// agents; `turn` pixels to the right for a second once the opening shot is over steer it that
// way.
function levelScript(no, turn) {
  const lines = [`# level ${no}: the ghost drifts up the level between the agents`];
  const start = skipTo(no, lines) + 0.5;
  lines.push(`${start.toFixed(1)} down 270 300`);
  if (turn)
    lines.push(`${(start + 2.2).toFixed(1)} move ${270 + turn} 300`,
               `${(start + 3.2).toFixed(1)} move 270 300`);
  lines.push(`${(start + 13).toFixed(1)} up`);
  return lines.join('\n') + '\n';
}

// One agent, a wall in its beat (once steered into the agent's way: caught); three agents; a
// harder level of agents pacing across the way.
const levels = [
  { no: 4, turn: 0 },
  { no: 4, turn: 100, outcome: 'Caught' },
  { no: 8, turn: 0 },
  { no: 12, turn: 0 },
];

// Won by the window build's exact built-in player, its finger recorded as a script
// (`--record-input`) after the keys that skip to the level, and that script played in both
// builds: a door level with an agent, a speaker level with two agents and a bouncer, and a
// stepping-stone level ridden body to body under agents' view cones. `rides` is the fewest
// possessions the win takes.
const wins = [
  { no: 5, outcome: 'Door passed', rides: 1, seconds: 18 },
  { no: 6, outcome: 'Speaker down', rides: 1, seconds: 20 },
  { no: 16, outcome: 'Speaker down', rides: 3, seconds: 33 },
];

function copyBuild(into) {
  fs.cpSync(webRoot, into, { recursive: true, filter: (src) => !src.includes(`${path.sep}cmake`) });
}

// `extra`: more options of the window build's run (the built-in player, a recording).
function runNative(scriptFile, work, seconds = run.seconds, extra = []) {
  const save = fs.mkdtempSync(path.join(work, 'save-'));
  const trace = path.join(work, path.basename(scriptFile, '.txt') + '.native.jsonl');
  execFileSync(native, ['--headless', '--save-dir', save, '--input', scriptFile, '--trace', trace,
    '--fps', String(run.fps), '--seconds', String(seconds), '--screen', run.screen,
    '--seed', String(run.seed), ...extra], { stdio: ['ignore', 'ignore', 'pipe'] });
  return fs.readFileSync(trace, 'utf8').split('\n').filter((l) => l).map((l) => JSON.parse(l));
}

async function runWeb(browser, url, scriptName, seconds = run.seconds) {
  const page = await browser.newPage({ viewport: { width: 540, height: 960 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const query = new URLSearchParams({ script: scriptName, fps: run.fps, seconds,
    screen: run.screen, seed: run.seed });
  await page.goto(`${url}?${query}`);
  await page.waitForFunction(() => window.Module && Module.ghostScriptDone, null,
                             { timeout: 180000 });
  const done = await page.evaluate(() => Module.ghostScriptDone);
  const trace = await page.evaluate(() => Module.ghostTrace || []);
  await page.close();
  assert.deepEqual(errors, [], 'no page errors');
  assert.equal(done.status, 0, `the web build's scripted run ended well (${done.error || ''})`);
  return trace;
}

const ofKind = (trace, kind) => trace.filter((r) => r.kind === kind);
const flat = (a, b) => Math.hypot(a[0] - b[0], a[2] - b[2]);

// Compares what both builds report; returns the largest route distance seen.
function compare(name, nativeTrace, webTrace) {
  const summary = (r) => ({ frame: r.frame, no: r.no, template: r.template });
  assert.deepEqual(ofKind(webTrace, 'level').map(summary),
                   ofKind(nativeTrace, 'level').map(summary), `${name}: the same levels`);
  const built = (t) => ofKind(t, 'navmesh').map((r) => r.built);
  assert.deepEqual(built(webTrace), built(nativeTrace), `${name}: the same mesh builds`);
  assert.ok(built(nativeTrace).includes(true), `${name}: a navigation mesh was built`);
  for (const kind of ['outcome', 'possession']) {
    const what = (t) => ofKind(t, kind).map((r) => JSON.stringify({ ...r, t: undefined,
      frame: undefined }));
    assert.deepEqual(what(webTrace), what(nativeTrace), `${name}: the same ${kind} records`);
    ofKind(nativeTrace, kind).forEach((r, i) => {
      const late = Math.abs(ofKind(webTrace, kind)[i].frame - r.frame);
      assert.ok(late <= run.fps / 4, `${name}: ${kind} ${i} is ${late} frames off`);
    });
  }
  const nativeAgents = ofKind(nativeTrace, 'agents');
  const webAgents = ofKind(webTrace, 'agents');
  assert.ok(nativeAgents.length > 10, `${name}: agents walked in the window build`);
  assert.equal(webAgents.length, nativeAgents.length, `${name}: agent records once a second`);
  let worst = 0;
  let walked = 0;
  for (let i = 0; i < nativeAgents.length; ++i) {
    const n = nativeAgents[i], w = webAgents[i];
    assert.equal(w.frame, n.frame, `${name}: agent record ${i} in the same frame`);
    assert.deepEqual(w.agents.map((a) => a.name), n.agents.map((a) => a.name),
                     `${name}: the same agents at ${n.t.toFixed(0)} s`);
    n.agents.forEach((a, k) => {
      const d = flat(a.position, w.agents[k].position);
      worst = Math.max(worst, d);
      assert.ok(d <= routeTolerance, `${name}: ${a.name} at ${n.t.toFixed(0)} s is ${d.toFixed(3)}` +
                ` m from the window build's (${a.position} against ${w.agents[k].position})`);
      const before = i > 0 ? nativeAgents[i - 1].agents[k] : null;
      if (before && before.name === a.name) walked += flat(a.position, before.position);
    });
  }
  assert.ok(walked > 5, `${name}: the agents walked (${walked.toFixed(1)} m)`);
  const nativeGhost = ofKind(nativeTrace, 'ghost'), webGhost = ofKind(webTrace, 'ghost');
  assert.equal(webGhost.length, nativeGhost.length, `${name}: ghost records once a second`);
  nativeGhost.forEach((g, i) => {
    const d = flat(g.position, webGhost[i].position);
    worst = Math.max(worst, d);
    assert.ok(d <= routeTolerance, `${name}: the ghost at ${g.t.toFixed(0)} s is ${d.toFixed(3)} m` +
              ` from the window build's`);
  });
  return worst;
}

function keep(name, nativeTrace, webTrace) {
  fs.mkdirSync(artefacts, { recursive: true });
  for (const [which, trace] of [['native', nativeTrace], ['web', webTrace]])
    fs.writeFileSync(path.join(artefacts, `navigation-${name}.${which}.jsonl`),
                     trace.map((r) => JSON.stringify(r)).join('\n') + '\n');
}

// The builds side by side on a served copy of the web build; `play(browser, url, root, work)`
// returns one line of the report.
async function sideBySide(t, what, cases, play) {
  if (!fs.existsSync(native)) {
    t.skip(`no window build at ${native} (build the release preset first)`);
    return;
  }
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'ghost-nav-'));
  const root = path.join(work, 'web');
  copyBuild(root);
  fs.mkdirSync(path.join(root, 'scripts'));
  const { server, url } = await serve(root);
  const browser = await chromium.launch({ executablePath: browserPath, args: ['--headless',
    '--disable-gpu', '--enable-unsafe-swiftshader', '--disable-background-networking',
    '--disable-component-update', '--no-first-run',
    ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])] });
  const report = [];
  try {
    for (const c of cases) report.push(await play(c, { browser, url, root, work }));
  } finally {
    await browser.close();
    server.kill();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(`${what} (tolerance ${routeTolerance} m): ${report.join('; ')}`);
}

test('agents walk the same routes in the web build as in the window build', async (t) => {
  await sideBySide(t, 'navigation in both builds', levels, async ({ no, turn, outcome }, s) => {
    const name = `level-${no}` + (turn ? `-turn-${turn}` : '');
    const file = path.join(s.root, 'scripts', `${name}.txt`);
    fs.writeFileSync(file, levelScript(no, turn));
    const nativeTrace = runNative(file, s.work);
    const outcomes = ofKind(nativeTrace, 'outcome').map((r) => r.name);
    assert.deepEqual(outcomes, outcome ? [outcome] : [], `${name}: the window build's outcomes`);
    const webTrace = await runWeb(s.browser, s.url, `scripts/${name}.txt`);
    keep(name, nativeTrace, webTrace);
    return `${name}: within ${compare(name, nativeTrace, webTrace).toExponential(2)} m`;
  });
});

test('the built-in player\'s recorded wins play the same in the web build', async (t) => {
  await sideBySide(t, 'recorded wins in both builds', wins, async (win, s) => {
    const name = `win-level-${win.no}`;
    const keys = path.join(s.work, `${name}-keys.txt`);
    const lines = [`# to level ${win.no}; the built-in player plays it`];
    skipTo(win.no, lines);
    fs.writeFileSync(keys, lines.join('\n') + '\n');
    const file = path.join(s.root, 'scripts', `${name}.txt`);
    const recorded = runNative(keys, s.work, win.seconds, ['--autoplay', '--record-input', file]);
    const nativeTrace = runNative(file, s.work, win.seconds);
    // The recording is the built-in player's run again.
    for (const kind of ['outcome', 'possession', 'ghost'])
      assert.deepEqual(ofKind(nativeTrace, kind), ofKind(recorded, kind),
                       `${name}: the recording plays the built-in player's ${kind} records`);
    assert.deepEqual(ofKind(nativeTrace, 'outcome').map((r) => r.name), [win.outcome],
                     `${name}: the window build wins`);
    const rides = ofKind(nativeTrace, 'possession');
    assert.ok(rides.length >= win.rides && rides[rides.length - 1].correct,
              `${name}: ${rides.length} rides, the last on the correct person`);
    const webTrace = await runWeb(s.browser, s.url, `scripts/${name}.txt`, win.seconds);
    keep(name, nativeTrace, webTrace);
    const worst = compare(name, nativeTrace, webTrace);
    const frameOf = (tr) => ofKind(tr, 'outcome')[0].frame;
    return `${name} (${win.outcome}, ${rides.length} rides, frame ${frameOf(nativeTrace)} and ` +
           `${frameOf(webTrace)}): within ${worst.toExponential(2)} m`;
  });
});
