// What the browser tests stand on: the built page, a zorvo-server serving it on 127.0.0.1 (the
// bootstrap endpoints on the same origin), and the desktop build for the reference picture.
// Paths come from the environment that scripts/test sets; every wait is bounded.
import {spawn, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const PAGE_DIR = process.env.ZORVO_WEB_PAGE || path.join(root, 'build-web/page');
export const SERVER_BIN = process.env.ZORVO_SERVER_BIN || path.join(root, 'build/zorvo-server');
export const DESKTOP_BIN = process.env.ZORVO_DESKTOP_BIN || path.join(root, 'build/zorvo');
// Where the tests leave the screenshots a person looks at (none when unset).
export const SHOTS_DIR = process.env.ZORVO_WEB_SHOTS || '';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A private folder in TMPDIR, removed by the returned function.
export function scratch(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  return {dir, remove: () => fs.rmSync(dir, {recursive: true, force: true})};
}

// zorvo-server with --web-root; resolves once it says which port its web service took.
export async function startServer() {
  const child = spawn(SERVER_BIN, [
    '--address', '127.0.0.1', '--port', '0', '--http-address', '127.0.0.1', '--http-port', '0',
    '--drain-ms', '0', '--web-root', PAGE_DIR,
  ], {stdio: ['ignore', 'ignore', 'pipe']});
  let log = '';
  const exited = new Promise((resolve) => child.on('exit', resolve));
  const port = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`zorvo-server said no port in 10 s:\n${log}`)), 10000);
    child.stderr.on('data', (chunk) => {
      log += chunk;
      const m = /web service http 127\.0\.0\.1:(\d+)/.exec(log);
      if (m) {
        clearTimeout(timer);
        resolve(Number(m[1]));
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`zorvo-server ended (${code}):\n${log}`));
    });
  });
  return {
    origin: `http://127.0.0.1:${port}`,
    async stop() {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
      await exited;
      clearTimeout(timer);
    },
  };
}

// The desktop build's offscreen picture of the same first-run menu, as PNG bytes.
export function desktopMenuPicture() {
  const work = scratch('zorvo-desktop-');
  try {
    const shot = path.join(work.dir, 'menu.png');
    const run = spawnSync(DESKTOP_BIN, [
      '--headless', '--frames', '240', '--screenshot', shot, '--data-dir', path.join(work.dir, 'data'),
    ], {encoding: 'utf8', timeout: 60000, env: {...process.env, TMPDIR: work.dir}});
    if (run.status !== 0) throw new Error(`the desktop build failed:\n${run.stdout}${run.stderr}`);
    return fs.readFileSync(shot);
  } finally {
    work.remove();
  }
}

export function saveShot(name, png) {
  if (!SHOTS_DIR) return;
  fs.mkdirSync(SHOTS_DIR, {recursive: true});
  fs.writeFileSync(path.join(SHOTS_DIR, name), png);
}
