// While the backend has not answered yet, every placed widget shows the placeholder: a picture of
// made-up tasks. Nothing in it may reach the user's backend, whatever the page or a forged post does.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import {
  families, eventually, startWorld, stopWorld, openWidget, widgetVersion, startRecordingBackend,
} from './host-harness.mjs';

let world;
const seen = [];

// A backend that records every request and never answers one.
const hangingBackend = (world) => startRecordingBackend(world, seen, () => {});

before(async () => {
  world = await startWorld({ backend: hangingBackend });
});

after(async () => {
  if (world) await stopWorld(world);
});

test('no click on a placeholder and no post about it sends a completion', async () => {
  const pages = await Promise.all(families.map((family) => openWidget(world, family)));
  // Every post a click makes, with the host's answer once it comes.
  const posts = [];
  let clicks = 0;
  for (const page of pages) {
    page.on('request', (request) => {
      if (request.method() !== 'POST') return;
      const post = { url: request.url(), status: null };
      posts.push(post);
      request.response().then((response) => { post.status = response?.status() ?? 'none'; }, () => { post.status = 'failed'; });
    });
  }
  for (const [i, page] of pages.entries()) {
    const widget = page.locator('#quelt-widget');
    if (families[i] !== 'small') assert.ok((await widget.innerText()).includes('Созвон с клиентом'), families[i]);
    const toggles = page.locator('#quelt-widget button, #quelt-widget [data-toggle-index]');
    for (let i = 0; i < await toggles.count(); ++i, ++clicks) await toggles.nth(i).click({ force: true });
  }
  // Posts as a page would send them, with the page's own token, for every index a drawing could have.
  for (const [i, page] of pages.entries()) {
    const token = await page.locator('#quelt-widget').getAttribute('data-token');
    const version = await widgetVersion(page);
    for (const v of [version, version - 1]) {
      for (let toggle = 0; toggle < 8; ++toggle) {
        const response = await fetch(`${world.url}toggle`, {
          method: 'POST',
          headers: { 'content-type': 'application/json', 'x-quelt-token': token },
          body: JSON.stringify({ widget: families[i], version: v, toggle }),
        });
        assert.equal(response.status, 403, `${families[i]} v${v} #${toggle}`);
      }
    }
  }
  // The host has given its verdict on every post a click made (a click on a picture makes none);
  // a completion it had taken would be under way by then.
  await eventually(() => posts.length >= clicks && posts.every((post) => post.status !== null), { what: 'answers to the clicks\' posts' });
  assert.ok(posts.every((post) => post.status === 403), JSON.stringify(posts));
  assert.deepEqual(seen.filter((line) => !line.startsWith('GET ')), []);
  for (const page of pages) {
    assert.equal(await page.locator('#quelt-widget [aria-pressed="true"]').count(), 0);
    assert.deepEqual(page.problems, []);
    await page.close();
  }
});
