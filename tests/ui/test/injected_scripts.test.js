// The scripts the shell injects besides the connection link: the launcher page's bridge
// (ui/orva-bridge.js, run at document start over the engine's message handler) and the frame
// facts of platform pages (ui/frame-facts.js, evaluated in the top frame).
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { chromium } = require('playwright-core');

const UI = path.resolve(__dirname, '..', '..', '..', 'ui');
const BRIDGE = fs.readFileSync(path.join(UI, 'orva-bridge.js'), 'utf8');
const FRAME_FACTS = fs.readFileSync(path.join(UI, 'frame-facts.js'), 'utf8');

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

async function open(html, init) {
  const context = await browser.newContext();
  await context.route('**/*', (route) =>
    route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html }),
  );
  if (init) await context.addInitScript({ content: init });
  const page = await context.newPage();
  await page.goto('https://agenda.example.org/agenda/', { waitUntil: 'load' });
  return { page, close: () => context.close() };
}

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
