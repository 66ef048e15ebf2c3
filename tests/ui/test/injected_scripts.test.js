// The scripts the shell injects besides the connection link: the launcher page's bridge
// (ui/orva-bridge.js, run at document start over the engine's message handler), the frame
// facts of platform pages (ui/frame-facts.js, evaluated in the top frame) and the update banner
// (ui/update-banner.js, called with the banner payload in the page in front).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { chromium } = require('playwright-core');

const UI = path.resolve(__dirname, '..', '..', '..', 'ui');
const BRIDGE = fs.readFileSync(path.join(UI, 'orva-bridge.js'), 'utf8');
const FRAME_FACTS = fs.readFileSync(path.join(UI, 'frame-facts.js'), 'utf8');
const UPDATE_BANNER = fs.readFileSync(path.join(UI, 'update-banner.js'), 'utf8');
const INSTALL_ROUTE = '/__orva_update__/install';

// Stands in for WebKit's script message handler: records the JSON text posted and answers with
// the reply of `window.__answer` (a string resolves, an Error rejects).
const FAKE_HANDLER = `window.__posted = [];
window.__answer = (text) => Promise.resolve(JSON.stringify({echo: JSON.parse(text)}));
window.webkit = {messageHandlers: {orvaBridge: {postMessage: (text) => {
  window.__posted.push(text); return window.__answer(text); }}}};
`;

let browser;
before(async () => {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
});
after(() => browser && browser.close());

async function open(html, init, { clock = false } = {}) {
  const context = await browser.newContext();
  const requested = [];
  await context.route('**/*', (route) => {
    requested.push(route.request().url());
    // The shell refuses the install route and the page stays where it is, as after an empty
    // answer.
    if (new URL(route.request().url()).pathname === INSTALL_ROUTE) return route.fulfill({ status: 204 });
    return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html });
  });
  if (init) await context.addInitScript({ content: init });
  const page = await context.newPage();
  if (clock) {
    // Paused: time moves only when the test says so.
    const start = Date.UTC(2026, 11, 12, 10, 0, 0);
    await page.clock.install({ time: start });
    await page.clock.pauseAt(start + 1000);
  }
  await page.goto('https://agenda.example.org/agenda/', { waitUntil: 'load' });
  return { page, requested, close: () => context.close() };
}

// What the shell evaluates: the asset, then the call with the payload on a line of its own.
function showBanner(page, title, text, accept) {
  const payload = JSON.stringify({ title, text, accept, route: INSTALL_ROUTE });
  return page.evaluate(UPDATE_BANNER + '\n(' + payload + ');');
}

function readBanner(page) {
  return page.evaluate(() => {
    const all = document.querySelectorAll('#orva-update-banner');
    if (all.length === 0) return null;
    const b = all[0];
    const style = getComputedStyle(b);
    return {
      count: all.length,
      parent: b.parentElement.tagName,
      role: b.getAttribute('role'),
      live: b.getAttribute('aria-live'),
      title: b.querySelector('strong').textContent,
      text: b.querySelector('strong + div').textContent,
      elements: b.querySelectorAll('*').length,
      buttons: Array.from(b.querySelectorAll('button'), (x) => ({
        label: x.textContent,
        type: x.type,
        disabled: x.disabled,
        background: getComputedStyle(x).backgroundColor,
      })),
      position: style.position,
      right: style.right,
      bottom: style.bottom,
      zIndex: style.zIndex,
      background: style.backgroundColor,
      textWrap: getComputedStyle(b.querySelector('strong + div')).whiteSpace,
    };
  });
}

const PRIMARY = 'rgb(217, 106, 50)';
const SECONDARY = 'rgba(255, 255, 255, 0.14)';

test('bridge: calls travel as JSON text, answers are parsed, rejections are the plain sentence', async () => {
  const { page, close } = await open('<!doctype html><body></body>', FAKE_HANDLER + BRIDGE);
  try {
    const answer = await page.evaluate(() => window.orvaBridge.invoke('probe_server', { url: 'x' }));
    assert.deepEqual(answer, { echo: { command: 'probe_server', args: { url: 'x' } } });
    assert.deepEqual(await page.evaluate(() => window.__posted), [
      '{"command":"probe_server","args":{"url":"x"}}',
    ]);
    const noArgs = await page.evaluate(() => window.orvaBridge.invoke('desktop_state'));
    assert.deepEqual(noArgs.echo, { command: 'desktop_state', args: null });
    const rejected = await page.evaluate(() => {
      window.__answer = () => Promise.reject(new Error('Serveur inconnu sur ce poste.'));
      return window.orvaBridge.invoke('select_server', {}).then(() => 'resolved', (e) => e);
    });
    assert.equal(rejected, 'Serveur inconnu sur ce poste.');
  } finally {
    await close();
  }
});

test('bridge: the page cannot replace or change it', async () => {
  const { page, close } = await open(
    '<!doctype html><body><script>try { window.orvaBridge = null; } catch (e) {}' +
      'try { window.orvaBridge.invoke = null; } catch (e) {}</script></body>',
    FAKE_HANDLER + BRIDGE,
  );
  try {
    const state = await page.evaluate(() => ({
      frozen: Object.isFrozen(window.orvaBridge),
      type: typeof window.orvaBridge.invoke,
      writable: Object.getOwnPropertyDescriptor(window, 'orvaBridge').writable,
    }));
    assert.deepEqual(state, { frozen: true, type: 'function', writable: false });
  } finally {
    await close();
  }
});

test('frame facts: counts child frames and sees the focus inside one', async () => {
  const { page, close } = await open(
    '<!doctype html><body><input id="field"><iframe id="child" srcdoc="<input>"></iframe></body>',
  );
  try {
    await page.focus('#field');
    assert.deepEqual(JSON.parse(await page.evaluate(FRAME_FACTS)), { frames: 1, focused: false });
    await page.frameLocator('#child').locator('input').focus();
    assert.deepEqual(JSON.parse(await page.evaluate(FRAME_FACTS)), { frames: 1, focused: true });
    await page.evaluate(() => document.getElementById('child').remove());
    assert.deepEqual(JSON.parse(await page.evaluate(FRAME_FACTS)), { frames: 0, focused: false });
  } finally {
    await close();
  }
});

test('update banner: texts stay text, the layout and roles are set, a new banner replaces the old', async () => {
  // The page forbids inline style attributes: the banner's styles still apply.
  const { page, close } = await open(
    '<!doctype html><head><meta http-equiv="Content-Security-Policy" content="style-src \'self\'">' +
      '</head><body><p>Agenda</p></body>',
  );
  try {
    const hostile = '<img src=x onerror="window.__owned=1">Version</b>';
    await showBanner(page, hostile, 'ligne 1\n<script>window.__owned=2</script>', 'Mettre à jour');
    const first = await readBanner(page);
    assert.deepEqual(first, {
      count: 1,
      parent: 'BODY',
      role: 'alertdialog',
      live: 'assertive',
      title: hostile,
      text: 'ligne 1\n<script>window.__owned=2</script>',
      elements: 5,
      buttons: [
        { label: 'Plus tard', type: 'button', disabled: false, background: SECONDARY },
        { label: 'Mettre à jour', type: 'button', disabled: false, background: PRIMARY },
      ],
      position: 'fixed',
      right: '18px',
      bottom: '18px',
      zIndex: '2147483000',
      background: 'rgb(11, 40, 84)',
      textWrap: 'pre-wrap',
    });
    assert.equal(await page.evaluate(() => window.__owned), undefined);

    await showBanner(page, 'ORVA Agenda', 'ORVA Agenda est à jour.', null);
    const second = await readBanner(page);
    assert.equal(second.count, 1);
    assert.deepEqual([second.title, second.text], ['ORVA Agenda', 'ORVA Agenda est à jour.']);
    assert.deepEqual(second.buttons.map((b) => [b.label, b.background]), [['Fermer', SECONDARY]]);
  } finally {
    await close();
  }
});

test('update banner: "Plus tard" and "Fermer" remove it; without a body it goes on the root', async () => {
  const { page, close } = await open('<!doctype html><body></body>');
  try {
    await showBanner(page, 'Mise à jour de ORVA Agenda', 'Version 1.0.1 disponible', 'Mettre à jour');
    await page.click('#orva-update-banner button >> text=Plus tard');
    assert.equal(await readBanner(page), null);
    await page.evaluate(() => document.body.remove());
    await showBanner(page, 'ORVA Agenda', 'ORVA Agenda est à jour.', null);
    assert.equal((await readBanner(page)).parent, 'HTML');
    await page.click('#orva-update-banner button >> text=Fermer');
    assert.equal(await readBanner(page), null);
  } finally {
    await close();
  }
});

test('update banner: "Mettre à jour" turns into "Préparation…" and goes to the install route of the page', async () => {
  const { page, requested, close } = await open('<!doctype html><body></body>');
  try {
    await showBanner(page, 'Mise à jour de ORVA Agenda', 'Version 1.0.1 disponible', 'Mettre à jour');
    await page.click('#orva-update-banner button >> text=Mettre à jour');
    for (let i = 0; i < 100 && requested.length < 2; ++i) await new Promise((r) => setTimeout(r, 50));
    assert.deepEqual(requested.slice(1), ['https://agenda.example.org' + INSTALL_ROUTE]);
    const banner = await readBanner(page);
    assert.deepEqual(banner.buttons.map((b) => [b.label, b.disabled]), [
      ['Plus tard', false],
      ['Préparation…', true],
    ]);
  } finally {
    await close();
  }
});

test('update banner: without a button it leaves after 20 s; with one it stays', async () => {
  const { page, close } = await open('<!doctype html><body></body>', null, { clock: true });
  try {
    await showBanner(page, 'ORVA Agenda', 'ORVA Agenda est à jour.', null);
    await page.clock.runFor(19999);
    assert.notEqual(await readBanner(page), null);
    await page.clock.runFor(1);
    assert.equal(await readBanner(page), null);

    await showBanner(page, 'Mise à jour de ORVA Agenda', 'Version 1.0.1', 'Mettre à jour');
    await page.clock.runFor(600000);
    assert.notEqual(await readBanner(page), null);

    // A banner replaced before its time: its timer does not remove the one that replaced it.
    await showBanner(page, 'ORVA Agenda', 'premier', null);
    await page.clock.runFor(10000);
    await showBanner(page, 'ORVA Agenda', 'second', null);
    await page.clock.runFor(10000);
    assert.equal((await readBanner(page)).text, 'second');
    await page.clock.runFor(10000);
    assert.equal(await readBanner(page), null);
  } finally {
    await close();
  }
});
