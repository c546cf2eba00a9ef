// A person's page beside gallery loads that wait on a slow backend: the time of GET /widget/small
// while 10 gallery loads wait on a backend whose workspace list takes 1 s. Runs the real host on
// the demo backend.
//
//   node bench/host/gallery-latency-bench.mjs [--rounds N] [--widgets PATH/TO/quelt-widgets]
//
// --widgets runs another build of the host (e.g. the starting commit's, for a before figure).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const rounds = Number(option('--rounds', 10));
const widgets = option('--widgets', join(root, 'build', 'bin', 'quelt-widgets'));

function firstLine(child) {
  return new Promise((done, fail) => {
    createInterface({ input: child.stdout }).once('line', (line) => done(line.trim()));
    child.once('exit', (code) => fail(new Error(`exited with ${code}`)));
  });
}

// One GET on a connection of its own; resolves with the status and the time it took in ms.
function timedGet(url) {
  const started = process.hrtime.bigint();
  return new Promise((done) => {
    const req = request(url, { agent: false }, (response) => {
      response.resume();
      response.on('end', () => done({ status: response.statusCode, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
    });
    req.on('error', () => done({ status: 0, ms: Number(process.hrtime.bigint() - started) / 1e6 }));
    req.end();
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const work = mkdtempSync(join(tmpdir(), 'quelt-gallery-bench-'));
const runtime = join(work, 'run');
const container = join(work, 'data', 'group-containers', 'Z9K4PQ7TXM.ru.quelt.desktop');
mkdirSync(runtime, { mode: 0o700 });
mkdirSync(container, { recursive: true, mode: 0o700 });
const env = { ...process.env, XDG_DATA_HOME: join(work, 'data'), XDG_RUNTIME_DIR: runtime };

const backend = spawn(join(root, 'build', 'bin', 'quelt-demo-backend'),
  ['--port', '0', '--session-file', join(container, 'widget-session.json'), '--latency', 'workspaces=1000'],
  { env, stdio: ['ignore', 'pipe', 'inherit'] });
await firstLine(backend);
const host = spawn(widgets, ['serve'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
const url = await firstLine(host);

try {
  await new Promise((wake) => setTimeout(wake, 3000));  // the first timelines are in
  const alone = [];
  const beside = [];
  for (let i = 0; i < rounds; ++i) {
    alone.push((await timedGet(`${url}widget/small`)).ms);
    const galleries = Array.from({ length: 10 }, () => timedGet(url));
    await new Promise((wake) => setTimeout(wake, 100));  // the gallery loads have arrived
    const page = await timedGet(`${url}widget/small`);
    if (page.status !== 200) throw new Error(`page answered ${page.status}`);
    beside.push(page.ms);
    const answered = await Promise.all(galleries);
    if (answered.some((gallery) => gallery.status !== 200)) throw new Error('a gallery failed');
  }
  console.log(`/widget/small alone: median ${median(alone).toFixed(1)} ms, max ${Math.max(...alone).toFixed(1)} ms`);
  console.log(`/widget/small beside 10 gallery loads on a 1 s backend, ${rounds} rounds: ` +
    `median ${median(beside).toFixed(1)} ms, max ${Math.max(...beside).toFixed(1)} ms`);
} finally {
  host.kill('SIGTERM');
  backend.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
