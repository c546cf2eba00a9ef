// The host answers only the user who started it. Another user of the machine (run as "nobody";
// the tests run as root in CI) gets nothing on any route, and the backend hears nothing of it.
// And the shell's path, from the printed URL, works in Chromium.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';

import { eventually, startWorld, stopWorld, openWidget, startRecordingBackend } from './host-harness.mjs';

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
