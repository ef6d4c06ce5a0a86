// Online from the browser: the page joins a local zorvo-server from the menu's Online control,
// through the WebSocket door at its own origin, while the desktop build plays headless over UDP
// in the same room. Each sees the other and the other move, their scoreboards agree, a pellet the
// desktop player eats goes for both, and a bomb the page lays kills the desktop player.
// Run by scripts/test after scripts/build-web; 127.0.0.1 only, every wait bounded.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import {after, before, describe, test} from 'node:test';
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

// The page in its online match and Ann in hers, the ids both play under, shared by the tests
// below (which run in order, on the one match).
let browser;
let page;
let webId;
let annId;
const state = () => page.evaluate('zorvoTest.state()');
const pelletsOnPage = () => page.evaluate('zorvoTest.pellets()');
const pelletOnPage = async (id) => (await pelletsOnPage()).find((p) => p.id === id) || null;
const annSummary = () => {
  const s = desktop.last();
  return s ? `Ann ${s.phase} at (${s.x.toFixed(0)}, ${s.y.toFixed(0)}), mass ${s.mass}, meals ${s.meals}` +
      ` (last ${s.last_meal_id}), died ${s.died} by ${s.killed_by}` : 'Ann said nothing';
};

// The page's creature is turned towards a world point as a finger turns it: a drag from the
// middle of the screen that way (a heading within some degrees of it).
async function steerPage(target) {
  const s = await state();
  if (!s.player) return;
  const dx = target.x - s.player.x;
  const dy = target.y - s.player.y;
  const length = Math.hypot(dx, dy);
  if (length < 1) return;
  const from = {x: WIDTH / 2, y: HEIGHT / 2};
  const to = {x: from.x + 200 * dx / length, y: from.y - 200 * dy / length};
  await page.touch('touchStart', from.x, from.y);
  for (let i = 1; i <= 8; ++i) {
    await page.touch('touchMove', from.x + (to.x - from.x) * i / 8, from.y + (to.y - from.y) * i / 8);
    await sleep(20);
  }
  await page.touch('touchEnd', to.x, to.y);
}

// Ann is steered towards a world point every tenth of a second until the predicate holds:
// what it gave, or null when the time is up.
async function steerAnn(target, predicate, ms) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    const value = await predicate();
    if (value) return value;
    const t = await target();
    if (t) desktop.send(`steer ${t.x.toFixed(1)} ${t.y.toFixed(1)}`);
    await sleep(100);
  }
  return null;
}
async function steerAnnUntil(what, target, predicate, ms) {
  const value = await steerAnn(target, predicate, ms);
  if (!value) throw new Error(`not within ${ms} ms: ${what}; ${annSummary()}`);
  return value;
}

describe('the page online beside a desktop player over UDP', () => {
  before(async () => {
    browser = await Browser.launch();
    page = await browser.newPage({width: WIDTH, height: HEIGHT});
    await page.navigate(server.origin + '/');
    await page.waitFor(MENU, 'the main menu', 60000);
    const online = await page.waitFor("zorvoTest.state().targets.online", 'the Online control', 20000);
    await page.tap((online.left + online.right) / 2 * WIDTH, (online.top + online.bottom) / 2 * HEIGHT);
    const joined = await until('the page in an online match', async () => {
      const s = await state();
      return s.scene === 'match' && s.online && s.online.id > 0 && s;
    }, 30000);
    webId = joined.online.id;
    await until('the desktop client in its match', () => desktop.last() && desktop.last().phase === 'active', 30000)
        .catch((e) => {
          throw new Error(`${e.message}: ${desktop.statuses.length} statuses, the last ${JSON.stringify(desktop.last())}\n${server.log()}`);
        });
    annId = desktop.last().id;
  });
  after(async () => { if (browser) await browser.close(); });

  test('the page joins from its Online control and each sees the other move', async () => {
    assert.notEqual(webId, annId);
    // The page's session counts once it has shown it hears the server, a little after its
    // match began.
    await until('the page\'s session through the door', () => /join from ws#\d+ from 127\.0\.0\.1/.test(server.log()), 10000);

    // Each sees the other, and the other move: Ann is steered round in circles, the page's
    // creature is steered across the arena (it may stand against the rim, facing out).
    const firstSeen = await until('the page sees Ann', async () => {
      const s = await state();
      return s.online.players.find((p) => p.id === annId);
    }, 20000);
    const seenByAnn = await until('Ann sees the page', () =>
      desktop.last().players.find((p) => p.id === webId), 20000);
    await steerPage({x: 0, y: 0});
    // Ann's way round a circle may bring her back near where she was first seen, so each
    // side's view is judged by how far the other got from there at any moment.
    let annFarthest = 0;
    let pageFarthest = 0;
    let annInView = false;
    let pageInView = false;
    // Where the page has its own creature and where Ann sees it, for a failure to tell which
    // side stood still.
    const track = [];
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
      const own = (await state()).player;
      track.push(`${own ? `${own.x.toFixed(0)},${own.y.toFixed(0)}` : '-'} / ${pageNow ? `${pageNow.x.toFixed(0)},${pageNow.y.toFixed(0)}` : '-'}`);
    }
    assert.ok(annInView, 'Ann is still in the page\'s view');
    assert.ok(annFarthest > 50, `the page sees Ann move (${annFarthest.toFixed(1)} units at most)`);
    assert.ok(pageInView, 'the page is still in Ann\'s view');
    assert.ok(pageFarthest > 50, `Ann sees the page move (${pageFarthest.toFixed(1)} units at most); ` +
              `the page's creature by the page / by Ann: ${track.join('; ')}\n${server.log().slice(-3000)}`);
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
  });

  // Ann eats a pellet the page knows of too: the server gives it to her, and it goes from the
  // page's field as from hers. The page hears of it only from the server, being elsewhere.
  test('a pellet Ann eats goes for both', async () => {
    // The page knows every pellet of the small arena (Ann's status lists only those near
    // her), so the pellet is picked from its list. A bot or the page itself may get there
    // first, which proves nothing; then another one.
    let eaten = null;
    let why = '';
    for (let attempt = 0; attempt < 6 && !eaten; ++attempt) {
      const ann = desktop.last();
      const from = (p, at) => Math.hypot(p.x - at.x, p.y - at.y);
      const known = (await pelletsOnPage()).filter((p) => p.mass > 0);
      // One alone, so that it is the one meal Ann's status names when she gets there (it names
      // the last of those a status covers), and nearer her than any other creature (the bots
      // eat on their way), when there is one such.
      const alone = known.filter((p) => known.every((q) => q === p || from(q, p) > 100));
      const first = alone.filter((p) => ann.players.every((o) => from(p, o) > from(p, ann) + 50));
      const choice = first.length > 0 ? first : alone.length > 0 ? alone : known;
      if (choice.length === 0) {
        why = 'the page knows no pellets';
        await sleep(500);
        continue;
      }
      const pellet = choice.reduce((a, b) => (from(b, ann) < from(a, ann) ? b : a));
      // Hers once a status names it as her last meal; another's once it has been gone from her
      // list for a second without that, close enough for her to list it. (A touch the server
      // turns down, her creature there a little ahead of its copy, puts it back on her list,
      // and she touches it again.)
      const since = desktop.statuses.length;
      let goneAt = 0;
      const outcome = await steerAnn(() => pellet, () => {
        const seen = desktop.statuses.slice(since);
        if (seen.some((s) => s.last_meal_id === pellet.id)) return 'hers';
        const s = seen[seen.length - 1];
        if (s && s.near.some((p) => p.id === pellet.id)) goneAt = 0;
        else if (!goneAt && s && from(pellet, s) < 250) goneAt = Date.now();
        return goneAt && Date.now() - goneAt > 1000 && 'another';
      }, 6000);
      if (outcome === 'hers') {
        eaten = pellet;
      } else {
        why = `pellet ${pellet.id} at (${pellet.x}, ${pellet.y}), ${from(pellet, ann).toFixed(0)} from Ann, ` +
            `${outcome === 'another' ? 'went to another creature' : 'stayed uneaten'} (${annSummary()})`;
      }
    }
    assert.ok(eaten, `no pellet eaten by Ann in six tries: ${why}`);
    await until(`pellet ${eaten.id} gone from the page`, async () => !(await pelletOnPage(eaten.id)), 5000)
        .catch((e) => { throw new Error(`${e.message}: the page still has ${JSON.stringify(eaten)}`); });
    await until(`pellet ${eaten.id} gone from Ann's list`, () => !desktop.last().near.some((p) => p.id === eaten.id), 5000);
    // Gone for good: a client that saw a creature touch a pellet takes it away at once, and
    // puts it back after a second of its match clock unless the server says it went (and
    // takes it away again while a creature still sits on it, so Ann leaves the spot first).
    const len = Math.hypot(eaten.x, eaten.y) || 1;
    const aside = {x: eaten.x - eaten.x / len * 250, y: eaten.y - eaten.y / len * 250};
    await steerAnnUntil(`Ann away from pellet ${eaten.id}`, () => aside, () => {
      const s = desktop.last();
      return Math.hypot(s.x - eaten.x, s.y - eaten.y) > 150;
    }, 5000);
    const pageFrom = (await state()).online.time;
    const annFrom = desktop.last().time;
    await until('a second and a half of both clocks', async () =>
      (await state()).online.time > pageFrom + 1.5 && desktop.last().time > annFrom + 1.5, 10000);
    assert.equal(await pelletOnPage(eaten.id), null, `pellet ${eaten.id} is back on the page`);
    assert.ok(!desktop.last().near.some((p) => p.id === eaten.id), `pellet ${eaten.id} is back at Ann's`);
  });

  // Ann closes in on the page's creature, the page lays a bomb from its bomb button, and Ann is
  // steered onto it: she dies by the page's bomb, and the page is credited.
  test('a bomb the page lays kills Ann', async () => {
    const before = await state();
    assert.ok(before.player && !before.player.dead, 'the page plays on');
    const pageAsAnnSees = () => desktop.last().players.find((p) => p.id === webId);
    // Towards each other; the page turns once, being slower to steer.
    await steerPage(desktop.last());
    await steerAnnUntil('Ann beside the page\'s creature', pageAsAnnSees, () => {
      const s = desktop.last();
      const seen = pageAsAnnSees();
      return seen && Math.hypot(seen.x - s.x, seen.y - s.y) < 150;
    }, 10000);

    const bomb = await page.waitFor("zorvoTest.state().targets.bomb", 'the bomb button', 5000);
    await page.tap((bomb.left + bomb.right) / 2 * WIDTH, (bomb.top + bomb.bottom) / 2 * HEIGHT);
    await page.waitFor(`zorvoTest.state().player.bombsLaid > ${before.player.bombsLaid}`, 'a bomb laid by the bomb button', 5000);

    // Onto the bomb as Ann knows it (where the page's creature was, until she does).
    let target = pageAsAnnSees() || {x: desktop.last().x, y: desktop.last().y};
    await steerAnnUntil('Ann killed by the page\'s bomb', () => {
      const known = desktop.last().bombs.find((b) => b.owner === webId);
      if (known) target = known;
      return target;
    }, () => desktop.last().died, 8000);
    assert.equal(desktop.last().killed_by, webId, `Ann killed by the page (${annSummary()})`);
    // The page is told of its kill, and Ann goes from its view.
    await until('the page credited with the kill', async () => (await state()).player.kills > before.player.kills, 5000);
    await until('Ann gone from the page', async () => !(await state()).online.players.some((p) => p.id === annId), 5000);
    assert.equal((await state()).player.dead, false, 'the page survives its own bomb');
  });
});
