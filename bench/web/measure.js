// Figures of web builds in headless Chromium, side by side:
//   node bench/web/measure.js NAME=FOLDER [NAME=FOLDER ...]
// For each build: the first download raw and as sent (each served by scripts/web-server.py,
// which sends the pre-compressed files a build has), its brotli size, the time to the first
// frame, the longest frame of the opening (the level's opening shot), and frames a second at
// pixel ratios 1, 2 and 3 on a tall phone screen. Each figure is the median of a few runs.
// Prints a table; GHOST_CHROMIUM names the browser.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { chromium } = require('playwright-core');

const repo = path.resolve(__dirname, '..', '..');
const { serve } = require(path.join(repo, 'tests', 'web', 'static_server.js'));
const browserPath = process.env.GHOST_CHROMIUM ||
    ['/usr/lib/chromium/chromium', '/usr/bin/chromium'].find((p) => fs.existsSync(p));
const runs = Number(process.env.GHOST_BENCH_RUNS || 3);
const fpsSeconds = Number(process.env.GHOST_BENCH_FPS_SECONDS || 5);
const screen = { width: 390, height: 844 };
const openingSeconds = 3;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};

// The page's animation frames from its start: the gaps between them show a frame the game
// held up (a gap is what the player sees as a hitch).
function recordFrames() {
  window.ghostFrameTimes = [];
  const tick = (t) => {
    window.ghostFrameTimes.push(t);
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

// The longest gap between animation frames in the opening's first seconds, from the first
// frame shown on (the wait for the first frame is the time to it).
async function longestOpeningFrame(page, firstFrame) {
  await page.waitForTimeout(openingSeconds * 1000);
  const times = await page.evaluate(() => window.ghostFrameTimes);
  let longest = 0;
  for (let i = 1; i < times.length; ++i)
    if (times[i - 1] >= firstFrame && times[i - 1] <= firstFrame + openingSeconds * 1000)
      longest = Math.max(longest, times[i] - times[i - 1]);
  return longest;
}

// One visit on a fresh profile: what came over the wire, the first frame, the longest frame
// of the opening, and the frame rate once the game has settled.
async function visit(browser, url, ratio, withFps, marksFirstFrame) {
  const context = await browser.newContext({ viewport: screen, deviceScaleFactor: ratio,
    isMobile: true, hasTouch: true, serviceWorkers: 'block' });
  try {
    const page = await context.newPage();
    await page.addInitScript(recordFrames);
    await page.goto(url);
    // The page's own mark of its first frame where it makes one: asking the game for its status
    // every few milliseconds takes the page's time from the start being measured. Older pages
    // make none.
    await page.waitForFunction((marks) => window.Module && (marks ? Module.ghostFirstFrameMs
      : Module.calledRun && JSON.parse(Module.UTF8ToString(Module._ghost_web_status())).frames > 0),
    marksFirstFrame, { timeout: 120000, polling: 5 });
    const firstFrame = await page.evaluate(() => Module.ghostFirstFrameMs || performance.now());
    const longest = withFps ? NaN : await longestOpeningFrame(page, firstFrame);
    const files = await page.evaluate(() => [...performance.getEntriesByType('navigation'),
      ...performance.getEntriesByType('resource')].map((e) => ({ name: new URL(e.name).pathname,
      sent: e.encodedBodySize, size: e.decodedBodySize })));
    let fps = NaN;
    if (withFps) {
      const frames = () => page.evaluate(() =>
        JSON.parse(Module.UTF8ToString(Module._ghost_web_status())).frames);
      await page.waitForTimeout(3000);  // past start-up and the render scale's first steps
      const f0 = await frames();
      const t0 = Date.now();
      await page.waitForTimeout(fpsSeconds * 1000);
      fps = ((await frames()) - f0) / ((Date.now() - t0) / 1000);
    }
    return { firstFrame, longest, files, fps };
  } finally {
    await context.close();
  }
}

function brotliSize(root, names) {
  let n = 0;
  for (const name of names) {
    const file = path.join(root, name === '/' ? 'index.html' : name.slice(1));
    if (!fs.existsSync(file)) continue;
    n += zlib.brotliCompressSync(fs.readFileSync(file), {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
  }
  return n;
}

// Whether the build's page marks its first frame itself (older pages make no mark).
function marksFirstFrameIn(root) {
  return fs.readFileSync(path.join(root, 'index.html'), 'utf8').includes('ghostFirstFrameMs');
}

// The first frame and the opening of every build, visits alternating build by build so each
// build sees the same moments of a shared machine.
async function measureOpenings(browser, builds) {
  const servers = [];
  try {
    for (const b of builds) servers.push(await serve(b.root));
    const marks = builds.map((b) => marksFirstFrameIn(b.root));
    const seen = builds.map(() => ({ firsts: [], longest: [], files: [] }));
    for (let i = 0; i < runs; ++i) {
      for (let k = 0; k < builds.length; ++k) {
        console.error(`bench: web build ${builds[k].name}, opening ${i + 1}`);
        const v = await visit(browser, servers[k].url, 2, false, marks[k]);
        seen[k].firsts.push(v.firstFrame);
        seen[k].longest.push(v.longest);
        seen[k].files = v.files;
      }
    }
    return seen;
  } finally {
    for (const s of servers) s.server.kill();
  }
}

async function measure(browser, name, root, opening) {
  const marksFirstFrame = marksFirstFrameIn(root);
  const { server, url } = await serve(root);
  try {
    const firsts = opening.firsts;
    const files = opening.files;
    const fps = {};
    for (const ratio of [1, 2, 3]) {
      const xs = [];
      if (fpsSeconds <= 0) {  // GHOST_BENCH_FPS_SECONDS=0: the opening figures only
        fps[ratio] = NaN;
        continue;
      }
      for (let i = 0; i < runs; ++i) {
        xs.push((await visit(browser, url, ratio, true, marksFirstFrame)).fps);
      }
      fps[ratio] = median(xs);
    }
    return {
      name,
      raw: files.reduce((n, f) => n + f.size, 0),
      sent: files.reduce((n, f) => n + f.sent, 0),
      brotli: brotliSize(root, files.map((f) => f.name)),
      firstFrame: median(firsts),
      longest: median(opening.longest),
      fps,
    };
  } finally {
    server.kill();
  }
}

function table(rows) {
  const kb = (n) => (n / 1024).toFixed(0) + ' KB';
  const lines = [
    ['figure', ...rows.map((r) => r.name)],
    ['first download, raw', ...rows.map((r) => kb(r.raw))],
    ['first download, as sent', ...rows.map((r) => kb(r.sent))],
    ['first download, brotli', ...rows.map((r) => kb(r.brotli))],
    ['time to first frame (ms)', ...rows.map((r) => r.firstFrame.toFixed(0))],
    [`longest frame, first ${openingSeconds} s (ms)`, ...rows.map((r) => r.longest.toFixed(0))],
    ...[1, 2, 3].map((d) => [`frames a second at pixel ratio ${d}`,
      ...rows.map((r) => r.fps[d].toFixed(1))]),
  ];
  const widths = lines[0].map((_, c) => Math.max(...lines.map((l) => l[c].length)));
  return lines.map((l, i) => {
    const text = l.map((cell, c) => (c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c])))
        .join('  ');
    return i === 0 ? text + '\n' + '-'.repeat(text.length) : text;
  }).join('\n');
}

async function main() {
  const builds = process.argv.slice(2).map((a) => {
    const at = a.indexOf('=');
    return { name: a.slice(0, at), root: path.resolve(a.slice(at + 1)) };
  });
  if (!builds.length || builds.some((b) => !b.name || !fs.existsSync(path.join(b.root,
      'ghostgame.wasm')))) {
    console.error('usage: node bench/web/measure.js NAME=BUILD_FOLDER ...');
    process.exit(2);
  }
  const args = ['--disable-gpu', '--enable-unsafe-swiftshader', '--use-angle=swiftshader',
    '--disable-background-networking', '--disable-component-update', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: browserPath, headless: true, args });
  const rows = [];
  try {
    const openings = await measureOpenings(browser, builds);
    for (const [k, b] of builds.entries()) {
      console.error(`bench: web build ${b.name}`);
      rows.push(await measure(browser, b.name, b.root, openings[k]));
    }
  } finally {
    await browser.close();
  }
  console.log(table(rows));
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
