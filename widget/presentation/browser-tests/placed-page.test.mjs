// A placed widget in a view of exactly its family's size, as the desktop shell shows it: the page
// of `render --format html` and the host's `/widget/<family>` each fill the view with the widget
// and nothing else, with no scrolling, in light and dark, at device scale 1 and 2, with the fullest
// content each family draws.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { fixtures } from './fixtures.mjs';
import { eventually, startWorld, stopWorld } from '../../host/browser-tests/host-harness.mjs';

const binary = process.env.QUELT_WIDGETS;
const families = ['small', 'medium', 'large', 'extraLarge'];
const sizes = { small: [170, 170], medium: [364, 170], large: [364, 382], extraLarge: [766, 382] };
const env = { ...process.env, TZ: 'Europe/Moscow', LANG: 'ru_RU.UTF-8', LC_ALL: '', LC_TIME: '' };

let work;
let browser;
const entries = fixtures();

before(async () => {
  assert.ok(binary, 'QUELT_WIDGETS names the quelt-widgets binary');
  work = mkdtempSync(join(tmpdir(), 'quelt-placed-'));
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
});

after(async () => {
  await browser?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// A view of exactly the family's size, as the shell's frameless window gives it.
function placedView(family, deviceScaleFactor, colorScheme, from = browser) {
  const [width, height] = sizes[family];
  return from.newContext({
    viewport: { width, height }, deviceScaleFactor, colorScheme, locale: 'ru-RU', timezoneId: 'Europe/Moscow',
  });
}

// How the page sits in its view: the document's size, the widget's box, and every piece of text
// that shows outside the view (its part that no box inside the widget clips away). The widget's own
// clipping does not count: text cut off by the widget's edge is text outside it.
function placement(page) {
  return page.evaluate(() => {
    const root = document.scrollingElement;
    const widget = document.querySelector('.qw-widget');
    const view = { width: innerWidth, height: innerHeight };
    const visiblePart = (rect, element) => {
      let { left, top, right, bottom } = rect;
      for (let e = element; e && e !== widget && e !== document.body; e = e.parentElement) {
        const style = getComputedStyle(e);
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
        const clip = e.getBoundingClientRect();
        left = Math.max(left, clip.left);
        top = Math.max(top, clip.top);
        right = Math.min(right, clip.right);
        bottom = Math.min(bottom, clip.bottom);
      }
      return right - left > 0.5 && bottom - top > 0.5 ? { left, top, right, bottom } : null;
    };
    const outside = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent.trim() || node.parentElement.closest('style, script')) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      for (const rect of range.getClientRects()) {
        const part = visiblePart(rect, node.parentElement);
        if (part && (part.left < -0.5 || part.top < -0.5 || part.right > view.width + 0.5 || part.bottom > view.height + 0.5))
          outside.push(`"${node.textContent.slice(0, 40)}" ${JSON.stringify(part)}`);
      }
    }
    const box = widget.getBoundingClientRect();
    return {
      view: [view.width, view.height],
      document: [root.scrollWidth, root.scrollHeight],
      widget: [box.left, box.top, box.width, box.height],
      outside,
    };
  });
}

async function expectPlaced(page, family, where) {
  const [width, height] = sizes[family];
  const placed = await placement(page);
  assert.deepEqual(placed.view, [width, height], where);
  assert.deepEqual(placed.document, [width, height], `${where}: the document is the view`);
  assert.deepEqual(placed.widget, [0, 0, width, height], `${where}: the widget fills the view`);
  assert.deepEqual(placed.outside, [], `${where}: no text outside the view`);
}

// The fullest each family draws: a running timer, a task in every group (the large list shows each
// group's header), and more tasks than any family shows, so that the footer says how many are left.
function fullestEntry() {
  const base = entries.fullWithTimer;
  const tasks = base.content.tasks;
  const oneOfEach = ['o2', 'd1', 'w1', 'l1'].map((id) => tasks.find((t) => t.id === id));
  const undated = Array.from({ length: 10 }, (_, i) => ({ ...tasks.find((t) => t.id === 'n1'), id: `n${i}`, title: `Без срока ${i}` }));
  return { ...base, content: { kind: 'tasks', tasks: [...oneOfEach, ...undated] } };
}

const names = { small: 'Маленький', medium: 'Средний', large: 'Большой', extraLarge: 'Очень большой' };
const footer = { large: 'Ещё 9 задач →', extraLarge: 'Ещё 2 задачи →' };

test('the rendered page of each family fills a view of its size, with its fullest content', async () => {
  const entry = fullestEntry();
  for (const family of families) {
    const file = join(work, `${family}.html`);
    const result = spawnSync(binary, ['render', '--family', family, '--entry', '-', '--format', 'html'],
      { input: JSON.stringify(entry), encoding: 'utf8', env });
    assert.equal(result.status, 0, result.stderr);
    writeFileSync(file, result.stdout);
    for (const scale of [1, 2]) {
      const context = await placedView(family, scale, 'light');
      const page = await context.newPage();
      await page.goto('file://' + file);
      const text = await page.locator('.qw-widget').innerText();
      if (family === 'large') for (const group of ['Просрочено', 'Сегодня', 'До конца недели', 'Позже', 'Без срока']) assert.ok(text.includes(group), group);
      if (footer[family]) assert.ok(text.includes(footer[family]), `${family}: ${text}`);
      for (const colorScheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme });
        await expectPlaced(page, family, `${family} ×${scale} ${colorScheme}`);
      }
      await context.close();
    }
  }
});

test('the host\'s placed pages fill a view of their size, with the demo backend\'s tasks and timer', async () => {
  const world = await startWorld();
  try {
    // The gallery names each preview's link by its family, and each page has a title of its own.
    const gallery = await world.context.newPage();
    await gallery.goto(world.url);
    for (const family of families) {
      const link = gallery.getByRole('link', { name: names[family], exact: true });
      assert.equal(await link.getAttribute('href'), `/widget/${family}`);
    }
    assert.equal(await gallery.title(), 'Мои задачи');
    await gallery.close();
    for (const family of families) {
      for (const scale of [1, 2]) {
        const context = await placedView(family, scale, 'light', world.browser);
        const page = await context.newPage();
        await page.goto(`${world.url}widget/${family}`);
        // the backend's drawing, not the placeholder: the demo timer's card is linked
        await eventually(async () => (await page.locator('#quelt-widget a[href^="quelt://task/c-1002"]').count()) > 0,
          { what: `the backend's drawing in ${family}` });
        assert.equal(await page.title(), `${names[family]} — Мои задачи`);
        for (const colorScheme of ['light', 'dark']) {
          await page.emulateMedia({ colorScheme });
          await expectPlaced(page, family, `host ${family} ×${scale} ${colorScheme}`);
        }
        await context.close();
      }
    }
  } finally {
    await stopWorld(world);
  }
});
