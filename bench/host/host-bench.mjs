// Widget host figures: time from a reload datagram to updated pages, memory across 1,000 reloads,
// and the CPU an idle host uses over a minute. Runs the real host on the demo backend.
//
//   node bench/host/host-bench.mjs [--reloads N] [--idle-seconds S]
//
// Needs a build (build/bin/quelt-widgets, quelt-demo-backend, tilepush-x86_64.node).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const bin = (name) => join(root, 'build', 'bin', name);
const argument = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const reloads = argument('--reloads', 1000);
const idleSeconds = argument('--idle-seconds', 60);
const families = ['small', 'medium', 'large', 'extraLarge'];
const ticksPerSecond = 100;

function firstLine(child) {
  return new Promise((done, fail) => {
    createInterface({ input: child.stdout }).once('line', (line) => done(line.trim()));
    child.once('exit', (code) => fail(new Error(`exited with ${code}`)));
  });
}

function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond;
}

function rssKiB(pid) {
  return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}

// Follows one widget's stream and resolves waiters when its version passes a mark.
async function follow(url, family) {
  const stream = { version: 0, waiters: [] };
  const response = await fetch(`${url}events/${family}?since=0`);
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let buffered = '';
  (async () => {
    for (;;) {
      const { value, done } = await reader.read();
      if (done) return;
      buffered += decoder.decode(value, { stream: true });
      let end;
      while ((end = buffered.indexOf('\n\n')) >= 0) {
        const event = buffered.slice(0, end);
        buffered = buffered.slice(end + 2);
        const data = event.split('\n').find((line) => line.startsWith('data: '));
        if (!data) continue;
        stream.version = JSON.parse(data.slice(6)).version;
        stream.waiters = stream.waiters.filter(([mark, wake]) => (stream.version > mark ? (wake(), false) : true));
      }
    }
  })().catch(() => {});
  stream.cancel = () => reader.cancel().catch(() => {});
  return stream;
}

const passed = (stream, mark) => new Promise((wake) => {
  if (stream.version > mark) wake();
  else stream.waiters.push([mark, wake]);
});

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

const work = mkdtempSync(join(tmpdir(), 'quelt-host-bench-'));
const runtime = join(work, 'run');
const container = join(work, 'data', 'group-containers', 'Z9K4PQ7TXM.ru.quelt.desktop');
mkdirSync(runtime, { mode: 0o700 });
mkdirSync(container, { recursive: true, mode: 0o700 });
const env = { ...process.env, XDG_DATA_HOME: join(work, 'data'), XDG_RUNTIME_DIR: runtime };
process.env.XDG_RUNTIME_DIR = runtime;

const backend = spawn(bin('quelt-demo-backend'), ['--port', '0', '--session-file', join(container, 'widget-session.json')],
  { env, stdio: ['ignore', 'pipe', 'inherit'] });
await firstLine(backend);
const host = spawn(bin('quelt-widgets'), ['serve'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
const url = await firstLine(host);
const addon = createRequire(import.meta.url)(bin('tilepush-x86_64.node'));

try {
  const streams = await Promise.all(families.map((family) => follow(url, family)));
  await Promise.all(streams.map((stream) => passed(stream, 1)));  // placeholder, then the first timeline

  const latencies = [];
  let rssAfter100 = 0;
  for (let i = 0; i < reloads; ++i) {
    const marks = streams.map((stream) => stream.version);
    const started = process.hrtime.bigint();
    addon.reloadAllTimelines();
    await Promise.all(streams.map((stream, k) => passed(stream, marks[k])));
    latencies.push(Number(process.hrtime.bigint() - started) / 1e6);
    if (i === 99) rssAfter100 = rssKiB(host.pid);
  }
  const rssAfterAll = rssKiB(host.pid);
  console.log(`reload datagram to all four pages updated, ${reloads} reloads: median ${median(latencies).toFixed(2)} ms, ` +
    `p95 ${percentile(latencies, 0.95).toFixed(2)} ms, max ${Math.max(...latencies).toFixed(2)} ms`);
  console.log(`host RSS after 100 reloads ${rssAfter100} KiB, after ${reloads} reloads ${rssAfterAll} KiB`);

  for (const stream of streams) stream.cancel();
  await new Promise((wake) => setTimeout(wake, 1000));
  const before = cpuSeconds(host.pid);
  await new Promise((wake) => setTimeout(wake, idleSeconds * 1000));
  const used = cpuSeconds(host.pid) - before;
  console.log(`idle host CPU over ${idleSeconds} s: ${used.toFixed(2)} s`);
} finally {
  host.kill('SIGTERM');
  backend.kill('SIGTERM');
  rmSync(work, { recursive: true, force: true });
}
