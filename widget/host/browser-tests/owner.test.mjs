// The host answers only the user who started it. Another user of the machine (run as "nobody";
// the tests run as root in CI) gets nothing on any route, and the backend hears nothing of it.
// And the shell's path, from the printed URL, works in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createServer } from 'node:http';

import { eventually, startWorld, stopWorld, openWidget, startRecordingBackend } from './host-harness.mjs';
import { allowAxe, axeFindings, blockingFindings, describeFindings } from '../../presentation/browser-tests/accessibility.mjs';

let world;
const seen = [];

// A backend that records every request and says the user is signed out.
const recordingBackend = (world) => startRecordingBackend(world, seen, (request, response) =>
  response.writeHead(401, { 'content-type': 'application/json' }).end('{}'));

before(async () => {
  world = await startWorld({ backend: recordingBackend });
});

after(async () => {
  if (world) await stopWorld(world);
});

// curl as `user` (null: as this process); resolves with its exit status and output. Not a
// synchronous spawn: the backend lives in this process and must go on answering meanwhile.
function curlAs(user, args) {
  const prefix = user ? ['setpriv', `--reuid=${user}`, '--regid=nogroup', '--clear-groups'] : [];
  const command = [...prefix, 'curl', '-sS', '--max-time', '10', '-o', '-', '-w', '\n%{http_code}', ...args];
  return new Promise((resolve) => execFile(command[0], command.slice(1), { encoding: 'utf8' },
    (error, stdout, stderr) => resolve({ status: error ? error.code : 0, stdout, stderr })));
}

test('another user reads and posts nothing, and the backend hears nothing of it', { skip: process.getuid() !== 0 && 'needs root' }, async () => {
  // The host's own first refresh has been asked for and answered.
  const page = await openWidget(world, 'large');
  await eventually(async () => (await page.locator('#quelt-widget').innerText()).length > 0, { what: 'the widget' });
  await eventually(() => seen.some((line) => line.startsWith('GET /api/workspaces')), { what: 'the first refresh' });
  const token = await page.locator('#quelt-widget').getAttribute('data-token');
  const heard = seen.length;
  const attempts = [
    [world.url],
    [`${world.url}widget/large`],
    [`${world.url}widget/small`],
    [`${world.url}events/large`],
    ['-X', 'POST', '-H', `x-quelt-token: ${token}`, '-H', 'content-type: application/json',
      '--data', JSON.stringify({ widget: 'large', version: 1, toggle: 0 }), `${world.url}toggle`],
  ];
  for (const args of attempts) {
    const result = await curlAs('nobody', args);
    assert.equal(result.stdout.trim(), '000', `${args.at(-1)}: ${result.stdout}`);  // no answer at all
    assert.notEqual(result.status, 0, args.at(-1));
  }
  // The same requests as the host's own user are answered.
  const own = await curlAs(null, [`${world.url}widget/large`]);
  assert.match(own.stdout, /200$/, own.stderr);
  // Whatever another user's requests would have started has had time to reach the backend.
  const gallery = await curlAs(null, [world.url]);
  assert.match(gallery.stdout, /200$/);
  // Only the own user's gallery reached the backend: one snapshot for its four previews, asking
  // for the workspace list; a gallery of the other user's would have made a snapshot of its own, a
  // toggle of theirs a PATCH.
  const workspaceLists = () => seen.slice(heard).filter((line) => line.startsWith('GET /api/workspaces')).length;
  await eventually(() => workspaceLists() >= 1, { what: 'the own gallery to reach the backend' });
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(workspaceLists(), 1, seen.slice(heard).join(', '));
  assert.deepEqual(seen.slice(heard).filter((line) => !line.startsWith('GET ')), []);
  await page.close();
});

test('the shell\'s path: the printed URL, placed widgets with its query kept, stream and links', async () => {
  const printed = new URL(world.url);
  printed.search = '?from=shell';
  const gallery = await world.context.newPage();
  await gallery.goto(printed.href);
  await eventually(async () => (await gallery.locator('.qw-widget').count()) === 4, { what: 'the previews' });
  await gallery.close();
  for (const family of ['small', 'large']) {
    const placed = new URL(printed.href);
    placed.pathname = `/widget/${family}`;
    const page = await world.context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(placed.href);
    assert.equal(new URL(page.url()).search, '?from=shell');
    await eventually(async () => (await page.locator('#quelt-widget a[href^="quelt://"]').count()) > 0, { what: `${family} links` });
    // The stream is open: the away note stays hidden.
    assert.ok(await page.locator('#qh-away').isHidden());
    assert.deepEqual(problems, []);
    await page.close();
  }
});

// `node -e script` as "nobody"; resolves with its exit status and output.
function nodeAsNobody(script) {
  const command = ['setpriv', '--reuid=nobody', '--regid=nogroup', '--clear-groups', process.execPath, '-e', script];
  return new Promise((resolve) => execFile(command[0], command.slice(1), { encoding: 'utf8', timeout: 20000 },
    (error, stdout, stderr) => resolve({ status: error ? error.code : 0, stdout, stderr })));
}

// Browsers try `localhost` on ::1 first. Another user who could listen on [::1] at the host's port
// would be served the owner's browser there and reach the host same-origin; the host holds that
// address too.
test('another user cannot stand in for localhost', { skip: process.getuid() !== 0 && 'needs root' }, async () => {
  const port = new URL(world.url).port;
  const impostor = await nodeAsNobody(`
    const server = require('node:http').createServer((q, r) => r.end('<p id="impostor">not the host</p>'));
    server.on('error', (error) => { console.log(error.code); process.exit(3); });
    server.listen(${port}, '::1', () => { console.log('listening'); setTimeout(() => process.exit(0), 3000); });`);
  assert.equal(impostor.stdout.trim(), 'EADDRINUSE', impostor.stderr);
  const stranger = await curlAs('nobody', [`http://localhost:${port}/widget/large`]);
  assert.equal(stranger.stdout.trim(), '000', stranger.stdout);
  const page = await world.context.newPage();
  await page.goto(`http://localhost:${port}/widget/large`);
  await eventually(async () => (await page.locator('#quelt-widget').count()) === 1, { what: 'the host\'s own page' });
  assert.equal(await page.locator('#impostor').count(), 0);
  await page.close();
});

// A page of another site with links to the host, served from another port of the loopback.
async function linkingSite(targets) {
  const server = createServer((request, response) => {
    response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
    response.end(`<!doctype html><title>links</title>${targets.map((href, i) => `<a id="l${i}" href="${href}">${href}</a>`).join(' ')}`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

test('a person who follows a link from another site gets a page that costs nothing', async () => {
  const targets = [`${world.url}widget/large`, world.url];
  const site = await linkingSite(targets);
  try {
    const heard = seen.length;
    for (const [i, target] of targets.entries()) {
      const page = await world.context.newPage();
      await allowAxe(page);
      await page.goto(site.url);
      const [response] = await Promise.all([page.waitForNavigation(), page.locator(`#l${i}`).click()]);
      assert.equal(response.status(), 200, target);
      assert.match(response.headers()['content-type'], /^text\/html/);
      assert.equal(page.url(), target);
      await eventually(async () => (await page.locator('main').innerText()).includes('по ссылке с другого сайта'), { what: 'the linked page' });
      assert.equal(await page.locator('#quelt-widget').count(), 0);
      const failing = blockingFindings(await axeFindings(page));
      assert.deepEqual(failing, [], describeFindings(failing));
      // From there the person reaches the widget itself, as one of the host's own pages.
      if (target.includes('/widget/')) {
        await Promise.all([page.waitForNavigation(), page.locator('main a[href="/widget/large"]').click()]);
        await eventually(async () => (await page.locator('#quelt-widget').count()) === 1, { what: 'the widget after the link' });
      }
      await page.close();
    }
    // The only backend requests since are the ones the person's own visit to the widget may cause
    // (none, with the board current): a link followed costs no gallery round and no toggle.
    assert.deepEqual(seen.slice(heard).filter((line) => line.startsWith('GET /api/workspaces')), []);
    assert.deepEqual(seen.slice(heard).filter((line) => !line.startsWith('GET ')), []);
  } finally {
    site.server.close();
  }
});
