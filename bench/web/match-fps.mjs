// Frames per second of an offline match in headless Chromium (WebGL on SwiftShader), and the
// time from navigation to the first menu frame. A benchmark, not a test: it prints figures.
//   taskset -c 2,3 node bench/web/match-fps.mjs [seconds]
// (the browser inherits the pinning). Uses the same page, server and browser as tests/web.
import {Browser} from '../../tests/web/browser.mjs';
import {sleep, startServer} from '../../tests/web/harness.mjs';

const seconds = Number(process.argv[2] || 60);
const WIDTH = 1280, HEIGHT = 720;
const centre = (b) => ({x: (b.left + b.right) / 2 * WIDTH, y: (b.top + b.bottom) / 2 * HEIGHT});

const server = await startServer();
const browser = await Browser.launch();
try {
  const page = await browser.newPage({width: WIDTH, height: HEIGHT});
  await page.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 1});
  const t0 = Date.now();
  await page.navigate(server.origin + '/');
  await page.waitFor("window.zorvoTest && zorvoTest.started() && zorvoTest.state().scene === 'menu'",
                     'menu', 120000);
  const firstMenuMs = Date.now() - t0;
  let s = await page.evaluate('zorvoTest.state()');
  await page.tap(centre(s.targets.play).x, centre(s.targets.play).y);
  for (let i = 0; i < 100; ++i) {
    s = await page.evaluate('zorvoTest.state()');
    if (s.scene === 'match' && s.targets.bomb) break;
    if (s.targets.dialogClose) await page.tap(centre(s.targets.dialogClose).x, centre(s.targets.dialogClose).y);
    await sleep(200);
  }
  await sleep(1000);
  const start = await page.evaluate('zorvoTest.state()');
  const started = Date.now();
  // The finger circles slowly, so the creature roams and the view keeps changing.
  await page.touch('touchStart', WIDTH / 2, HEIGHT / 2);
  let end = start;
  for (let k = 0; Date.now() - started < seconds * 1000; ++k) {
    const a = k * 0.05;
    await page.touch('touchMove', WIDTH / 2 + 150 * Math.cos(a), HEIGHT / 2 + 150 * Math.sin(a));
    await sleep(100);
    end = await page.evaluate('zorvoTest.state()');
    if (end.scene !== 'match') break;
  }
  await page.touch('touchEnd', WIDTH / 2, HEIGHT / 2);
  const wall = (Date.now() - started) / 1000;
  const frames = end.frames - start.frames;
  console.log(`first menu frame: ${firstMenuMs} ms after navigation`);
  console.log(`match: ${frames} frames in ${wall.toFixed(1)} s = ${(frames / wall).toFixed(1)} fps ` +
              `(${((end.frameMs - start.frameMs) / Math.max(1, frames)).toFixed(2)} ms of main thread a frame; ` +
              `ended ${end.scene === 'match' ? 'by the time limit' : 'by the match ending'})`);
} finally {
  await browser.close();
  await server.stop();
}
