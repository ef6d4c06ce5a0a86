// The browser build in Debian's headless Chromium (WebGL on SwiftShader): the page reaches the
// menu and looks like the desktop's, a finger steers and lays a bomb, a reload keeps the
// player's name and records, and the game still plays offline when every request fails.
// Run by scripts/test after scripts/build-web; 127.0.0.1 only, every wait bounded.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {Browser} from './browser.mjs';
import {desktopMenuPicture, saveShot, sleep, startServer} from './harness.mjs';
import {colourCount, decodePng, meanColour} from './png.mjs';

const WIDTH = 1280;
const HEIGHT = 720;
const MENU = "window.zorvoTest && zorvoTest.started() && zorvoTest.state().scene === 'menu'";

let server;
before(async () => { server = await startServer(); });
after(async () => { if (server) await server.stop(); });

const centre = (box) => ({x: (box.left + box.right) / 2 * WIDTH, y: (box.top + box.bottom) / 2 * HEIGHT});
const state = (page) => page.evaluate('zorvoTest.state()');

async function openPage(browser) {
  const page = await browser.newPage({width: WIDTH, height: HEIGHT});
  await page.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 1});
  return page;
}

// Waits for a target (a box the page reports) and taps its centre.
async function tapTarget(page, name, what) {
  const box = await page.waitFor(`zorvoTest.state().targets[${JSON.stringify(name)}]`, what, 20000);
  const {x, y} = centre(box);
  await page.tap(x, y);
}

// The page's own video elements that show and play (the tutorial's, over the canvas).
const PLAYING_VIDEOS = "[...document.querySelectorAll('video')]" +
    ".filter(v => v.style.display === 'block' && !v.error && v.currentTime > 0.2).length";

// From the menu into an offline match: Play, then (on a first play) the tutorial's close button,
// once the tutorial's video plays; the video goes with the tutorial.
async function startMatch(page) {
  await tapTarget(page, 'play', 'the menu shows its Play button');
  const deadline = Date.now() + 30000;
  let tutorial = false;
  while (Date.now() < deadline) {
    const s = await state(page);
    if (s.scene === 'match' && s.player && s.targets.bomb) {
      // The scene fades in; the HUD takes touches once it is in.
      await sleep(1000);
      if (tutorial) {
        assert.equal(await page.evaluate("document.querySelectorAll('video').length"), 0,
                     'the tutorial video went with the tutorial');
      }
      return state(page);
    }
    if (s.scene === 'menu' && s.targets.dialogClose) {
      if (!tutorial) {
        await page.waitFor(PLAYING_VIDEOS, 'the tutorial video playing over the canvas', 15000);
        tutorial = true;
        continue; // the dialog has settled meanwhile: its close button is read again
      }
      const {x, y} = centre(s.targets.dialogClose);
      await page.tap(x, y);
    }
    await sleep(200);
  }
  throw new Error('no offline match within 30 s\n' + page.console.slice(-15).join('\n'));
}

// A heading in whole degrees, counter-clockwise from +x, as the rules keep it.
const angleDifference = (a, b) => Math.abs(((a - b) % 360 + 540) % 360 - 180);

describe('the browser build', () => {
  test('the page loads to the main menu, drawn as the desktop draws it', async () => {
    const browser = await Browser.launch();
    try {
      const page = await openPage(browser);
      const started = Date.now();
      await page.navigate(server.origin + '/');
      await page.waitFor(MENU, 'the main menu', 60000);
      const firstMenuMs = Date.now() - started;
      console.log(`first menu frame ${firstMenuMs} ms after navigation`);
      // The big files come compressed, and the loading bar still counts the files' own bytes.
      const transfers = await page.evaluate(`JSON.stringify(performance.getEntriesByType('resource')
          .filter((e) => /zorvo\\.(wasm|data)$/.test(e.name))
          .map((e) => ({name: e.name, wire: e.encodedBodySize, file: e.decodedBodySize})))`);
      const files = JSON.parse(transfers);
      assert.equal(files.length, 2, transfers);
      for (const f of files) {
        console.log(`${f.name}: ${f.file} bytes, ${f.wire} on the wire`);
        assert.ok(f.wire > 0 && f.wire < 0.8 * f.file, `${f.name} came compressed: ${transfers}`);
      }
      const status = await page.evaluate("document.getElementById('status').textContent");
      const total = files.reduce((sum, f) => sum + f.file, 0) / 1048576;
      assert.equal(status, `Loading 100% (${total.toFixed(1)} of ${total.toFixed(1)} MB)`);
      await sleep(1500); // the menu's own entrance settles
      const png = await page.screenshot();
      saveShot('web-menu.png', png);
      const web = decodePng(png);
      assert.equal(web.width, WIDTH);
      assert.ok(colourCount(web) > 50, 'the screenshot is not blank');

      const desktop = decodePng(desktopMenuPicture());
      assert.equal(desktop.width, web.width);
      const s = await state(page);
      assert.equal(s.hasToken, true, 'the bootstrap answered through the browser: /auth gave a token');
      // The play button, the name field, the title, the records panel and bare floor.
      const regions = {
        play: s.targets.play,
        name: s.targets.name,
        title: {left: 0.37, top: 0.14, right: 0.63, bottom: 0.36},
        records: {left: 0.76, top: 0.23, right: 0.99, bottom: 0.78},
        floor: {left: 0.3, top: 0.9, right: 0.7, bottom: 0.98},
      };
      for (const [name, box] of Object.entries(regions)) {
        assert.ok(box, `the menu reports where its ${name} is`);
        const a = meanColour(web, box), b = meanColour(desktop, box);
        const distance = Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
        assert.ok(distance < 12, `${name}: web ${a.map(Math.round)} vs desktop ${b.map(Math.round)}`);
      }
      // The Play button is green on both, the floor dark: the comparison compares something.
      const play = meanColour(web, regions.play);
      assert.ok(play[1] > play[0] + 40 && play[1] > play[2] + 40, `play is green: ${play}`);
    } finally {
      await browser.close();
    }
  });

  describe('a player on a phone', () => {
    let browser;
    let page;
    let recordBefore;
    before(async () => {
      browser = await Browser.launch();
      page = await openPage(browser);
    });
    after(async () => { if (browser) await browser.close(); });

    test('a touch drag steers the creature and the bomb button lays a bomb', async () => {
      await page.navigate(server.origin + '/');
      await page.waitFor(MENU, 'the main menu', 60000);
      // The nickname is typed into the menu's field as a phone keyboard would.
      await tapTarget(page, 'name', 'the name field');
      await page.waitFor("document.activeElement && document.activeElement.id === 'zorvo-text'",
                         'the text field has the keyboard');
      await page.send('Input.insertText', {text: 'Zed'});
      await page.send('Input.dispatchKeyEvent', {type: 'keyDown', key: 'Enter', code: 'Enter',
                                                 windowsVirtualKeyCode: 13});
      await page.send('Input.dispatchKeyEvent', {type: 'keyUp', key: 'Enter', code: 'Enter',
                                                 windowsVirtualKeyCode: 13});
      await page.waitFor("zorvoTest.state().scene === 'menu'", 'still on the menu');

      // A bot may kill the creature before the drag is judged: that is the game, not the
      // steering, so the drag is tried again in a new match (a few times at most).
      let begin, held, later, target, radians;
      for (let attempt = 1; ; ++attempt) {
        if (attempt > 1) {
          await page.navigate(server.origin + '/');
          await page.waitFor(MENU, 'the main menu', 60000);
        }
        begin = await startMatch(page);
        assert.equal(begin.name, 'Zed', 'the typed name is the player name');
        // Steer away from where the creature faces: a drag from the middle of the screen.
        target = (begin.player.angle + 180) % 360;
        radians = target * Math.PI / 180;
        const from = {x: WIDTH / 2, y: HEIGHT / 2};
        const to = {x: from.x + 220 * Math.cos(radians), y: from.y - 220 * Math.sin(radians)};
        await page.touch('touchStart', from.x, from.y);
        for (let i = 1; i <= 10; ++i) {
          await page.touch('touchMove', from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10);
          await sleep(30);
        }
        await sleep(1200);
        held = await state(page);
        await sleep(600);
        later = await state(page);
        await page.touch('touchEnd', to.x, to.y);
        const alive = (s) => s.scene === 'match' && s.player && !s.player.dead;
        if (alive(held) && alive(later)) break;
        assert.ok(attempt < 3, 'the creature was killed during the drag in three matches running');
      }
      assert.ok(angleDifference(later.player.angle, target) <= 25,
                `heading ${later.player.angle} follows the drag towards ${target} (from ${begin.player.angle})`);
      const moved = (later.player.x - held.player.x) * Math.cos(radians) +
                    (later.player.y - held.player.y) * Math.sin(radians);
      assert.ok(moved > 20, `the creature moves the way it was steered (${moved.toFixed(1)} units)`);

      await tapTarget(page, 'bomb', 'the bomb button');
      const dropped = await page.waitFor(
          `(s => s.player && s.player.bombsLaid > ${begin.player.bombsLaid} && s)(zorvoTest.state())`,
          'a bomb laid by the bomb button', 5000);
      assert.ok(dropped.player.activeBombs >= 1, 'the bomb is on the field');
      await sleep(300);
      saveShot('web-match.png', await page.screenshot());

      // Out through the exit dialog, as a player leaves: the match's record is written.
      await tapTarget(page, 'exit', 'the exit button');
      await page.waitFor("zorvoTest.button('Yes')", 'the exit dialog', 10000);
      await sleep(800); // the dialog pops in; its buttons are where they stay once it has
      const yes = await page.evaluate("zorvoTest.button('Yes')");
      await page.tap(centre(yes).x, centre(yes).y);
      recordBefore = await page.waitFor(
          `(s => s.scene === 'menu' && s.lastTime > 0 && s)(zorvoTest.state())`, 'back on the menu', 20000);
    });

    test('a reload keeps the nickname and the last match', async () => {
      assert.ok(recordBefore, 'the match before this one ended');
      await page.waitFor('(p => p[0] === p[1])(zorvoTest.state().persists)',
                         'the profile handed to IndexedDB', 10000);
      await page.reload();
      await page.waitFor(MENU, 'the main menu after the reload', 60000);
      const s = await state(page);
      assert.equal(s.name, 'Zed');
      assert.equal(s.lastScore, recordBefore.lastScore);
      assert.ok(Math.abs(s.lastTime - recordBefore.lastTime) < 0.05, `${s.lastTime} vs ${recordBefore.lastTime}`);
      assert.equal(s.highScore, recordBefore.highScore);
    });
  });

  test('without WebGL the page says so instead of loading', async () => {
    const browser = await Browser.launch({extraArgs: ['--disable-webgl', '--disable-3d-apis']});
    try {
      const page = await openPage(browser);
      await page.navigate(server.origin + '/');
      const text = await page.waitFor(
          "getComputedStyle(document.getElementById('problem')).display !== 'none' && " +
              "document.getElementById('problem-text').textContent",
          'the message about WebGL', 20000);
      assert.match(text, /WebGL/);
      assert.equal(await page.evaluate(`!!document.querySelector('script[src="zorvo.js"]')`), false,
                   'the game is not loaded');
    } finally {
      await browser.close();
    }
  });

  test('with every request failing the page still reaches the menu and plays offline', async () => {
    const browser = await Browser.launch();
    try {
      const page = await openPage(browser);
      // The page's own files load; everything else it asks for (the token, the bot names, the
      // tuning document, anything) fails as an unreachable network does.
      const pageFiles = new Set(['/', '/index.html', '/zorvo.js', '/zorvo.wasm', '/zorvo.data']);
      const refused = [];
      browser.on((m) => {
        if (m.sessionId !== page.sessionId || m.method !== 'Fetch.requestPaused') return;
        const url = new URL(m.params.request.url);
        if (url.origin === server.origin && pageFiles.has(url.pathname)) {
          page.send('Fetch.continueRequest', {requestId: m.params.requestId}).catch(() => {});
        } else {
          refused.push(url.pathname);
          page.send('Fetch.failRequest', {requestId: m.params.requestId, errorReason: 'InternetDisconnected'})
              .catch(() => {});
        }
      });
      await page.send('Fetch.enable', {patterns: [{urlPattern: '*'}]});
      await page.navigate(server.origin + '/');
      await page.waitFor(MENU, 'the main menu without a network', 60000);
      assert.ok(refused.includes('/auth'), `the bootstrap was asked for and refused: ${refused}`);
      assert.equal((await state(page)).hasToken, false);
      const begin = await startMatch(page);
      await sleep(1000);
      const later = await state(page);
      assert.equal(later.scene, 'match');
      assert.ok(later.frames > begin.frames + 20, 'the match runs');

      // The tab goes out of sight (another app, a locked phone): the frames stop and the profile
      // is handed to IndexedDB; back in sight, they run again.
      const setHidden = (hidden) => page.evaluate(`(() => {
        Object.defineProperty(document, 'hidden', {configurable: true, get: () => ${hidden}});
        Object.defineProperty(document, 'visibilityState', {configurable: true,
                                                            get: () => '${hidden ? 'hidden' : 'visible'}'});
        document.dispatchEvent(new Event('visibilitychange'));
        return true;
      })()`);
      const shown = await state(page);
      await setHidden(true);
      const hiddenAt = await state(page);
      await sleep(600);
      const stillHidden = await state(page);
      assert.ok(stillHidden.frames - hiddenAt.frames <= 1, 'no frames run while the page is hidden');
      assert.ok(stillHidden.persists[0] > shown.persists[0], 'hiding hands the profile to IndexedDB');
      await setHidden(false);
      await page.waitFor(`zorvoTest.state().frames > ${stillHidden.frames + 20}`, 'frames again once shown', 5000);

      // The phone turned upright: the canvas follows the new size and density, and the page
      // asks for the phone to be turned back.
      await page.send('Emulation.setDeviceMetricsOverride',
                      {width: 390, height: 844, deviceScaleFactor: 2, mobile: true});
      const size = await page.waitFor(
          "(c => c.width === 780 && c.height === 1688 && [c.width, c.height])(document.getElementById('canvas'))",
          'the canvas drawn at the new size times the pixel ratio', 5000);
      assert.deepEqual(size, [780, 1688]);
      assert.equal(await page.evaluate("getComputedStyle(document.getElementById('turn')).display"), 'block');
      const turned = await state(page);
      await page.waitFor(`zorvoTest.state().frames > ${turned.frames + 30}`, 'frames after the turn', 5000);
    } finally {
      await browser.close();
    }
  });
});
