// Online from the browser: the page joins a local zorvo-server from the menu's Online control,
// through the WebSocket door at its own origin, while the desktop build plays headless over UDP
// in the same room. Each sees the other and the other move, and their scoreboards agree.
// Run by scripts/test after scripts/build-web; 127.0.0.1 only, every wait bounded.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import {after, before, test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {Browser} from './browser.mjs';
import {DESKTOP_BIN, PAGE_DIR, SERVER_BIN, saveShot, scratch, sleep} from './harness.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const WIDTH = 1280;
const HEIGHT = 720;
const MENU = "window.zorvoTest && zorvoTest.started() && zorvoTest.state().scene === 'menu'";

let work;
let server;
let desktop;

// The shipped tuning on a small arena, so that every creature is in every other's view, with
// bots that lay no bombs and start as small as players (nobody is killed by chance).
function smallArenaTuning() {
  let text = fs.readFileSync(path.join(root, 'resources/values/defaults.json'), 'utf8');
  const set = (key, value) => {
    const pattern = new RegExp(`"${key}": [^,\\n]+`);
    assert.match(text, pattern, `the tuning has ${key}`);
    text = text.replace(pattern, `"${key}": ${value}`);
  };
  set('map_radius', '500');
  set('ai_food_max', '0');
  set('ai_drop_bomb_flee', '0');
  set('ai_bomb_drop_dist_min', '0.0');
  set('ai_bomb_drop_dist_max', '0.0');
  return text;
}

// zorvo-server serving the page, on that arena with two bots; resolves with both ports.
async function startServer(configFile) {
  const child = spawn(SERVER_BIN, [
    '--address', '127.0.0.1', '--port', '0', '--http-address', '127.0.0.1', '--http-port', '0',
    '--drain-ms', '0', '--web-root', PAGE_DIR, '--config-file', configFile, '--rooms', '1',
    '--bots', '4', '--seed', '7',
  ], {stdio: ['ignore', 'ignore', 'pipe']});
  let log = '';
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const ports = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`zorvo-server said no ports in 10 s:\n${log}`)), 10000);
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const m = /game port udp 127\.0\.0\.1:(\d+), web service http 127\.0\.0\.1:(\d+)/.exec(log);
      if (m) {
        clearTimeout(timer);
        resolve({udp: Number(m[1]), http: Number(m[2])});
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`zorvo-server ended (${code}):\n${log}`));
    });
  });
  return {
    ...ports,
    origin: `http://127.0.0.1:${ports.http}`,
    log: () => log,
    async stop() {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}

// The desktop build headless over UDP, steered through stdin, its status lines kept.
function startDesktop(udpPort, tuning) {
  const data = path.join(work.dir, 'desktop');
  fs.mkdirSync(data, {recursive: true});
  fs.writeFileSync(path.join(data, 'cfg.json'), tuning);
  const child = spawn(DESKTOP_BIN, [
    '--headless', '--online', '--control', '--server', `127.0.0.1:${udpPort}`, '--data-dir', data,
    '--name', 'Ann', '--frames', '7200', '--status-every', '6',
  ], {stdio: ['pipe', 'pipe', 'ignore'], env: {...process.env, TMPDIR: work.dir}});
  const statuses = [];
  readline.createInterface({input: child.stdout}).on('line', (line) => {
    if (!line.startsWith('{')) return;
    try {
      const s = JSON.parse(line);
      if (s.phase) statuses.push(s);
    } catch {
      // not a status line
    }
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    statuses,
    last: () => statuses[statuses.length - 1],
    send: (command) => child.stdin.write(command + '\n'),
    async stop() {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}

async function until(what, predicate, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    const value = await predicate();
    if (value) return value;
    await sleep(200);
  }
  throw new Error(`not within ${ms} ms: ${what}`);
}

before(async () => {
  work = scratch('zorvo-web-online-');
  const tuning = smallArenaTuning();
  const configFile = path.join(work.dir, 'tuning.json');
  fs.writeFileSync(configFile, tuning);
  server = await startServer(configFile);
  desktop = startDesktop(server.udp, tuning);
});
after(async () => {
  if (desktop) await desktop.stop();
  if (server) await server.stop();
  if (work) work.remove();
});

test('the page joins from its Online control beside a desktop player over UDP', async () => {
  const browser = await Browser.launch();
  try {
    const page = await browser.newPage({width: WIDTH, height: HEIGHT});
    await page.navigate(server.origin + '/');
    await page.waitFor(MENU, 'the main menu', 60000);
    const online = await page.waitFor("zorvoTest.state().targets.online", 'the Online control', 20000);
    await page.tap((online.left + online.right) / 2 * WIDTH, (online.top + online.bottom) / 2 * HEIGHT);
    const state = () => page.evaluate('zorvoTest.state()');
    const joined = await until('the page in an online match', async () => {
      const s = await state();
      return s.scene === 'match' && s.online && s.online.id > 0 && s;
    }, 30000);
    const webId = joined.online.id;
    await until('the desktop client in its match', () => desktop.last() && desktop.last().phase === 'active', 30000)
        .catch((e) => {
          throw new Error(`${e.message}: ${desktop.statuses.length} statuses, the last ${JSON.stringify(desktop.last())}\n${server.log()}`);
        });
    const annId = desktop.last().id;
    assert.notEqual(webId, annId);
    // The page's session counts once it has shown it hears the server, a little after its
    // match began.
    await until('the page\'s session through the door', () => /join from ws#\d+ from 127\.0\.0\.1/.test(server.log()), 10000);

    // Each sees the other, and the other move: Ann is steered round in circles, the page's
    // creature runs on as it heads.
    const firstSeen = await until('the page sees Ann', async () => {
      const s = await state();
      return s.online.players.find((p) => p.id === annId);
    }, 20000);
    const seenByAnn = await until('Ann sees the page', () =>
      desktop.last().players.find((p) => p.id === webId), 20000);
    // Ann's way round a circle may bring her back near where she was first seen, so each
    // side's view is judged by how far the other got from there at any moment.
    let annFarthest = 0;
    let pageFarthest = 0;
    let annInView = false;
    let pageInView = false;
    for (let i = 0; i < 12; ++i) {
      const angle = i * Math.PI / 6;
      desktop.send(`steer ${(200 * Math.cos(angle)).toFixed(1)} ${(200 * Math.sin(angle)).toFixed(1)}`);
      await sleep(250);
      const annNow = (await state()).online.players.find((p) => p.id === annId);
      const pageNow = desktop.last().players.find((p) => p.id === webId);
      annInView = Boolean(annNow);
      pageInView = Boolean(pageNow);
      if (annNow) annFarthest = Math.max(annFarthest, Math.hypot(annNow.x - firstSeen.x, annNow.y - firstSeen.y));
      if (pageNow) pageFarthest = Math.max(pageFarthest, Math.hypot(pageNow.x - seenByAnn.x, pageNow.y - seenByAnn.y));
    }
    assert.ok(annInView, 'Ann is still in the page\'s view');
    assert.ok(annFarthest > 50, `the page sees Ann move (${annFarthest.toFixed(1)} units at most)`);
    assert.ok(pageInView, 'the page is still in Ann\'s view');
    assert.ok(pageFarthest > 50, `Ann sees the page move (${pageFarthest.toFixed(1)} units at most)`);
    saveShot('web-online.png', await page.screenshot());

    // The boards agree once they have settled: both list both players, with the same scores
    // for every creature (a board waits for the server's next round of scores).
    let why = '';
    await until('the boards agree', async () => {
      const web = new Map((await state()).online.scoreboard.map((r) => [r.id, r.score]));
      const ann = new Map(desktop.last().scoreboard.map((r) => [r.id, r.score]));
      if (!web.has(annId) || !web.has(webId) || !ann.has(annId) || !ann.has(webId)) {
        why = `rows missing: page ${[...web.keys()]}, Ann ${[...ann.keys()]}`;
        return false;
      }
      for (const [id, score] of web) {
        if (id === webId || id === annId) continue; // a client's own row follows its own meals
        if (ann.get(id) !== score) {
          why = `creature ${id}: ${score} on the page, ${ann.get(id)} at Ann's`;
          return false;
        }
      }
      return true;
    }, 20000).catch((e) => { throw new Error(`${e.message}: ${why}`); });
  } finally {
    await browser.close();
  }
});
