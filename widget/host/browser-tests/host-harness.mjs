// Starts the demo backend and the widget host in a private data home and runtime directory, and
// opens their pages in headless Chromium.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomBytes } from 'node:crypto';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

import { allowAxe } from '../../presentation/browser-tests/accessibility.mjs';

export const families = ['small', 'medium', 'large', 'extraLarge'];

// Resolves with a process's first line on standard output.
export function firstLine(child, name) {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => resolve(line.trim()));
    child.once('exit', (code) => reject(new Error(`${name} ended with ${code} before it printed its address`)));
  });
}

export async function eventually(check, { timeout = 20000, interval = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}${last ? `: ${last.message}` : ''}`);
    await new Promise((resolve) => setTimeout(resolve, interval));
  }
}

// `backend` starts the world's backend and writes the session; the demo backend by default.
export async function startWorld({ backend } = {}) {
  const work = mkdtempSync(join(tmpdir(), 'quelt-host-'));
  const dataHome = join(work, 'data');
  const runtime = join(work, 'run');
  const container = join(dataHome, 'group-containers', 'Z9K4PQ7TXM.ru.quelt.desktop');
  mkdirSync(container, { recursive: true, mode: 0o700 });
  mkdirSync(runtime, { mode: 0o700 });
  chmodSync(runtime, 0o700);
  const env = {
    ...process.env, XDG_DATA_HOME: dataHome, XDG_RUNTIME_DIR: runtime,
    TZ: 'Europe/Moscow', LANG: 'ru_RU.UTF-8', LC_ALL: '', LC_TIME: '',
  };
  const world = { work, env, container, runtime, controlToken: randomBytes(16).toString('hex') };
  if (backend) await backend(world);
  else await startBackend(world);
  world.host = spawn(process.env.QUELT_WIDGETS, ['serve', '--port', '0'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  // What the host says on standard error, line by line, and passed on.
  world.hostErrors = [];
  world.host.stderr.on('data', (chunk) => process.stderr.write(chunk));
  createInterface({ input: world.host.stderr }).on('line', (line) => world.hostErrors.push(line));
  world.url = await firstLine(world.host, 'quelt-widgets serve');
  world.browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  world.context = await world.browser.newContext({ locale: 'ru-RU', timezoneId: 'Europe/Moscow' });
  return world;
}

// A backend in this process that pushes every request it gets onto `seen` and answers it with
// `respond(request, response)`; the session names it.
export async function startRecordingBackend(world, seen, respond) {
  world.server = createServer((request, response) => {
    seen.push(`${request.method} ${request.url}`);
    request.resume();
    respond(request, response);
  });
  await new Promise((resolve) => world.server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${world.server.address().port}`;
  writeFileSync(join(world.container, 'widget-session.json'), JSON.stringify({ origin, cookie: 'sid=real' }), { mode: 0o600 });
}

// The timer runs without an open pause, so that its live text shows.
export async function startBackend(world, extra = ['--no-away']) {
  const args = ['--port', '0', '--session-file', join(world.container, 'widget-session.json'),
    '--control-token', world.controlToken, ...extra];
  world.backend = spawn(process.env.QUELT_DEMO_BACKEND, args, { env: world.env, stdio: ['ignore', 'pipe', 'inherit'] });
  world.origin = await firstLine(world.backend, 'quelt-demo-backend');
}

export async function stopBackend(world) {
  await stopChild(world.backend);
}

// Stops a child by SIGTERM and waits for it to end.
export async function stopChild(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await ended;
}

export async function stopWorld(world) {
  await world.browser?.close();
  world.server?.close();
  world.server?.closeAllConnections();
  for (const child of [world.host, world.backend]) await stopChild(child);
  rmSync(world.work, { recursive: true, force: true });
}

// The page of one placed widget, or with `family` null the gallery. `axe` lets axe-core into this
// page past its policy.
export async function openWidget(world, family, { axe = false } = {}) {
  const page = await world.context.newPage();
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') page.problems.push(message.text()); });
  if (axe) await allowAxe(page);
  await page.goto(family ? `${world.url}widget/${family}` : world.url);
  return page;
}

export async function widgetVersion(page) {
  return Number(await page.locator('#quelt-widget').getAttribute('data-version'));
}

export async function control(world, method, path, body) {
  const response = await fetch(`${world.origin}/_control/${path}`, {
    method, headers: { 'x-control-token': world.controlToken, 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response;
}
