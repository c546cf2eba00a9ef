// The host's memory against hostile backend answers: a node server answers the host's refresh with
// one of the rows below; the host's peak RSS (VmHWM) during the refresh and its RSS once the
// refresh is over are read from /proc. One fresh host per row.
//
//   node bench/host/hostile-backend-memory-bench.mjs [--widgets PATH/TO/quelt-widgets] [--limit S] [--rows 1,3]
//
// Without the refresh's own bounds a row can take gigabytes: --rows picks rows (1-based).
// A row's refresh is over when every placed widget has shown its first timeline, or after --limit
// seconds (default 150).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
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
const limitSeconds = Number(option('--limit', 150));

const workspaces = (count) => `{"data":[${Array.from({ length: count }, (_, i) => `{"id":"w${i}"}`).join(',')}]}`;
const taskItem = (id) => `{"id":"${id}","title":"Задача ${id}","boardId":"b1","boardName":"Доска","dueAt":"2030-01-01T00:00:00Z"}`;
const tasks = (workspace, count) =>
  `{"data":{"items":[${Array.from({ length: count }, (_, i) => taskItem(`${workspace}-${i}`)).join(',')}]}}`;
function nestedArrays(bytes) {
  const depth = Math.floor(bytes / 2);
  return '['.repeat(depth) + ']'.repeat(depth);
}
const emptyTasks = '{"data":{"items":[]}}';
const noTimer = '{"data":{"now":"2025-03-14T10:00:00Z"}}';

// What each row answers for the workspace list and for one workspace's tasks.
const rows = [
  { name: '30,000 workspace ids', workspaces: workspaces(30000), tasks: () => emptyTasks },
  { name: '500,000 workspace ids', workspaces: workspaces(500000), tasks: () => emptyTasks },
  { name: '7 MB of nested arrays', workspaces: nestedArrays(7 * 1024 * 1024), tasks: () => emptyTasks },
  { name: '10 workspaces x 105,000 tasks', workspaces: workspaces(10), tasks: (id) => tasks(id, 105000) },
];

function firstLine(child) {
  return new Promise((done, fail) => {
    createInterface({ input: child.stdout }).once('line', (line) => done(line.trim()));
    child.once('exit', (code) => fail(new Error(`exited with ${code}`)));
  });
}

function memoryKiB(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return { rss: Number(/VmRSS:\s+(\d+)/.exec(status)[1]), peak: Number(/VmHWM:\s+(\d+)/.exec(status)[1]) };
}

// Resolves once every placed widget's stream has brought a drawing after the placeholder.
async function refreshed(url) {
  const families = ['small', 'medium', 'large', 'extraLarge'];
  await Promise.all(families.map(async (family) => {
    const response = await fetch(`${url}events/${family}?since=1&run=bench`);
    const reader = response.body.getReader();
    let text = '';
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return;
      text += new TextDecoder().decode(value);
      // The placeholder is the first drawing (version 1); any later one is the first timeline's.
      // A quick refresh may be in before the stream opens, so the stream's first event can be it.
      const versions = [...text.matchAll(/"version":(\d+)/g)].map((match) => Number(match[1]));
      if (versions.some((version) => version >= 2)) return reader.cancel();
    }
  }));
}

async function measure(row) {
  const work = mkdtempSync(join(tmpdir(), 'quelt-hostile-bench-'));
  const runtime = join(work, 'run');
  const container = join(work, 'data', 'group-containers', 'Z9K4PQ7TXM.ru.quelt.desktop');
  mkdirSync(runtime, { mode: 0o700 });
  mkdirSync(container, { recursive: true, mode: 0o700 });
  const server = createServer((request, response) => {
    const url = new URL(request.url, 'http://x');
    let body = noTimer;
    if (url.pathname === '/api/workspaces') body = row.workspaces;
    else if (url.pathname === '/api/cards/my') body = row.tasks(url.searchParams.get('workspaceId'));
    response.writeHead(200, { 'content-type': 'application/json' }).end(body);
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  writeFileSync(join(container, 'widget-session.json'),
    JSON.stringify({ origin: `http://127.0.0.1:${server.address().port}`, cookie: 'sid=bench' }), { mode: 0o600 });
  const env = { ...process.env, XDG_DATA_HOME: join(work, 'data'), XDG_RUNTIME_DIR: runtime };
  const host = spawn(widgets, ['serve'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const started = Date.now();
  try {
    const url = await firstLine(host);
    let peak = 0;
    const sampler = setInterval(() => { try { peak = Math.max(peak, memoryKiB(host.pid).peak); } catch {} }, 50);
    // A stream cut off (the host out of memory, or killed at the end) is not a finished refresh.
    const ended = await Promise.race([refreshed(url).then(() => true, () => false),
      new Promise((done) => setTimeout(() => done(false), limitSeconds * 1000))]);
    const seconds = (Date.now() - started) / 1000;
    await new Promise((done) => setTimeout(done, 2000));  // the refresh's buffers are let go
    clearInterval(sampler);
    const after = memoryKiB(host.pid);
    peak = Math.max(peak, after.peak);
    console.log(`${row.name}: peak ${(peak / 1024).toFixed(1)} MiB, after ${(after.rss / 1024).toFixed(1)} MiB, ` +
      (ended ? `refresh over in ${seconds.toFixed(1)} s` : `refresh not over after ${limitSeconds} s`));
  } finally {
    host.kill('SIGKILL');
    server.closeAllConnections();
    server.close();
    rmSync(work, { recursive: true, force: true });
  }
}

const picked = option('--rows', null)?.split(',').map(Number) ?? rows.map((_, i) => i + 1);
for (const [i, row] of rows.entries()) if (picked.includes(i + 1)) await measure(row);
