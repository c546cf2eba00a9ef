// What the host costs the backend: the requests it sends at start, per reload instant with no page
// open, with one family shown and with all four, and per gallery load; and from them, requests per
// hour. Runs the real host against a backend in this process that counts every request (three
// workspaces: one round is 5 requests).
//
//   node bench/host/backend-requests-bench.mjs [--widgets PATH/TO/quelt-widgets]
//
// A reload instant comes every 15 minutes; the bench does not wait for them: a reload datagram
// (the addon's reloadAllTimelines) marks every timeline due just as an instant does, so each
// "per reload instant" figure is measured with one datagram. --widgets runs another build of the
// host (e.g. the starting commit's, for a before figure).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { createServer, request } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const widgets = option('--widgets', join(root, 'build', 'bin', 'quelt-widgets'));
const families = ['small', 'medium', 'large', 'extraLarge'];
const instantsPerHour = 4;
const quietMs = 1500;  // a round is over when the backend has heard nothing for this long

function firstLine(child) {
  return new Promise((done, fail) => {
    createInterface({ input: child.stdout }).once('line', (line) => done(line.trim()));
    child.once('exit', (code) => fail(new Error(`exited with ${code}`)));
  });
}

// The backend: three workspaces of two tasks each, a running timer; every request counted.
let requests = [];
let lastRequest = Date.now();
const task = (id) => ({ id, title: `Задача ${id}`, boardId: 'b1', boardName: 'Доска', doneColumn: { id: 'done' } });
const backend = createServer((req, res) => {
  requests.push(`${req.method} ${req.url}`);
  lastRequest = Date.now();
  req.resume();
  const url = new URL(req.url, 'http://backend');
  let body;
  if (url.pathname === '/api/workspaces') body = { data: [{ id: 'w1' }, { id: 'w2' }, { id: 'w3' }] };
  else if (url.pathname === '/api/cards/my') {
    const w = url.searchParams.get('workspaceId');
    body = { data: { items: [task(`${w}-a`), task(`${w}-b`)] } };
  } else if (url.pathname === '/api/users/me/timer') body = { data: { now: new Date().toISOString() } };
  else body = { data: {} };
  res.writeHead(200, { 'content-type': 'application/json' });
  res.end(JSON.stringify(body));
});
await new Promise((done) => backend.listen(0, '127.0.0.1', done));

const work = mkdtempSync(join(tmpdir(), 'quelt-requests-bench-'));
const runtime = join(work, 'run');
const container = join(work, 'data', 'group-containers', 'Z9K4PQ7TXM.ru.quelt.desktop');
mkdirSync(runtime, { mode: 0o700 });
mkdirSync(container, { recursive: true, mode: 0o700 });
writeFileSync(join(container, 'widget-session.json'),
  JSON.stringify({ origin: `http://127.0.0.1:${backend.address().port}`, cookie: 'sid=bench' }), { mode: 0o600 });
const env = { ...process.env, XDG_DATA_HOME: join(work, 'data'), XDG_RUNTIME_DIR: runtime };
process.env.XDG_RUNTIME_DIR = runtime;
const addon = createRequire(import.meta.url)(join(root, 'build', 'bin', 'tilepush-x86_64.node'));

// Resolves once the backend has heard nothing for quietMs, with the requests since `from`.
async function settle(from) {
  await new Promise((wake) => setTimeout(wake, quietMs));
  while (Date.now() - lastRequest < quietMs) await new Promise((wake) => setTimeout(wake, 100));
  return requests.length - from;
}

// An open stream of one family, as a placed widget's page holds it.
function openStream(url, family) {
  return new Promise((done) => {
    const req = request(`${url}events/${family}?since=0`, { agent: false }, (response) => {
      response.on('data', () => {});
      done(() => req.destroy());
    });
    req.on('error', () => {});
    req.end();
  });
}

function get(url) {
  return new Promise((done, fail) => {
    const req = request(url, { agent: false }, (response) => {
      response.resume();
      response.on('end', () => done(response.statusCode));
    });
    req.on('error', fail);
    req.end();
  });
}

async function perInstant() {
  const from = requests.length;
  addon.reloadAllTimelines();
  return settle(from);
}

const host = spawn(widgets, ['serve', '--port', '0'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
const url = await firstLine(host);
try {
  const atStart = await settle(0);
  const noPage = await perInstant();

  let from = requests.length;
  const one = [await openStream(url, 'small')];
  const firstShown = await settle(from);
  const oneShown = await perInstant();

  const rest = await Promise.all(families.slice(1).map((family) => openStream(url, family)));
  await settle(requests.length);
  const allShown = await perInstant();
  for (const close of [...one, ...rest]) close();
  await settle(requests.length);

  from = requests.length;
  if ((await get(url)) !== 200) throw new Error('the gallery failed');
  const perGallery = await settle(from);

  const row = (what, count, perHour) => console.log(`${what.padEnd(44)} ${String(count).padStart(4)}` +
    (perHour === undefined ? '' : `   ${String(perHour).padStart(5)} per hour`));
  console.log('backend requests (three workspaces: one round is 5 requests)');
  row('at start, no page', atStart);
  row('per reload instant, no page', noPage, noPage * instantsPerHour);
  row('first page of one family after a quiet spell', firstShown);
  row('per reload instant, one family shown', oneShown, oneShown * instantsPerHour);
  row('per reload instant, all four shown', allShown, allShown * instantsPerHour);
  row('per gallery load', perGallery);
} finally {
  host.kill('SIGTERM');
  backend.close();
  backend.closeAllConnections();
  rmSync(work, { recursive: true, force: true });
}
