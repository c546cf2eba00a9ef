// `quelt-widgets render` as a process: its arguments, its inputs and its exit statuses.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { fixtures } from './fixtures.mjs';

const binary = process.env.QUELT_WIDGETS;
const env = { ...process.env, TZ: 'Europe/Moscow', LANG: 'ru_RU.UTF-8', LC_ALL: '', LC_TIME: '' };

function run(args, input) {
  return spawnSync(binary, ['render', ...args], { input, encoding: 'utf8', env });
}

test('an entry from a file, as a tree', () => {
  const dir = mkdtempSync(join(tmpdir(), 'quelt-render-'));
  try {
    const file = join(dir, 'entry.json');
    writeFileSync(file, JSON.stringify(fixtures().stale));
    const result = run(['--family', 'large', '--entry', file, '--format', 'tree']);
    assert.equal(result.status, 0, result.stderr);
    const tree = JSON.parse(result.stdout);
    assert.equal(tree.type, 'group');
    assert.deepEqual(tree.modifiers.map((m) => m.type), ['widgetURL', 'containerBackground']);
    assert.match(result.stdout, /"type":"label","title":"Обновлено \d\d:\d\d","systemImage":"wifi.slash"/);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});

test('the page from standard input carries a fresh nonce each time', () => {
  const input = JSON.stringify(fixtures().empty);
  const nonces = [0, 1].map(() => {
    const result = run(['--family', 'small', '--entry', '-', '--format', 'html'], input);
    assert.equal(result.status, 0, result.stderr);
    return result.stdout.match(/<style nonce="([^"]+)">/)[1];
  });
  assert.notEqual(nonces[0], nonces[1]);
});

test('wrong arguments give 2, an unreadable or undecodable entry 1', () => {
  for (const args of [[], ['--family', 'huge'], ['--family', 'small', '--format', 'png'], ['--entry', '-']]) {
    const result = run(args, '');
    assert.equal(result.status, 2, args.join(' '));
    assert.match(result.stderr, /^quelt-widgets render: [^\n]+ \(see quelt-widgets render --help\)\n$/);
  }
  assert.equal(run(['--family', 'small', '--entry', '/nonexistent/entry.json']).status, 1);
  assert.equal(run(['--family', 'small', '--entry', '-'], '{"date":1}').status, 1);
  assert.equal(run(['--family', 'small', '--entry', '-'], 'not json').status, 1);
});
