// Accessibility checks shared by the page tests and the host tests: axe-core run in the page, and
// the accessibility tree as Chromium exposes it to assistive technology.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const axeSource = readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// The only text colours allowed below WCAG AA contrast: the product's own brand and state colours,
// which keep their values. Keyed by the foreground axe measures (light and dark appearance).
export const contrastExceptions = new Map([
  ['#ff6805', 'brand accent: the widget title and the today chip are drawn in the product colour'],
  ['#ff3b30', 'state red (light): overdue count, overdue group header and overdue chip'],
  ['#ff453a', 'state red (dark): overdue count, overdue group header and overdue chip'],
  ['#ff9500', 'state orange (light): the timer strip says since when the user has been inactive'],
  ['#ff9f0a', 'state orange (dark): the timer strip says since when the user has been inactive'],
]);

const tags = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa', 'best-practice'];

// The pages forbid every script without their nonce; axe comes in through the browser's own
// channel, with the policy bypassed for this one page only. Call before the page loads.
export async function allowAxe(page) {
  const session = await page.context().newCDPSession(page);
  await session.send('Page.setBypassCSP', { enabled: true });
}

// Every axe finding on the page as { rule, impact, target, detail }, one per element, leaving out
// the colour exceptions (by default the list above).
export async function axeFindings(page, { allowed = contrastExceptions } = {}) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.addScriptTag({ content: axeSource });
  const violations = await page.evaluate(async (runTags) => {
    const options = { runOnly: { type: 'tag', values: runTags }, rules: { 'target-size': { enabled: false } }, resultTypes: ['violations'] };
    const all = await window.axe.run(document, { ...options, elementRef: true });
    // The timer strip's link is named as the widget's design names it, "Идёт таймер: " and the
    // task's title; what the strip also shows (the live time, or since when nobody is at work, or
    // "Задача недоступна" for an untitled task) is its description, not its name.
    for (const violation of all.violations) {
      if (violation.id !== 'label-content-name-mismatch') continue;
      violation.nodes = violation.nodes.filter((node) => !(node.element?.getAttribute('aria-label') ?? '').startsWith('Идёт таймер: '));
    }
    all.violations = all.violations.filter((violation) => violation.nodes.length > 0);
    for (const violation of all.violations) for (const node of violation.nodes) delete node.element;
    // The whole-widget link lies under every other target; working out what they leave of it and
    // of each other takes axe most of a minute per page. Target sizes are measured without it: it
    // is the size of the widget, and the targets over it keep their real neighbours.
    const under = [...document.querySelectorAll('.qw-widget-url')];
    under.forEach((link) => { link.hidden = true; });
    try {
      const sizes = await window.axe.run(document, { runOnly: { type: 'rule', values: ['target-size'] }, resultTypes: ['violations'] });
      return [...all.violations, ...sizes.violations];
    } finally {
      under.forEach((link) => { link.hidden = false; });
    }
  }, tags);
  const findings = [];
  for (const violation of violations) {
    for (const node of violation.nodes) {
      const contrast = violation.id === 'color-contrast' ? node.any.find((check) => check.data?.fgColor) : undefined;
      if (contrast && allowed.has(contrast.data.fgColor)) continue;
      findings.push({
        rule: violation.id,
        impact: node.impact ?? violation.impact,
        target: node.target.join(' '),
        detail: (node.failureSummary ?? '').replace(/\s+/g, ' ').slice(0, 200),
      });
    }
  }
  return findings;
}

// Rules of lower impact that the pages must pass all the same: one main landmark, the widget's
// name as the level-one heading, nothing outside a landmark.
const structureRules = new Set(['landmark-one-main', 'page-has-heading-one', 'region', 'landmark-unique', 'heading-order']);

// The findings a page may not have: every serious or critical one, and any on its structure.
export function blockingFindings(findings) {
  return findings.filter((f) => f.impact === 'serious' || f.impact === 'critical' || structureRules.has(f.rule));
}

export function describeFindings(findings) {
  return findings.map((f) => `${f.rule} [${f.impact}] ${f.target}: ${f.detail}`).join('\n');
}

// Buttons as the accessibility tree holds them: name, description and pressed state.
export async function accessibleButtons(page) {
  const session = await page.context().newCDPSession(page);
  const { nodes } = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  return nodes
    .filter((node) => !node.ignored && node.role?.value === 'button')
    .map((node) => ({
      name: node.name?.value ?? '',
      description: node.description?.value ?? '',
      pressed: node.properties?.find((p) => p.name === 'pressed')?.value?.value ?? null,
    }));
}

// The page as assistive technology meets it: Chromium's accessibility tree, each node
// { role, name, level, children }, with ignored nodes and nodes without a role of their own
// (generic containers, plain text holders) replaced by their children.
export async function accessibilityTree(page) {
  const session = await page.context().newCDPSession(page);
  const { nodes } = await session.send('Accessibility.getFullAXTree');
  await session.detach();
  const byId = new Map(nodes.map((node) => [node.nodeId, node]));
  const passThrough = new Set(['generic', 'none', 'InlineTextBox', 'LineBreak']);
  const build = (node) => {
    const children = (node.childIds ?? []).map((id) => byId.get(id)).filter(Boolean).flatMap(build);
    const role = node.role?.value ?? '';
    if (node.ignored || passThrough.has(role)) return children;
    const level = node.properties?.find((p) => p.name === 'level')?.value?.value;
    return [{ role, name: node.name?.value ?? '', ...(level !== undefined ? { level } : {}), children }];
  };
  const root = nodes.find((node) => !node.parentId);
  return build(root)[0];
}

// Every node of the tree, depth first, that `test` accepts.
export function findNodes(tree, test) {
  const found = [];
  const walk = (node) => {
    if (test(node)) found.push(node);
    node.children.forEach(walk);
  };
  walk(tree);
  return found;
}
