// The widget's pages in headless Chromium: `quelt-widgets render --format html` for fixture
// entries in every family, checked for layout, texts, links, truncation, the live timer, the
// strict policy and injection; a PNG of each family per fixture goes to QUELT_SCREENSHOTS.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

import { fixtures, longTitle, longBoard, secondsSince2001 } from './fixtures.mjs';
import {
  accessibleButtons, accessibilityTree, allowAxe, axeFindings, blockingFindings, contrastExceptions, describeFindings,
  findNodes,
} from './accessibility.mjs';

const binary = process.env.QUELT_WIDGETS;
const screenshots = process.env.QUELT_SCREENSHOTS;
const families = ['small', 'medium', 'large', 'extraLarge'];
const sizes = { small: [170, 170], medium: [364, 170], large: [364, 382], extraLarge: [766, 382] };

let work;
let context;
const entries = fixtures();

before(async () => {
  assert.ok(binary, 'QUELT_WIDGETS names the quelt-widgets binary');
  work = mkdtempSync(join(tmpdir(), 'quelt-widget-page-'));
  if (screenshots) mkdirSync(screenshots, { recursive: true });
  context = await chromium.launchPersistentContext(join(work, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 900, height: 500 },
    deviceScaleFactor: 2,
    colorScheme: 'light',
    locale: 'ru-RU',
    timezoneId: 'Europe/Moscow',
    offline: true,
  });
});

after(async () => {
  await context?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

function render(family, entry) {
  const result = spawnSync(binary, ['render', '--family', family, '--entry', '-', '--format', 'html'], {
    input: JSON.stringify(entry),
    encoding: 'utf8',
    env: { ...process.env, TZ: 'Europe/Moscow', LANG: 'ru_RU.UTF-8', LC_ALL: '', LC_TIME: '' },
  });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
}

let pageCount = 0;
// Opens the rendered page from a file, as a browser would; collects console errors (a policy
// violation is one) and page errors. `axe` lets axe-core into this page past its policy.
async function open(family, entry, { axe = false } = {}) {
  const file = join(work, `page-${pageCount++}.html`);
  writeFileSync(file, render(family, entry));
  const page = await context.newPage();
  if (axe) await allowAxe(page);
  const problems = [];
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  page.on('pageerror', (error) => problems.push(String(error)));
  page.on('request', (request) => {
    if (!request.url().startsWith('file:')) problems.push('request to ' + request.url());
  });
  await page.goto('file://' + file);
  return { page, problems };
}

// Elements of the widget that stick out of its frame by more than half a pixel.
function overflowing(page) {
  return page.evaluate(() => {
    const frame = document.querySelector('.qw-widget').getBoundingClientRect();
    const out = [];
    for (const element of document.querySelectorAll('.qw-widget *')) {
      if (element.tagName === 'STYLE') continue;
      const r = element.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;
      if (r.left < frame.left - 0.5 || r.top < frame.top - 0.5 || r.right > frame.right + 0.5 || r.bottom > frame.bottom + 0.5)
        out.push(`${element.tagName}.${element.className} "${element.textContent.slice(0, 30)}" ${JSON.stringify(r)}`);
    }
    return out;
  });
}

// The leaf text elements whose whole text is `text`, with whether each shows inside the frame.
function findText(page, text) {
  return page.evaluate((wanted) => {
    const frame = document.querySelector('.qw-widget').getBoundingClientRect();
    return [...document.querySelectorAll('.qw-widget span, .qw-widget h1')]
      .filter((e) => e.children.length === 0 && e.textContent === wanted)
      .map((e) => {
        const r = e.getBoundingClientRect();
        const style = getComputedStyle(e);
        return {
          visible: r.width > 0 && r.height > 0 && style.visibility !== 'hidden' && r.left >= frame.left && r.right <= frame.right + 0.5 &&
            r.top >= frame.top && r.bottom <= frame.bottom + 0.5,
          truncated: e.scrollWidth > e.clientWidth + 0.5,
          height: r.height,
        };
      });
  }, text);
}

function hrefs(page) {
  return page.evaluate(() => [...document.querySelectorAll('a[href]')].map((a) => a.getAttribute('href')));
}

async function expectVisible(page, texts, where) {
  for (const text of texts) {
    const found = await findText(page, text);
    assert.ok(found.some((f) => f.visible), `${where}: "${text}" shows (${JSON.stringify(found)})`);
  }
}

function timeOfDay(seconds) {
  const unixMs = (seconds + Date.UTC(2001, 0, 1) / 1000) * 1000;
  return new Intl.DateTimeFormat('ru-RU', { hour: '2-digit', minute: '2-digit', timeZone: 'Europe/Moscow' }).format(unixMs);
}

const taskLink = (id) => `quelt://task/${id}?board=b-${id}&workspace=w1`;
const quickLink = (id) => `quelt://task/${id}/quick?board=b-${id}&workspace=w1`;
const timerLink = 'quelt://task/d1?board=b-d1&workspace=w1';

const mustShow = {
  signedOut: () => ['Мои задачи', 'Войдите в Quelt'],
  unavailable: () => ['Мои задачи', 'Нет связи с Quelt', 'Попробуем снова через пару минут'],
  empty: (family) => ['Мои задачи', 'Всё сделано', 'Задач на вас нет', ...(family === 'small' ? [] : ['Задач нет'])],
  fullWithTimer: (family) => ({
    small: ['Мои задачи', '4', 'на сегодня', '2 просрочено', 'Созвон с клиентом'],
    medium: ['2 просрочено', '·', '2 на сегодня', 'Созвон с клиентом', 'Сверстать лендинг'],
    large: ['Просрочено', 'Сегодня', 'Сверстать лендинг', 'Ответить на письма', 'Созвон с клиентом'],
    extraLarge: ['Просрочено', 'Сегодня', 'До конца недели', 'Позже', 'Без срока', 'Обучение новых сотрудников', 'Ещё 2 задачи →'],
  })[family],
  stale: (family) => ({
    small: ['4', 'на сегодня', 'Сверстать лендинг'],
    medium: ['Сверстать лендинг', 'Созвон с клиентом'],
    large: ['Просрочено', `Обновлено ${timeOfDay(entries.stale.content.stale)}`],
    extraLarge: ['Без срока', `Обновлено ${timeOfDay(entries.stale.content.stale)}`],
  })[family],
};

const mustLink = {
  signedOut: () => ['quelt://my-tasks'],
  unavailable: () => ['quelt://my-tasks'],
  empty: () => ['quelt://my-tasks', 'quelt://new-task'],
  fullWithTimer: (family) => ({
    small: ['quelt://my-tasks', 'quelt://new-task', timerLink],
    medium: ['quelt://my-tasks', 'quelt://new-task', timerLink, taskLink('o1'), quickLink('o1'), taskLink('o2'), quickLink('o2')],
    large: ['quelt://my-tasks', 'quelt://new-task', timerLink, taskLink('o1'), quickLink('d2')],
    extraLarge: ['quelt://my-tasks', 'quelt://new-task', timerLink, taskLink('n3'), quickLink('n3')],
  })[family],
  stale: (family) => ['quelt://my-tasks', 'quelt://new-task', ...(family === 'small' ? [] : [taskLink('o1')])],
};

for (const fixture of ['signedOut', 'unavailable', 'empty', 'fullWithTimer', 'stale']) {
  for (const family of families) {
    test(`${fixture} in ${family}: fits its frame, shows its texts and links`, async () => {
      const { page, problems } = await open(family, entries[fixture]);
      const box = await page.locator('.qw-widget').boundingBox();
      assert.deepEqual([box.width, box.height], sizes[family]);
      assert.deepEqual(await overflowing(page), []);
      await expectVisible(page, mustShow[fixture](family), `${fixture}/${family}`);
      const links = await hrefs(page);
      for (const link of mustLink[fixture](family)) assert.ok(links.includes(link), `${fixture}/${family} links to ${link}: ${links}`);
      assert.ok(links.every((href) => href.startsWith('quelt://')), links.join(' '));
      const widgetUrl = await page.locator('.qw-widget-url').getAttribute('href');
      assert.equal(widgetUrl, 'quelt://my-tasks');
      if (screenshots) await page.locator('.qw-widget').screenshot({ path: join(screenshots, `${fixture}-${family}.png`) });
      assert.deepEqual(problems, []);
      await page.close();
    });
  }
}

test('the list layouts place exactly the height their size reader computed', async () => {
  for (const fixture of ['fullWithTimer', 'stale']) {
    for (const family of ['large', 'extraLarge']) {
      const { page } = await open(family, entries[fixture]);
      const reader = await page.evaluate(() => {
        const e = document.querySelector('[data-size-reader]');
        const content = document.querySelector('.qw-content').getBoundingClientRect();
        const r = e.getBoundingClientRect();
        return { height: r.height, offered: Number(e.dataset.offeredHeight), bottom: r.bottom, contentBottom: content.bottom };
      });
      assert.ok(Math.abs(reader.height - reader.offered) < 0.5, `${fixture}/${family}: ${JSON.stringify(reader)}`);
      assert.ok(Math.abs(reader.bottom - reader.contentBottom) < 0.5, `${fixture}/${family}: ${JSON.stringify(reader)}`);
      // every task row stands fully above the footer
      const rows = await page.evaluate(() => {
        const footer = document.querySelector('[data-size-reader] > * > :last-child').getBoundingClientRect();
        return [...document.querySelectorAll('[data-size-reader] button, [data-size-reader] a[href*="/quick"]')]
          .map((e) => e.getBoundingClientRect().bottom <= footer.top + 0.5);
      });
      assert.ok(rows.length > 0 && rows.every(Boolean));
      await page.close();
    }
  }
});

test('a long title is cut to one line while its chip keeps its size', async () => {
  for (const family of ['medium', 'large', 'extraLarge']) {
    const { page } = await open(family, entries.fullWithTimer);
    const [title] = await findText(page, longTitle);
    assert.ok(title.visible && title.truncated, `${family}: ${JSON.stringify(title)}`);
    assert.equal(title.height, 16);
    const chip = await page.evaluate((href) => {
      const link = document.querySelector(`a[href="${href}"]`);
      const texts = [...link.querySelectorAll('span')].filter((s) => s.children.length === 0);
      const r = link.getBoundingClientRect();
      // The chip is the link's content; the link around it is at least a 24-point target.
      const capsule = link.firstElementChild.getBoundingClientRect();
      return { height: capsule.height, width: capsule.width, target: r.height,
        cut: texts.some((s) => s.scrollWidth > s.clientWidth + 0.5), label: link.getAttribute('aria-label') };
    }, quickLink('o2'));
    assert.equal(chip.height, 20);
    assert.ok(chip.target >= 24, `${family}: target ${chip.target}`);
    assert.equal(chip.cut, false, family);
    assert.match(chip.label, /^Срок: \d+ [а-я]{3}\. Изменить срок и статус$/);
    if (family !== 'medium') {
      const [board] = await findText(page, longBoard);
      assert.ok(board.visible && board.truncated, `${family} board: ${JSON.stringify(board)}`);
    }
    await page.close();
  }
});

test('the live timer counts up every second in the platform style', async () => {
  const { page, problems } = await open('medium', entries.fullWithTimer);
  const timer = page.locator('[data-timer-since]');
  const first = await timer.textContent();
  assert.match(first, /^1:0[23]:\d\d$/);
  await page.waitForTimeout(1300);
  const second = await timer.textContent();
  assert.match(second, /^1:0[23]:\d\d$/);
  assert.notEqual(second, first);
  // under an hour it is m:ss
  const { page: short } = await open('small', { ...entries.fullWithTimer, timer: { ...entries.fullWithTimer.timer, countedSince: secondsSince2001(Date.now()) - 65 } });
  assert.match(await short.locator('[data-timer-since]').textContent(), /^1:0\d$/);
  assert.deepEqual(problems, []);
  await page.close();
  await short.close();
});

test('an inactive timer says since when, in the local short time', async () => {
  const { page } = await open('large', entries.away);
  await expectVisible(page, ['Задача недоступна', `Нет активности с ${timeOfDay(entries.away.timer.awaySince)}`], 'away');
  assert.equal(await page.locator('[data-timer-since]').count(), 0);
  await page.close();
});

test('toggles are buttons with their index; a task without a done column has none', async () => {
  const { page } = await open('large', entries.fullWithTimer);
  const toggles = await page.evaluate(() => [...document.querySelectorAll('button[data-toggle-index]')]
    .map((b) => ({ index: b.dataset.toggleIndex, label: b.getAttribute('aria-label'), pressed: b.getAttribute('aria-pressed'), w: b.getBoundingClientRect().width })));
  assert.ok(toggles.length >= 3);
  toggles.forEach((t, i) => assert.deepEqual(t, { index: String(i), label: 'Отметить выполненной', pressed: 'false', w: 28 }));
  // d2 has no done column: its row has a chip link but no button
  const d2 = await page.evaluate((href) => document.querySelector(`a[href="${href}"]`).parentElement.querySelector('button'), quickLink('d2'));
  assert.equal(d2, null);
  await page.close();
});

test('hostile titles stay text', async () => {
  for (const family of families) {
    const { page, problems } = await open(family, entries.hostile);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    assert.equal(await page.locator('.qw-widget img, .qw-widget b, .qw-widget script').count(), 0);
    if (family !== 'small')
      await expectVisible(page, ['<img src=x onerror="window.__pwned=2"><b>жирный</b>'], family);
    assert.deepEqual(problems, []);
    await page.close();
  }
});

test('the page follows the dark appearance', async () => {
  const { page } = await open('medium', entries.fullWithTimer);
  const light = await page.evaluate(() => getComputedStyle(document.querySelector('.qw-widget')).backgroundColor);
  await page.emulateMedia({ colorScheme: 'dark' });
  const dark = await page.evaluate(() => getComputedStyle(document.querySelector('.qw-widget')).backgroundColor);
  assert.equal(light, 'rgb(255, 255, 255)');
  assert.equal(dark, 'rgb(35, 35, 37)');
  if (screenshots) await page.locator('.qw-widget').screenshot({ path: join(screenshots, 'fullWithTimer-medium-dark.png') });
  await page.close();
});

// ---- people who use a screen reader, a keyboard or voice control ---------------------------

for (const fixture of ['signedOut', 'unavailable', 'empty', 'fullWithTimer', 'stale', 'away']) {
  test(`${fixture}: axe finds nothing serious in any family, light or dark`, async () => {
    for (const family of families) {
      const { page } = await open(family, entries[fixture], { axe: true });
      for (const colorScheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme });
        const failing = blockingFindings(await axeFindings(page));
        assert.deepEqual(failing, [], `${fixture}/${family}/${colorScheme}:\n${describeFindings(failing)}`);
      }
      await page.close();
    }
  });
}

test('asked for more contrast, the page keeps only the brand colour below AA', async () => {
  const brandOnly = new Map([...contrastExceptions].filter(([color]) => color === '#ff6805'));
  for (const [family, fixture] of [['large', 'fullWithTimer'], ['medium', 'away']]) {
    const { page } = await open(family, entries[fixture], { axe: true });
    for (const colorScheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme, contrast: 'more' });
      const failing = blockingFindings(await axeFindings(page, { allowed: brandOnly }));
      assert.deepEqual(failing, [], `${fixture}/${family}/${colorScheme}:\n${describeFindings(failing)}`);
    }
    await page.close();
  }
});

test('a row\'s controls are named for what they do and tied to their task', async () => {
  const { page } = await open('large', entries.fullWithTimer);
  assert.equal(await page.getByRole('main').count(), 1);
  assert.equal(await page.getByRole('heading', { level: 1, name: 'Мои задачи', exact: true }).count(), 1);
  // Every toggle keeps its own name; its task's title is its description.
  const toggles = page.getByRole('button', { name: 'Отметить выполненной', exact: true });
  const buttons = await accessibleButtons(page);
  assert.equal(await toggles.count(), buttons.length);
  const shown = ['Сверстать лендинг', longTitle, 'Созвон с клиентом'];
  assert.deepEqual(buttons.slice(0, 3).map((b) => [b.name, b.description, b.pressed]),
    shown.map((title) => ['Отметить выполненной', title, 'false']));
  assert.equal(await page.getByRole('link', { name: /^Сверстать лендинг\s+Сайт$/ }).count(), 1);
  assert.equal(await page.getByRole('link', { name: 'Срок: Сегодня. Изменить срок и статус', exact: true }).count(), 2);
  assert.equal(await page.getByRole('link', { name: 'Новая задача', exact: true }).count(), 1);
  // The timer strip is named by the task it runs on, not by the live time it shows.
  assert.equal(await page.getByRole('link', { name: 'Идёт таймер: Созвон с клиентом', exact: true }).count(), 1);
  // A task without a done column has no toggle: none of the descriptions is its title.
  assert.ok(!buttons.some((b) => b.description === 'Ответить на письма'));
  await page.close();

  // An empty title leaves the label's prefix alone, whatever the strip shows in its place.
  const { page: away } = await open('medium', entries.away);
  assert.equal(await away.getByRole('link', { name: 'Идёт таймер:', exact: true }).count(), 1);
  await away.close();
});

// Each family's page as a screen reader meets it: its own title; the widget's name as the one
// level-one heading; in the lists the due groups as level-two headings, each followed by a list
// of its tasks; every task an item of a list; the timer named by its label, its dot silent.
test('the accessibility tree: a titled page, group headings, lists of tasks, the timer\'s name', async () => {
  const groups = ['Просрочено', 'Сегодня', 'До конца недели', 'Позже', 'Без срока'];
  const titles = new Set();
  for (const family of families) {
    const { page } = await open(family, entries.fullWithTimer);
    titles.add(await page.title());
    const tree = await accessibilityTree(page);
    const headings = findNodes(tree, (n) => n.role === 'heading');
    assert.deepEqual(headings.filter((h) => h.level === 1).map((h) => h.name), ['Мои задачи'], family);
    const groupHeadings = headings.filter((h) => h.level === 2).map((h) => h.name);
    const lists = findNodes(tree, (n) => n.role === 'list');
    for (const list of lists) assert.ok(list.children.length > 0 && list.children.every((c) => c.role === 'listitem'), family);
    const items = lists.flatMap((list) => list.children);
    // every item holds one task's title link
    // (the timer's link goes to a task too: the one the timer runs on)
    const rowLinks = await page.locator('a[href^="quelt://task/"]:not([href*="/quick"])').count() - 1;
    const timerLinks = findNodes(tree, (n) => n.role === 'link' && n.name.startsWith('Идёт таймер'));
    assert.deepEqual(timerLinks.map((n) => n.name), ['Идёт таймер: Созвон с клиентом'], family);
    assert.equal(findNodes(tree, (n) => n.role === 'image' && n.name.startsWith('Идёт таймер')).length, 0, `${family}: the dot is decoration`);
    if (family === 'small') {
      assert.deepEqual([groupHeadings, lists.length], [[], 0]);
    } else if (family === 'medium') {
      assert.deepEqual(groupHeadings, []);
      assert.equal(lists.length, 1);
      assert.equal(items.length, 2);
    } else {
      assert.deepEqual(groupHeadings, groups.slice(0, groupHeadings.length), family);
      assert.ok(groupHeadings.length >= (family === 'large' ? 3 : 5), `${family}: ${groupHeadings}`);
      // one list per group shown, holding the group's rows
      assert.equal(lists.length, groupHeadings.length, family);
      const overdue = lists[0].children.map((item) => findNodes(item, (n) => n.role === 'link')[0].name);
      assert.deepEqual(overdue, ['Сверстать лендинг Сайт', `${longTitle} Финансы`]);
    }
    assert.ok(items.length > 0 || family === 'small');
    assert.equal(items.length, family === 'small' ? 0 : rowLinks, `${family}: every task row is an item`);
    await page.close();
  }
  assert.equal(titles.size, families.length, [...titles].join(' | '));
});

// The focusable elements of the page in document order, and what Tab reaches from the top.
async function tabOrder(page) {
  const expected = await page.evaluate(() => [...document.querySelectorAll('a[href], button')].map((e) => e.outerHTML.slice(0, 120)));
  const reached = [];
  for (let i = 0; i < expected.length + 1; ++i) {
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => {
      const e = document.activeElement;
      if (!e || e === document.body) return null;
      const style = getComputedStyle(e);
      const r = e.getBoundingClientRect();
      return { html: e.outerHTML.slice(0, 120), ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2,
        size: [r.width, r.height] };
    });
    if (!focused || (reached.length && focused.html === reached[0].html)) break;
    reached.push(focused);
  }
  return { expected, reached };
}

test('Tab reaches every link and toggle in reading order, each with a visible focus ring and room to hit', async () => {
  for (const family of families) {
    const { page } = await open(family, entries.fullWithTimer);
    const { expected, reached } = await tabOrder(page);
    assert.deepEqual(reached.map((r) => r.html), expected, family);
    assert.ok(reached.every((r) => r.ring), `${family}: ${JSON.stringify(reached.filter((r) => !r.ring))}`);
    // Every target is at least 24 points each way, also where it lies over the whole-widget link.
    const small = reached.filter((r) => r.size[0] < 24 || r.size[1] < 24);
    assert.deepEqual(small, [], family);
    await page.close();
  }
});

// A failed completion's note is said once through the page's alert region: again when a drawing
// that still carries it is swapped in, nothing is said; once it went away and comes back, it is.
test('an announcement is said once while it stays, and again when it comes back', async () => {
  const { page, problems } = await open('large', entries.fullWithTimer);
  await page.evaluate(() => {
    window.__said = [];
    const region = document.querySelector('.qw-announcer');
    new MutationObserver(() => { if (region.textContent) window.__said.push(region.textContent); })
      .observe(region, { childList: true, characterData: true, subtree: true });
  });
  // a drawing swapped in, as the host's page does it, with or without the note
  const draw = (message) => page.evaluate((note) => {
    const widget = document.querySelector('.qw-widget');
    const html = widget.outerHTML.replace(/<span data-announce-key[^>]*>[^<]*<\/span>/g, '');
    const holder = document.createElement('div');
    holder.innerHTML = html;
    const drawn = holder.firstElementChild;
    if (note) {
      const span = document.createElement('span');
      span.dataset.announceKey = 'failed-o1-unavailable';
      span.dataset.announce = note;
      span.textContent = 'Не отмечена: попробуйте позже';
      drawn.append(span);
    }
    widget.replaceWith(drawn);
  }, message);
  const said = (n) => page.waitForFunction((count) => window.__said.length >= count, n).then(() => page.evaluate(() => window.__said));
  const first = 'Задача «Сверстать лендинг» не отмечена выполненной: попробуйте позже.';
  const later = 'Задача «Сверстать лендинг» снова не отмечена выполненной.';
  await draw(first);
  await said(1);
  await draw(first);
  await draw(first);
  await draw(null);
  // the same key back, with other words: said, and nothing said between
  await draw(later);
  assert.deepEqual(await said(2), [first, later]);
  assert.equal(await page.getByRole('alert').count(), 1);
  assert.deepEqual(problems, []);
  await page.close();
});
