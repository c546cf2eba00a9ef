// The widget host beside clients that cost it: how long a page takes while 64 idle connections,
// 40 connections sending one header line every 2 s and 24 event streams are open, and the host's
// memory after a 64 MB header flood and a 64 MB chunked post.
//
//   node bench/host/hostile-clients-bench.mjs [--host PATH] [--pages N]
//
// PATH defaults to build/bin/quelt-widgets; the host runs signed out in a private data home.
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const hostPath = option('--host', join(root, 'build', 'bin', 'quelt-widgets'));
const pages = Number(option('--pages', 20));

const memory = (pid) => {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const field = (name) => Number(new RegExp(`${name}:\\s+(\\d+)`).exec(status)[1]);
  return { rssMiB: (field('VmRSS') / 1024).toFixed(1), peakMiB: (field('VmHWM') / 1024).toFixed(1) };
};

function open(port, text = '') {
  return new Promise((done) => {
    const socket = connect(port, '127.0.0.1', () => {
      if (text) socket.write(text);
      done(socket);
    });
    socket.on('error', () => {});
  });
}

// Sends `head`, then `filler` up to `total` bytes; resolves with the status line, if any came.
function flood(port, head, filler, total, tail = '') {
  return new Promise((done) => {
    const socket = connect(port, '127.0.0.1');
    let answer = '';
    let sent = 0;
    const finish = () => { socket.destroy(); done({ status: answer.split('\r\n')[0] || '(closed)', sentMiB: (sent / 2 ** 20).toFixed(1) }); };
    socket.on('data', (data) => { answer += data; if (answer.includes('\r\n')) finish(); });
    socket.on('error', finish);
    socket.on('close', finish);
    const pump = () => {
      while (sent < total) {
        sent += filler.length;
        if (!socket.write(filler)) return socket.once('drain', pump);
      }
      socket.write(tail);
    };
    socket.on('connect', () => { socket.write(head); pump(); });
  });
}

// Milliseconds to a whole page; Infinity when none came within a minute.
async function timePage(url) {
  const started = performance.now();
  try {
    const response = await fetch(`${url}widget/small`, { signal: AbortSignal.timeout(60000) });
    await response.text();
  } catch {
    return Infinity;
  }
  return performance.now() - started;
}

const work = mkdtempSync(join(tmpdir(), 'quelt-hostile-bench-'));
const host = spawn(hostPath, ['serve', '--port', '0'], {
  env: { ...process.env, XDG_DATA_HOME: join(work, 'data'), XDG_RUNTIME_DIR: work },
  stdio: ['ignore', 'pipe', 'ignore'],
});
process.on('exit', () => host.kill('SIGKILL'));
const url = await new Promise((done) => createInterface({ input: host.stdout }).once('line', (line) => done(line.trim())));
const port = Number(new URL(url).port);
const hostHeader = `Host: 127.0.0.1:${port}\r\n`;
console.log(`host ${hostPath}, start: ${JSON.stringify(memory(host.pid))}`);

const sockets = [];
for (let i = 0; i < 64; i++) sockets.push(await open(port));
for (let i = 0; i < 24; i++) sockets.push(await open(port, `GET /events/small HTTP/1.1\r\n${hostHeader}\r\n`));
const dripping = [];
for (let i = 0; i < 40; i++) dripping.push(await open(port, `GET /widget/small HTTP/1.1\r\n${hostHeader}`));
const drip = setInterval(() => { for (const socket of dripping) socket.write('X-Slow: 1\r\n'); }, 2000);
await new Promise((done) => setTimeout(done, 500));

const times = [];
for (let i = 0; i < pages; i++) times.push(await timePage(url));
times.sort((a, b) => a - b);
console.log(`page beside 64 idle, 40 dripping, 24 streams: median ${times[times.length >> 1].toFixed(1)} ms, ` +
  `slowest ${times[times.length - 1].toFixed(1)} ms over ${pages}`);
clearInterval(drip);
for (const socket of [...sockets, ...dripping]) socket.destroy();

const lines = 'X-A: b\r\n'.repeat(8192);
const headers = await flood(port, `GET / HTTP/1.1\r\n${hostHeader}`, lines, 64 * 2 ** 20);
console.log(`64 MB header flood: ${headers.status}, ${headers.sentMiB} MiB taken; memory ${JSON.stringify(memory(host.pid))}`);
const chunk = `10000\r\n${'a'.repeat(0x10000)}\r\n`;
const chunked = await flood(port, `POST /toggle HTTP/1.1\r\n${hostHeader}Transfer-Encoding: chunked\r\n\r\n`, chunk, 64 * 2 ** 20, '0\r\n\r\n');
console.log(`64 MB chunked post: ${chunked.status}, ${chunked.sentMiB} MiB taken; memory ${JSON.stringify(memory(host.pid))}`);

host.kill('SIGTERM');
await new Promise((done) => host.once('exit', done));
rmSync(work, { recursive: true, force: true });
