// The widget host end to end: the demo backend, `quelt-widgets serve`, its pages in headless
// Chromium, and reload requests sent through the real addon.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

import {
  families, eventually, startWorld, stopWorld, startBackend, stopBackend, openWidget, widgetVersion, control,
} from './host-harness.mjs';
import {
  accessibleButtons, axeFindings, blockingFindings, describeFindings,
} from '../../presentation/browser-tests/accessibility.mjs';

let world;
let addon;

before(async () => {
  world = await startWorld();
  // The addon finds the host's socket from the environment it is loaded in.
  process.env.XDG_RUNTIME_DIR = world.runtime;
  addon = createRequire(import.meta.url)(process.env.TILEPUSH_ADDON);
});

after(async () => {
  if (world) await stopWorld(world);
});

async function toggleTitles(page) {
  return page.locator('button[data-toggle-index]').evaluateAll(
    // The title is the first line of the task link beside the toggle (the board name follows).
    (buttons) => buttons.map((button) => (button.nextElementSibling?.innerText ?? '').split('\n')[0].trim()));
}

async function showsText(page, text) {
  return (await page.locator('#quelt-widget').innerText()).includes(text);
}

test('every page serves its widget with quelt links only and no policy errors', async () => {
  for (const family of families) {
    const page = await openWidget(world, family);
    await eventually(async () => (await page.locator('a[href]').count()) > 0, { what: `links in ${family}` });
    const hrefs = await page.locator('#quelt-widget a[href]').evaluateAll((links) => links.map((a) => a.getAttribute('href')));
    for (const href of hrefs) assert.match(href, /^quelt:\/\//, `${family}: ${href}`);
    assert.deepEqual(page.problems, [], family);
    await page.close();
  }
});

test('a toggle click completes the task on the backend and its row goes away', async () => {
  const page = await openWidget(world, 'large');
  await eventually(async () => (await toggleTitles(page)).length > 0, { what: 'toggles' });
  const [title] = await toggleTitles(page);
  assert.ok(title);
  await page.locator('button[data-toggle-index]').first().click();
  await eventually(async () => !(await showsText(page, title)), { what: `"${title}" to disappear` });
  // The backend agrees: the card is no longer among the user's open cards.
  const other = await openWidget(world, 'extraLarge');
  await eventually(async () => !(await showsText(other, title)), { what: 'the other widget to follow' });
  await page.close();
  await other.close();
});

test('forged toggle posts are refused and change nothing', async () => {
  const page = await openWidget(world, 'large');
  await eventually(async () => (await toggleTitles(page)).length > 0, { what: 'toggles' });
  const titles = await toggleTitles(page);
  const version = await widgetVersion(page);
  const token = await page.locator('#quelt-widget').getAttribute('data-token');
  const post = (headers, body) => fetch(`${world.url}toggle`, {
    method: 'POST', headers: { 'content-type': 'application/json', ...headers }, body: JSON.stringify(body),
  });
  const good = { widget: 'large', version, toggle: 0 };
  const forged = [
    [{}, good],
    [{ 'x-quelt-token': 'not-the-token' }, good],
    [{ 'x-quelt-token': token }, { ...good, toggle: titles.length + 5 }],
    [{ 'x-quelt-token': token }, { ...good, version: version + 100 }],
    [{ 'x-quelt-token': token, origin: 'http://evil.example' }, good],
  ];
  for (const [headers, body] of forged) {
    const response = await post(headers, body);
    assert.equal(response.status, 403, JSON.stringify({ headers, body }));
  }
  // A page of another origin cannot post either (no token, and the host answers no preflight).
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.deepEqual(await toggleTitles(page), titles);
  await page.close();
});

test('a failed action leaves the task in place, is logged once, and the widget keeps working', async () => {
  assert.equal((await control(world, 'PUT', 'faults', { latency: {}, fail: { complete: 500 } })).status, 200);
  const page = await openWidget(world, 'large');
  await eventually(async () => (await toggleTitles(page)).length > 0, { what: 'toggles' });
  const [title] = await toggleTitles(page);
  const before = await widgetVersion(page);
  const logged = world.hostErrors.length;
  await page.locator('button[data-toggle-index]').first().click();
  await eventually(async () => (await widgetVersion(page)) >= before + 2, { what: 'the widget to redraw' });
  await eventually(async () => (await page.locator('button[aria-pressed="true"]').count()) === 0, { what: 'the toggle to clear' });
  assert.ok(await showsText(page, title));
  const lines = world.hostErrors.slice(logged).filter((line) => line.includes('not marked done'));
  assert.equal(lines.length, 1, lines.join('\n'));
  assert.match(lines[0], /: unavailable \(PATCH http:\/\/127\.0\.0\.1:\d+\/api\/cards\/.+: HTTP 500\)$/);
  assert.equal((await control(world, 'PUT', 'faults', { latency: {}, fail: {} })).status, 200);
  await page.close();
});

async function pressedTitles(page) {
  return page.locator('button[data-toggle-index][aria-pressed="true"]').evaluateAll(
    (buttons) => buttons.map((button) => (button.nextElementSibling?.innerText ?? '').split('\n')[0].trim()));
}

// The toggle described by the task's title, looked up again at every attempt of the click: a row
// that goes (its action done) moves the rows below it up, so a position taken earlier may by then
// name another task.
async function clickTitle(page, title) {
  await page.locator('#quelt-widget').getByRole('button', { description: title, exact: true }).click();
}

test('pending lasts through an unrelated reload, and a second click is carried out too', async () => {
  // The first action lasts long enough for the reload and the second click to happen while it runs;
  // the second runs beside it.
  assert.equal((await control(world, 'PUT', 'faults', { latency: { complete: 5000 }, fail: {} })).status, 200);
  const page = await openWidget(world, 'large');
  await eventually(async () => (await toggleTitles(page)).length >= 2, { what: 'two toggles' });
  const [first, second] = await toggleTitles(page);
  await clickTitle(page, first);
  await eventually(async () => (await pressedTitles(page)).includes(first), { what: 'the first row pending' });
  const before = await widgetVersion(page);
  addon.reloadAllTimelines();
  await eventually(async () => (await widgetVersion(page)) > before, { what: 'the reload to arrive' });
  assert.deepEqual(await pressedTitles(page), [first], 'still pending after the reload');
  // A click on another task while the first action runs.
  await clickTitle(page, second);
  await eventually(async () => (await pressedTitles(page)).includes(second), { what: 'the second row pending' });
  assert.ok((await pressedTitles(page)).includes(first));
  assert.equal((await control(world, 'PUT', 'faults', { latency: {}, fail: {} })).status, 200);
  // The rows go (the timer strip may still name a task, so rows are counted by their toggles).
  for (const title of [first, second])
    await eventually(async () => !(await toggleTitles(page)).includes(title), { timeout: 30000, what: `"${title}" to go` });
  assert.deepEqual(await pressedTitles(page), []);
  assert.equal((await control(world, 'PUT', 'faults', { latency: {}, fail: {} })).status, 200);
  await page.close();
});

test('the live timer advances in the page', async () => {
  const page = await openWidget(world, 'medium');
  const timer = page.locator('[data-timer-since]').first();
  await eventually(async () => (await timer.count()) > 0, { what: 'a live timer' });
  const first = await timer.innerText();
  await eventually(async () => (await timer.innerText()) !== first, { timeout: 5000, what: 'the timer to tick' });
  await page.close();
});

test('a reload request makes every widget fetch again', async () => {
  const pages = await Promise.all(families.map((family) => openWidget(world, family)));
  const before = await Promise.all(pages.map(widgetVersion));
  assert.equal(addon.reloadAllTimelines(), undefined);
  for (const [i, page] of pages.entries())
    await eventually(async () => (await widgetVersion(page)) > before[i], { what: `${families[i]} to reload` });
  await Promise.all(pages.map((page) => page.close()));
});

test('backend gone shows the stale list, back again shows fresh data', async () => {
  const large = await openWidget(world, 'large');
  const extraLarge = await openWidget(world, 'extraLarge');
  await stopBackend(world);
  addon.reloadAllTimelines();
  for (const page of [large, extraLarge])
    await eventually(() => showsText(page, 'Обновлено'), { what: 'the stale footer' });
  await startBackend(world);
  addon.reloadAllTimelines();
  for (const page of [large, extraLarge])
    await eventually(async () => !(await showsText(page, 'Обновлено')), { what: 'fresh data' });
  await large.close();
  await extraLarge.close();
});

// ---- people who use a screen reader, a keyboard or voice control ---------------------------

async function expectAxeClean(page, what) {
  for (const colorScheme of ['light', 'dark']) {
    await page.emulateMedia({ colorScheme });
    const failing = blockingFindings(await axeFindings(page));
    assert.deepEqual(failing, [], `${what}/${colorScheme}:\n${describeFindings(failing)}`);
  }
  await page.emulateMedia({ colorScheme: 'light' });
}

test('axe finds nothing serious on the gallery and the placed widgets, light or dark', async () => {
  const gallery = await openWidget(world, null, { axe: true });
  await eventually(async () => (await gallery.locator('.qw-widget').count()) === families.length, { what: 'the previews' });
  await expectAxeClean(gallery, 'gallery');
  assert.equal(await gallery.getByRole('heading', { level: 1 }).count(), 1);
  assert.equal(await gallery.getByRole('heading', { level: 2, name: 'Мои задачи', exact: true }).count(), families.length);
  await gallery.close();
  for (const family of families) {
    const page = await openWidget(world, family, { axe: true });
    await eventually(async () => (await page.locator('#quelt-widget a[href]').count()) > 1, { what: `links in ${family}` });
    await expectAxeClean(page, family);
    assert.equal(await page.getByRole('main').count(), 1);
    assert.equal(await page.getByRole('heading', { level: 1, name: 'Мои задачи', exact: true }).count(), 1);
    await page.close();
  }
});

// What identifies a focusable element across drawings: a link's address, a toggle's task title.
function focusIdentity(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    if (!e || e === document.body) return null;
    const described = e.getAttribute('aria-describedby');
    return e.getAttribute('href') ?? `toggle: ${document.getElementById(described)?.textContent}`;
  });
}

test('a task is completed by keyboard alone; focus moves on to the next row', async () => {
  const page = await openWidget(world, 'large');
  await eventually(async () => (await toggleTitles(page)).length > 1, { what: 'toggles' });
  // The order Tab follows, and where the first toggle's row ends.
  const order = await page.locator('#quelt-widget').evaluate((root) => [...root.querySelectorAll('a[href], button')].map((e) =>
    e.getAttribute('href') ?? `toggle: ${document.getElementById(e.getAttribute('aria-describedby'))?.textContent}`));
  const first = order.findIndex((identity) => identity.startsWith('toggle: '));
  const title = order[first].slice('toggle: '.length);
  const taskLink = order[first + 1];
  const taskRoute = taskLink.slice(0, taskLink.indexOf('?'));
  const next = order.slice(first + 1).find((identity) => !identity.startsWith(taskRoute + '?') && !identity.startsWith(taskRoute + '/quick?'));
  for (let i = 0; i <= first; ++i) {
    await page.keyboard.press('Tab');
    assert.equal(await focusIdentity(page), order[i], `Tab ${i + 1}`);
  }
  // The title may stay on the page in the timer strip: wait for its row's toggle to go.
  const toggleGone = async (task) => !(await accessibleButtons(page)).some((b) => b.description === task);
  await page.keyboard.press('Space');
  await eventually(() => toggleGone(title), { what: `"${title}" to be completed` });
  assert.equal(await focusIdentity(page), next);
  // Enter completes from a toggle as well.
  if (next.startsWith('toggle: ')) {
    const second = next.slice('toggle: '.length);
    await page.keyboard.press('Enter');
    await eventually(() => toggleGone(second), { what: `"${second}" to be completed` });
    assert.ok(await focusIdentity(page));
  }
  await page.close();
});

test('a pending toggle is announced as pressed and busy, and holds still for reduced motion', async () => {
  assert.equal((await control(world, 'PUT', 'faults', { latency: { complete: 1500 }, fail: {} })).status, 200);
  const page = await openWidget(world, 'medium');
  await page.emulateMedia({ reducedMotion: 'reduce' });
  await eventually(async () => (await toggleTitles(page)).length > 0, { what: 'toggles' });
  const [title] = await toggleTitles(page);
  await page.getByRole('button', { name: 'Отметить выполненной', exact: true }).first().focus();
  await page.keyboard.press('Space');
  await eventually(async () => (await accessibleButtons(page)).some((b) => b.description === title && b.pressed === 'true'),
    { what: 'the toggle to show pressed' });
  assert.equal(await page.locator('[aria-busy="true"]').count(), 1);
  assert.deepEqual(await page.evaluate(() => document.getAnimations().length), 0);
  await eventually(async () => !(await accessibleButtons(page)).some((b) => b.pressed === 'true'), { what: 'the action to end' });
  assert.equal((await control(world, 'PUT', 'faults', { latency: {}, fail: {} })).status, 200);
  await page.close();
});

test('axe finds nothing serious in the stale list', async () => {
  const pages = await Promise.all(['large', 'extraLarge'].map((family) => openWidget(world, family, { axe: true })));
  await stopBackend(world);
  addon.reloadAllTimelines();
  for (const page of pages) await eventually(() => showsText(page, 'Обновлено'), { what: 'the stale footer' });
  for (const page of pages) await expectAxeClean(page, 'stale');
  await startBackend(world);
  addon.reloadAllTimelines();
  for (const page of pages) await eventually(async () => !(await showsText(page, 'Обновлено')), { what: 'fresh data' });
  await Promise.all(pages.map((page) => page.close()));
});

test('the host stops at once on SIGTERM even while the backend hangs', { timeout: 30000 }, async () => {
  const { spawn } = await import('node:child_process');
  await stopBackend(world);
  await startBackend(world, ['--no-away', '--latency', 'workspaces=600000']);
  const host = spawn(process.env.QUELT_WIDGETS, ['serve'], { env: { ...world.env, XDG_RUNTIME_DIR: `${world.runtime}-2` }, stdio: ['ignore', 'pipe', 'inherit'] });
  await new Promise((resolve) => host.stdout.once('data', resolve));
  const ended = new Promise((resolve) => host.once('exit', (code, signal) => resolve({ code, signal })));
  host.kill('SIGTERM');
  assert.deepEqual(await ended, { code: 0, signal: null });
});
