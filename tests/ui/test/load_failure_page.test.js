// The page shown in place of a platform page that could not load (ui/load-failure.html), filled
// as the application fills it: the data replaces the marker as a script literal in which <, > and
// & are escaped. It runs on the platform origin, after the platform pages' document-start script.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { chromium } = require('playwright-core');

const UI = path.resolve(__dirname, '..', '..', '..', 'ui');
const TEMPLATE = fs.readFileSync(path.join(UI, 'load-failure.html'), 'utf8');
const TOOLBAR = fs.readFileSync(path.join(UI, 'platform-toolbar.js'), 'utf8');
const SHELL_LINE =
  'window.ORVADesktopShell=Object.freeze({version:"1.0.0",os:"linux",settingsRoute:"/__orva_desktop_server_settings__"});\n';
const MARKER = '/*page-data*/null';
const ORIGIN = 'https://agenda.example.org';
const ROUTE = '/__orva_desktop_server_settings__';

function fill(data) {
  const literal = JSON.stringify(data).replace(/[<>&\u2028\u2029]/g,
    (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
  assert.equal(TEMPLATE.split(MARKER).length, 2, 'one marker in the template');
  return TEMPLATE.replace(MARKER, () => literal);
}

let browser;
before(async () => {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
});
after(() => browser && browser.close());

// Opens `html` as the page of https://agenda.example.org/agenda/ (every navigation gets it);
// any other request of the page is recorded and refused.
async function open(html) {
  const context = await browser.newContext({ viewport: { width: 900, height: 600 } });
  const requests = [];
  await context.route('**/*', (route) => {
    if (route.request().isNavigationRequest()) {
      return route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: html });
    }
    requests.push(route.request().url());
    return route.abort();
  });
  await context.addInitScript({ content: SHELL_LINE + TOOLBAR });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  await page.goto(`${ORIGIN}/agenda/`, { waitUntil: 'load' });
  return { page, requests, errors, close: () => context.close() };
}

test('the reason and the address are shown as text, whatever they hold', async () => {
  const address = `${ORIGIN}/agenda/?q=</script><img src=x onerror=alert(1)>&amp;\u2028`;
  const reason = '<b>Serveur injoignable.</b> Vérifiez l’adresse.';
  const { page, requests, errors, close } = await open(fill({ address, reason, settings: ROUTE }));
  try {
    const shown = await page.evaluate(() => ({
      title: document.querySelector('h1').textContent,
      reason: document.querySelector('[data-reason]').textContent,
      address: document.querySelector('[data-address]').textContent,
      elements: document.querySelectorAll('img, b').length,
      retry: document.querySelector('[data-retry]').textContent,
      links: [...document.querySelectorAll('#orva-desktop-server')].map((a) => [a.getAttribute('href'), a.textContent]),
    }));
    assert.deepEqual(shown, {
      title: 'Impossible d’afficher cette page',
      reason,
      address,
      elements: 0,
      retry: 'Réessayer',
      // The page's own link; the connection-link script adds no second one.
      links: [[ROUTE, 'Connexion serveur\u2026']],
    });
    assert.deepEqual(errors, []);
    assert.deepEqual(requests, [], 'the page loads nothing');
  } finally {
    await close();
  }
});

test('Réessayer loads the page again', async () => {
  const { page, close } = await open(fill({ address: `${ORIGIN}/agenda/`, reason: 'x', settings: ROUTE }));
  try {
    await page.evaluate(() => { window.__before = true; });
    await Promise.all([page.waitForNavigation(), page.click('[data-retry]')]);
    assert.equal(await page.evaluate(() => window.__before), undefined);
    assert.equal(page.url(), `${ORIGIN}/agenda/`);
  } finally {
    await close();
  }
});

test('the bare template shows its fixed texts and a working link', async () => {
  const { page, errors, close } = await open(TEMPLATE);
  try {
    assert.equal(await page.textContent('[data-reason]'), '');
    assert.equal(await page.getAttribute('#orva-desktop-server', 'href'), ROUTE);
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('the stopped page: its own heading, the address as text, Recharger in focus and working', async () => {
  const address = `${ORIGIN}/agenda/?q=</script><img src=x onerror=alert(1)>`;
  const { page, requests, errors, close } = await open(fill({ view: 'stopped', address }));
  try {
    const shown = await page.evaluate(() => ({
      cards: document.querySelectorAll('main').length,
      documentTitle: document.title,
      title: document.querySelector('h1').textContent,
      text: document.querySelector('main p').textContent,
      address: document.querySelector('[data-address]').textContent,
      elements: document.querySelectorAll('img').length,
      focused: document.activeElement.textContent,
    }));
    assert.equal(shown.cards, 1);
    assert.equal(shown.title, "La page s'est arrêtée.");
    assert.equal(shown.documentTitle, "La page s'est arrêtée");
    assert.match(shown.text, /perdu/);
    assert.equal(shown.address, address);
    assert.equal(shown.elements, 0);
    assert.equal(shown.focused, 'Recharger');
    assert.deepEqual(errors, []);
    assert.deepEqual(requests, []);
    await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
    assert.equal(page.url(), `${ORIGIN}/agenda/`);
    assert.equal(await page.evaluate(() => document.querySelectorAll('[data-view]').length), 1);
  } finally {
    await close();
  }
});
