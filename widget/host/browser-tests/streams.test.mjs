// A page never freezes silently: when its stream ends or fails (the host restarted by the shell,
// a refusal, the host gone) the page says that what it shows may be old, tries again, and takes
// the current drawing when it is back, without a reload.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';

import { eventually, startWorld, stopWorld, openWidget, firstLine, stopChild } from './host-harness.mjs';

let world;

before(async () => {
  world = await startWorld();
});

after(async () => {
  if (world) await stopWorld(world);
});

// Starts `quelt-widgets serve` again on the port of the first run, as a shell would after a crash.
async function restartHost(world) {
  const port = new URL(world.url).port;
  await stopChild(world.host);
  world.host = spawn(process.env.QUELT_WIDGETS, ['serve', '--port', port], { env: world.env, stdio: ['ignore', 'pipe', 'inherit'] });
  assert.equal(await firstLine(world.host, 'quelt-widgets serve'), world.url);
}

const awayNote = (page) => page.locator('#qh-away');

async function toggleTitles(page) {
  return page.locator('button[data-toggle-index]').evaluateAll(
    (buttons) => buttons.map((button) => (button.nextElementSibling?.innerText ?? '').split('\n')[0].trim()));
}

test('a page whose host restarts comes back with the current drawing, and its toggles work', async () => {
  const page = await openWidget(world, 'large');
  await eventually(async () => (await toggleTitles(page)).length > 0, { what: 'toggles' });
  // Marks that only this document holds: a page reload would lose the first, a new drawing the second.
  await page.evaluate(() => {
    window.sameDocument = true;
    document.getElementById('quelt-widget').insertAdjacentHTML('beforeend', '<i id="old-drawing"></i>');
  });
  await restartHost(world);
  await eventually(async () => (await page.locator('#old-drawing').count()) === 0, { what: 'a new drawing' });
  await eventually(async () => await awayNote(page).isHidden(), { what: 'the note to go' });
  assert.equal(await page.evaluate(() => window.sameDocument), true);
  // The new run's secret came with the drawing: a click is taken.
  const [title] = await toggleTitles(page);
  await page.locator('button[data-toggle-index]').first().click();
  await eventually(async () => !(await toggleTitles(page)).includes(title), { what: `"${title}" to go` });
  await page.close();
});

test('a page whose stream is refused tries again and comes back', async () => {
  const page = await openWidget(world, 'medium');
  await eventually(async () => (await page.locator('#quelt-widget a[href]').count()) > 0, { what: 'the widget' });
  await page.evaluate(() => { window.sameDocument = true; });
  // Every new stream is refused as a host with all its slots taken refuses it (503).
  let refusals = 0;
  await page.route('**/events/**', (route) => {
    refusals += 1;
    return route.fulfill({ status: 503, contentType: 'text/plain', body: 'too many pages open\n' });
  });
  await restartHost(world);
  await eventually(async () => await awayNote(page).isVisible(), { what: 'the note' });
  assert.match(await awayNote(page).innerText(), /^Обновлено \d\d:\d\d$/);
  await eventually(() => refusals >= 2, { what: 'a second try' });
  await page.unroute('**/events/**');
  await eventually(async () => await awayNote(page).isHidden(), { timeout: 60000, what: 'the page to come back' });
  assert.equal(await page.evaluate(() => window.sameDocument), true);
  await page.close();
});

test('a page whose host is gone says so within a minute', async () => {
  const page = await openWidget(world, 'small');
  await eventually(async () => (await page.locator('#quelt-widget a[href]').count()) > 0, { what: 'the widget' });
  assert.ok(await awayNote(page).isHidden());
  await stopChild(world.host);
  await eventually(async () => await awayNote(page).isVisible(), { timeout: 60000, what: 'the note' });
  assert.match(await awayNote(page).innerText(), /^Обновлено \d\d:\d\d$/);
  await page.close();
});
