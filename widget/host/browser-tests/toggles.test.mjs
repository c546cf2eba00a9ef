// Clicks in Chromium against a backend that holds one completion and refuses another: a click never
// waits for another's completion, and a refused one leaves its task, says so and is logged once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { eventually, startWorld, stopWorld, openWidget, startRecordingBackend } from './host-harness.mjs';

let world;
const seen = [];
const held = [];

const task = (id) => ({ id, title: `Задача ${id}`, boardId: 'b1', boardName: 'Доска', doneColumn: { id: 'done' } });
const answer = (response, status, body) => {
  response.writeHead(status, { 'content-type': 'application/json' });
  response.end(JSON.stringify(body));
};

// Three tasks: completing "hang" is never answered (until the end), "refuse" gets 503, "ok" 200.
const backend = (world) => startRecordingBackend(world, seen, (request, response) => {
  const url = new URL(request.url, 'http://backend');
  if (url.pathname === '/api/workspaces') return answer(response, 200, { data: [{ id: 'w1' }] });
  if (url.pathname === '/api/cards/my') return answer(response, 200, { data: { items: ['hang', 'refuse', 'ok'].map(task) } });
  if (url.pathname === '/api/users/me/timer') return answer(response, 200, { data: { now: new Date().toISOString() } });
  if (url.pathname === '/api/cards/hang') return held.push(response);
  if (url.pathname === '/api/cards/refuse') return answer(response, 503, { error: 'busy' });
  return answer(response, 200, { data: {} });
});

before(async () => {
  world = await startWorld({ backend });
});

after(async () => {
  for (const response of held) response.destroy();
  if (world) await stopWorld(world);
});

const toggle = (page, id) => page.locator('#quelt-widget').getByRole('button', { description: `Задача ${id}`, exact: true });
const patches = () => seen.filter((line) => line.startsWith('PATCH '));

test('a click on a second task reaches the backend while the first one\'s completion hangs', async () => {
  const page = await openWidget(world, 'large');
  await eventually(async () => (await toggle(page, 'ok').count()) === 1, { what: 'the tasks' });
  await toggle(page, 'hang').click();
  await eventually(() => patches().includes('PATCH /api/cards/hang'), { what: 'the first completion' });
  await toggle(page, 'ok').click();
  await eventually(() => patches().includes('PATCH /api/cards/ok'), { timeout: 5000, what: 'the second completion, at once' });
  assert.equal(held.length, 1, 'the first completion still hangs');
  assert.equal(await toggle(page, 'hang').getAttribute('aria-pressed'), 'true');
  await page.close();
});

test('a refused completion leaves its task and is logged once', async () => {
  const page = await openWidget(world, 'large');
  await eventually(async () => (await toggle(page, 'refuse').count()) === 1, { what: 'the task' });
  const logged = world.hostErrors.length;
  await toggle(page, 'refuse').click();
  await eventually(() => world.hostErrors.length > logged, { what: 'the line on standard error' });
  await eventually(async () => (await toggle(page, 'refuse').getAttribute('aria-pressed')) === 'false', { what: 'the toggle off again' });
  assert.equal(await toggle(page, 'refuse').count(), 1, 'the task stays');
  const lines = world.hostErrors.slice(logged).filter((line) => line.includes('not marked done'));
  assert.equal(lines.length, 1, lines.join('\n'));
  assert.match(lines[0], /^quelt-widgets: task "refuse" not marked done: unavailable \(PATCH http:\/\/127\.0\.0\.1:\d+\/api\/cards\/refuse: HTTP 503\)$/);
  assert.deepEqual(patches().filter((line) => line === 'PATCH /api/cards/refuse'), ['PATCH /api/cards/refuse']);
  await page.close();
});
