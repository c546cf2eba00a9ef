// Cost of one reloadAllTimelines call, against an empty native function of the same addon.
//
//   node bench/tilepush/reload-bench.mjs BENCH_ADDON RECEIVER
//   (or: cmake --build build --target tilepush-bench)
//
// Each case runs in a fresh node process whose environment points the addon at a private folder.
// Per case: 10,000 warm-up calls, then 100,000 calls each timed alone (median, 99th percentile; the
// timer's own cost is in every figure, the empty function shows it), then 100,000 calls timed as one
// loop (mean, no timer in the loop).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, resolve as resolvePath } from 'node:path';
import { fileURLToPath } from 'node:url';

const calls = 100_000;
const warmUp = 10_000;

function measure(addonPath, exportName) {
  const fn = createRequire(import.meta.url)(addonPath)[exportName];  // addons load through require
  for (let i = 0; i < warmUp; i++) fn();
  const samples = new Float64Array(calls);
  for (let i = 0; i < calls; i++) {
    const start = process.hrtime.bigint();
    fn();
    samples[i] = Number(process.hrtime.bigint() - start);
  }
  samples.sort();
  const loopStart = process.hrtime.bigint();
  for (let i = 0; i < calls; i++) fn();
  const loopMean = Number(process.hrtime.bigint() - loopStart) / calls;
  return { median: samples[calls >> 1], p99: samples[Math.floor(calls * 0.99)], loopMean };
}

function runCase(addonPath, exportName, environment) {
  const child = spawn(process.execPath, [fileURLToPath(import.meta.url), '--measure', addonPath, exportName], {
    env: { PATH: process.env.PATH, ...environment },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  return new Promise((resolve, reject) =>
    child.on('exit', (status) => (status === 0 ? resolve(JSON.parse(output)) : reject(new Error(`case ${exportName} failed`)))));
}

async function startReceiver(receiverPath, socketPath, mode) {
  const child = spawn(receiverPath, [socketPath, mode], { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.setEncoding('utf8');
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      output += chunk;
      if (output.startsWith('ready\n')) resolve();
    });
    child.on('exit', () => reject(new Error('receiver did not start')));
  });
  return {
    stop: () => new Promise((resolve) => {
      child.on('exit', () => resolve(output.split('\n').slice(1, -1)));
      child.stdin.end();
    }),
  };
}

async function main(args) {
  if (args.length !== 2) {
    console.error('usage: node reload-bench.mjs BENCH_ADDON RECEIVER');
    process.exit(2);
  }
  const [addonPath, receiverPath] = args.map((path) => resolvePath(path));
  const scratch = mkdtempSync(join(tmpdir(), 'tilepush-bench-'));
  let folders = 0;
  const runtimeDir = () => {
    const dir = join(scratch, String(++folders));
    mkdirSync(dir, { mode: 0o700 });
    return dir;
  };
  const socketIn = (dir) => join(dir, 'ru.quelt.widget-host.sock');

  const cases = [
    { name: 'empty native function', exportName: 'empty', setup: () => ({ dir: runtimeDir() }) },
    { name: 'reload, nothing listening', exportName: 'reloadAllTimelines', setup: () => ({ dir: runtimeDir() }) },
    { name: 'reload, runtime folder missing', exportName: 'reloadAllTimelines', setup: () => ({ dir: join(scratch, 'missing') }) },
    { name: 'reload, host reading', exportName: 'reloadAllTimelines', setup: () => ({ dir: runtimeDir(), receiver: '--count' }) },
    { name: 'reload, host not reading (queue full)', exportName: 'reloadAllTimelines', setup: () => ({ dir: runtimeDir(), receiver: '--hold' }) },
    { name: 'stateless reload, nothing listening', exportName: 'reloadStateless', setup: () => ({ dir: runtimeDir() }) },
    { name: 'stateless reload, host reading', exportName: 'reloadStateless', setup: () => ({ dir: runtimeDir(), receiver: '--count' }) },
  ];

  const rows = [];
  for (const benchCase of cases) {
    const { dir, receiver } = benchCase.setup();
    const host = receiver ? await startReceiver(receiverPath, socketIn(dir), receiver) : null;
    const figures = await runCase(addonPath, benchCase.exportName, { XDG_RUNTIME_DIR: dir });
    const lines = host ? await host.stop() : [];
    const delivered = receiver === '--count' ? Number(lines[0]) : receiver === '--hold' ? lines.length : 0;
    rows.push({ case: benchCase.name, ...figures, delivered });
  }
  rmSync(scratch, { recursive: true, force: true });

  const base = rows[0];
  const total = calls + warmUp + calls;
  console.log(`node ${process.version}, ${calls} timed calls per case (times in ns)`);
  console.log('case'.padEnd(40) + 'median  +empty    p99  loop mean  delivered/' + total);
  for (const row of rows) {
    console.log(row.case.padEnd(40) + String(row.median).padStart(6) + String(row.median - base.median).padStart(8) +
      String(row.p99).padStart(7) + row.loopMean.toFixed(0).padStart(11) + String(row.delivered).padStart(11));
  }
}

if (process.argv[2] === '--measure') {
  console.log(JSON.stringify(measure(process.argv[3], process.argv[4])));
} else {
  await main(process.argv.slice(2));
}
