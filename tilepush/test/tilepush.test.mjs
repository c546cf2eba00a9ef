// The addon as the desktop shell sees it, loaded into real Node.js processes and workers. A stand-in
// receiver (tilepush-test-receiver) binds the widget host's socket in a private folder.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const addonPath = process.env.TILEPUSH_ADDON;
const receiverPath = process.env.TILEPUSH_RECEIVER;
const containerName = join('group-containers', 'Z9K4PQ7TXM.ru.quelt.desktop');
const hostSocketName = 'ru.quelt.widget-host.sock';
const message = 'reloadAllTimelines';
const guard = { timeout: 60_000 };  // a call that blocks would otherwise hang the run

let scratch;
before(() => {
  assert.ok(addonPath && receiverPath, 'TILEPUSH_ADDON and TILEPUSH_RECEIVER must name the built files');
  scratch = mkdtempSync(join(tmpdir(), 'tilepush-'));
});
after(() => rmSync(scratch, { recursive: true, force: true }));

let folderCount = 0;
function privateFolder(...parts) {
  const folder = join(scratch, String(++folderCount), ...parts);
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  return folder;
}

// Starts the receiver bound at socketPath; stop() closes its input and gives the datagrams it got.
async function startReceiver(socketPath, mode) {
  const child = spawn(receiverPath, mode ? [socketPath, mode] : [socketPath], { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.setEncoding('utf8');
  const exited = new Promise((resolve) => child.on('exit', resolve));
  await new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      output += chunk;
      if (output.startsWith('ready\n')) resolve();
    });
    exited.then((status) => reject(new Error(`receiver exited with ${status} before binding ${socketPath}`)));
  });
  return {
    async stop() {
      child.stdin.end();
      assert.equal(await exited, 0);
      return output.split('\n').slice(1, -1).map((hex) => Buffer.from(hex, 'hex').toString('latin1'));
    },
  };
}

// Runs code in a fresh node process whose environment holds only what the case gives.
function runNode(code, environment) {
  const env = { PATH: process.env.PATH, TILEPUSH_ADDON: addonPath, ...environment };
  const child = spawn(process.execPath, ['-e', code], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (chunk) => (stdout += chunk));
  child.stderr.on('data', (chunk) => (stderr += chunk));
  return new Promise((resolve) => child.on('exit', (status) => resolve({ status, stdout, stderr })));
}

// Loads the addon, calls it `count` times with varied arguments, prints each result's type.
const callScript = (count) => `
  const { reloadAllTimelines } = require(process.env.TILEPUSH_ADDON);
  const argumentLists = [[], [1, 'two', { three: 3 }], [null, undefined, () => {}]];
  const results = [];
  for (let i = 0; i < ${count}; i++) results.push(typeof reloadAllTimelines(...argumentLists[i % 3]));
  console.log(JSON.stringify(results));
`;

async function callInChild(count, environment) {
  const run = await runNode(callScript(count), environment);
  assert.equal(run.status, 0, run.stderr);
  assert.equal(run.stderr, '');
  assert.deepEqual(JSON.parse(run.stdout), Array(count).fill('undefined'));
}

// This process loads the addon too: point it at a private folder so no real host hears it.
let here;
function loadHere() {
  if (!here) {
    process.env.XDG_RUNTIME_DIR = privateFolder('here');
    here = createRequire(import.meta.url)(addonPath);
  }
  return here;
}

test('require gives an object whose one property reloadAllTimelines is a function', () => {
  const addon = loadHere();
  assert.equal(typeof addon, 'object');
  assert.deepEqual(Object.keys(addon), ['reloadAllTimelines']);
  assert.equal(typeof addon.reloadAllTimelines, 'function');
  assert.equal(addon.reloadAllTimelines.name, 'reloadAllTimelines');
});

test('calls with no argument, several arguments or another receiver return undefined', () => {
  const { reloadAllTimelines } = loadHere();
  assert.equal(reloadAllTimelines(), undefined);
  assert.equal(reloadAllTimelines(1, 'a', {}, [], null, undefined, Symbol('s'), 10n), undefined);
  assert.equal(reloadAllTimelines.call(null), undefined);
  assert.equal(reloadAllTimelines.apply({ any: 'receiver' }, [() => {}]), undefined);
});

test('the socket in XDG_RUNTIME_DIR receives exactly one datagram per call, the container none', guard, async () => {
  const runtimeDir = privateFolder('run');
  const dataHome = privateFolder('data');
  mkdirSync(join(dataHome, containerName), { recursive: true });
  const host = await startReceiver(join(runtimeDir, hostSocketName));
  const container = await startReceiver(join(dataHome, containerName, 'widget-host.sock'));
  await callInChild(5, { XDG_RUNTIME_DIR: runtimeDir, XDG_DATA_HOME: dataHome });
  assert.deepEqual(await host.stop(), Array(5).fill(message));
  assert.deepEqual(await container.stop(), []);
});

const fallbackCases = [
  { name: 'no XDG_RUNTIME_DIR: XDG_DATA_HOME', environment: (dir) => ({ XDG_DATA_HOME: dir, HOME: '/nonexistent' }), dataHome: (dir) => dir },
  { name: 'relative XDG_RUNTIME_DIR: XDG_DATA_HOME', environment: (dir) => ({ XDG_RUNTIME_DIR: 'run', XDG_DATA_HOME: dir }), dataHome: (dir) => dir },
  { name: 'no XDG_DATA_HOME: HOME', environment: (dir) => ({ HOME: dir }), dataHome: (dir) => join(dir, '.local', 'share') },
  { name: 'relative XDG_DATA_HOME: HOME', environment: (dir) => ({ XDG_DATA_HOME: 'data', HOME: dir }), dataHome: (dir) => join(dir, '.local', 'share') },
];

for (const fallback of fallbackCases) {
  test(`the container socket receives one datagram per call (${fallback.name})`, guard, async () => {
    const dir = privateFolder('fallback');
    const container = join(fallback.dataHome(dir), containerName);
    mkdirSync(container, { recursive: true, mode: 0o700 });
    const host = await startReceiver(join(container, 'widget-host.sock'));
    await callInChild(3, fallback.environment(dir));
    assert.deepEqual(await host.stop(), Array(3).fill(message));
  });
}

const nobodyListeningCases = [
  { name: 'the runtime folder is missing', environment: () => ({ XDG_RUNTIME_DIR: join(scratch, 'missing', 'run') }) },
  { name: 'no socket in the runtime folder', environment: () => ({ XDG_RUNTIME_DIR: privateFolder('empty') }) },
  { name: 'no runtime folder and no container', environment: () => ({}) },
  { name: 'the socket path is too long for an address', environment: () => ({ XDG_RUNTIME_DIR: join(scratch, 'd'.repeat(200)) }) },
  {
    name: 'a socket file left behind by a stopped host',
    async environment() {
      const runtimeDir = privateFolder('stale');
      await startReceiver(join(runtimeDir, hostSocketName), '--stale');
      return { XDG_RUNTIME_DIR: runtimeDir };
    },
  },
];

for (const nobody of nobodyListeningCases) {
  test(`with nothing listening the call returns and does not throw (${nobody.name})`, guard, async () => {
    await callInChild(3, await nobody.environment());
  });
}

test('a host that does not read fills its queue and the calls still return', guard, async () => {
  const runtimeDir = privateFolder('full');
  const host = await startReceiver(join(runtimeDir, hostSocketName), '--hold');
  const calls = 500;
  await callInChild(calls, { XDG_RUNTIME_DIR: runtimeDir });
  const received = await host.stop();
  assert.ok(received.length > 0 && received.length < calls, `received ${received.length} of ${calls}`);
  assert.deepEqual(received, Array(received.length).fill(message));
});

// Two workers load the addon side by side before the main thread does, then a third after they end.
const workerScript = `
  const { Worker } = require('node:worker_threads');
  const workerCode = \`
    const { parentPort } = require('node:worker_threads');
    const addon = require(process.env.TILEPUSH_ADDON);
    const results = [typeof addon.reloadAllTimelines];
    for (let i = 0; i < 3; i++) results.push(typeof addon.reloadAllTimelines(i));
    parentPort.postMessage(results);
  \`;
  function runWorker() {
    return new Promise((resolve, reject) => {
      const worker = new Worker(workerCode, { eval: true });
      let results;
      worker.on('message', (message) => (results = message));
      worker.on('error', reject);
      worker.on('exit', (code) => (code === 0 ? resolve(results) : reject(new Error('exit ' + code))));
    });
  }
  (async () => {
    const side = await Promise.all([runWorker(), runWorker()]);
    const main = typeof require(process.env.TILEPUSH_ADDON).reloadAllTimelines();
    const later = await runWorker();
    console.log(JSON.stringify({ side, main, later }));
  })();
`;

test('the addon loads and sends from worker threads and from the main thread together', guard, async () => {
  const runtimeDir = privateFolder('workers');
  const host = await startReceiver(join(runtimeDir, hostSocketName));
  const run = await runNode(workerScript, { XDG_RUNTIME_DIR: runtimeDir });
  assert.equal(run.status, 0, run.stderr);
  const workerResults = ['function', 'undefined', 'undefined', 'undefined'];
  assert.deepEqual(JSON.parse(run.stdout), { side: [workerResults, workerResults], main: 'undefined', later: workerResults });
  assert.deepEqual(await host.stop(), Array(10).fill(message));
});

// Each worker's copy opens its own socket; it must be closed when the worker ends.
const workerTurnoverScript = `
  const { Worker } = require('node:worker_threads');
  const { readdirSync } = require('node:fs');
  const code = 'require(process.env.TILEPUSH_ADDON).reloadAllTimelines()';
  const runWorker = () => new Promise((resolve, reject) => {
    const worker = new Worker(code, { eval: true });
    worker.on('error', reject);
    worker.on('exit', resolve);
  });
  const openFiles = () => readdirSync('/proc/self/fd').length;
  (async () => {
    await runWorker();
    const before = openFiles();
    for (let i = 0; i < 20; i++) await runWorker();
    console.log(JSON.stringify({ before, after: openFiles() }));
  })();
`;

test('workers that end leave no socket open behind them', guard, async () => {
  const run = await runNode(workerTurnoverScript, { XDG_RUNTIME_DIR: privateFolder('turnover') });
  assert.equal(run.status, 0, run.stderr);
  const { before, after } = JSON.parse(run.stdout);
  assert.equal(after, before);
});
