// The server drawer: opening and closing, focus, "Tester", test and save, "Utiliser", "✎" and the
// two-click removal; labels made of markup stay text everywhere.
'use strict';

const { test, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const h = require('../harness');

const s = h.suite();
before(() => s.setUp());
after(() => s.tearDown());
afterEach(() => s.closePages());

const A = 'https://agenda.example.org/';
const B = 'https://siege.example.fr/';
const a = h.profile(A, 'Ministère — production', { last_ok: h.NOW - 600, last_latency_ms: 88, last_opened: h.NOW - 900 });
const b = h.profile(B, '', { last_ok: h.NOW - 7200, last_latency_ms: 140 });
const twoServers = (extra = {}) => h.desktopState({ active: A, auto_open: false, servers: [a, b], ...extra });

function bridgeFor(state, more = {}) {
  return {
    desktop_state: [{ ok: state }],
    module_info: [{ ok: h.moduleInfo() }],
    check_active: [{ ok: h.HEALTHY }],
    open_platform: [{ ok: null }],
    ...more,
  };
}

async function openDrawer(page) {
  await page.click('[data-settings-toggle]');
  await page.clock.runFor(400);
}

const isOpen = (page) => page.evaluate(() => document.querySelector('#server-settings').classList.contains('is-open'));
const focused = (page) => page.evaluate(() => {
  const node = document.activeElement;
  return node.id || node.getAttribute('aria-label') || node.textContent.trim();
});

test('the drawer opens with focus in the address field and closes with Escape, the backdrop and ✕', async () => {
  const page = await s.open({ bridge: bridgeFor(twoServers()) });
  await h.settle(page);
  assert.equal(await page.getAttribute('#server-settings', 'aria-hidden'), 'true');
  await openDrawer(page);
  assert.equal(await isOpen(page), true);
  assert.equal(await page.getAttribute('#server-settings', 'aria-hidden'), null);
  assert.equal(await page.getAttribute('[data-settings-toggle]', 'aria-expanded'), 'true');
  assert.equal(await focused(page), 'server');
  assert.equal(await page.isVisible('.lp-backdrop'), true);

  // Tab stays inside the open drawer.
  await page.focus('[data-test]');
  await page.keyboard.press('Tab');
  assert.equal(await focused(page), 'Fermer');
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focused(page), 'Tester et enregistrer');

  await page.keyboard.press('Escape');
  assert.equal(await isOpen(page), false);
  assert.equal(await page.getAttribute('#server-settings', 'aria-hidden'), 'true');
  assert.equal(await page.getAttribute('[data-settings-toggle]', 'aria-expanded'), 'false');
  assert.equal(await focused(page), 'Serveurs', 'focus goes back to the toggle');
  await page.clock.runFor(250);
  assert.equal(await page.isVisible('.lp-backdrop'), false);

  await openDrawer(page);
  await page.mouse.click(20, 300);
  assert.equal(await isOpen(page), false, 'a click on the backdrop closes');
  await page.clock.runFor(250);

  await openDrawer(page);
  await page.click('#server-settings [aria-label="Fermer"]');
  assert.equal(await isOpen(page), false);
  await page.clock.runFor(250);
  // The slide is a CSS transition, which runs on real time.
  await h.eventually(async () =>
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#server-settings')).visibility), 'hidden'),
  );
});

test('the server list shows each profile with its lines and actions', async () => {
  const page = await s.open({ bridge: bridgeFor(twoServers()) });
  await h.settle(page);
  await openDrawer(page);
  const rows = await page.$$eval('[data-server-list] > li', (items) =>
    items.map((item) => ({
      active: item.classList.contains('is-active'),
      initials: item.querySelector('.lp-avatar').textContent,
      lines: Array.from(item.querySelectorAll('.lp-server-text > *')).map((n) => n.textContent),
      actions: Array.from(item.querySelectorAll('button')).map((n) => [n.textContent, n.title, n.getAttribute('aria-label')]),
    })),
  );
  assert.deepEqual(rows, [
    {
      active: true,
      initials: 'MP',
      lines: ['Ministère — production', A, 'Actif · vérifié il y a 10 min'],
      actions: [['✎', 'Modifier', 'Modifier Ministère — production'], ['🗑', 'Retirer', 'Retirer Ministère — production']],
    },
    {
      active: false,
      initials: 'SE',
      lines: ['siege.example.fr', B, 'Vérifié il y a 2 h · 140 ms'],
      actions: [['Utiliser', '', 'Utiliser siege.example.fr'], ['✎', 'Modifier', 'Modifier siege.example.fr'], ['🗑', 'Retirer', 'Retirer siege.example.fr']],
    },
  ]);
  await page.click('[aria-label="Modifier Ministère — production"]');
  assert.equal(await page.inputValue('[data-server]'), A);
  assert.equal(await page.inputValue('[data-server-label]'), 'Ministère — production');
  assert.equal(await focused(page), 'server');
  assert.equal((await h.calls(page)).filter((c) => !['desktop_state', 'module_info', 'check_active'].includes(c.command)).length, 0);
});

test('"Tester" on a refused address shows the address step bad, the others skipped, the sentence as summary', async () => {
  const refused = h.diag('http://agenda.example.org', false, false, false, 'L’adresse doit commencer par https://.', 0);
  const page = await s.open({ bridge: bridgeFor(twoServers(), { probe_server: [{ hold: true }, { err: 'x' }] }) });
  await h.settle(page);
  await openDrawer(page);
  await page.fill('[data-server]', 'http://agenda.example.org');
  await page.click('[data-probe]');
  assert.equal(await page.isDisabled('[data-probe]'), true);
  assert.deepEqual(await h.diagnostic(page, '[data-diag]'), [
    { text: 'Adresse valide et sécurisée (HTTPS)', state: null },
    { text: 'Serveur Web ORVA joignable', state: null },
    { text: 'Service de données (Backend) disponible', state: null },
  ]);
  await page.evaluate((record) => window.__fake.release(0, { ok: record }), refused);
  await h.settle(page);
  assert.equal(await page.isDisabled('[data-probe]'), false);
  assert.deepEqual(await h.calls(page, 'probe_server'), [{ command: 'probe_server', args: { address: 'http://agenda.example.org' } }]);
  assert.deepEqual(await h.diagnostic(page, '[data-diag]'), [
    { text: 'Adresse valide et sécurisée (HTTPS)', state: 'bad' },
    { text: 'Serveur Web ORVA joignable', state: 'skip' },
    { text: 'Service de données (Backend) disponible', state: 'skip' },
    { text: 'L’adresse doit commencer par https://.', state: 'summary' },
  ]);
  // A rejected probe is not reported: the list keeps its pending look and the button comes back.
  await page.click('[data-probe]');
  await h.settle(page);
  assert.equal(await page.isDisabled('[data-probe]'), false);
  assert.equal((await h.diagnostic(page, '[data-diag]')).length, 3);
  assert.equal((await h.calls(page, 'save_server')).length, 0);
});

test('test and save from the drawer: failure keeps the state, success saves, shows home and says so', async () => {
  const C = 'https://agenda.prefecture.example/';
  const saved = h.desktopState({ active: C, auto_open: false, servers: [h.profile(C, 'Préfecture', { last_ok: h.NOW }), a, b] });
  const page = await s.open({
    bridge: bridgeFor(twoServers(), {
      save_server: [
        { ok: { diagnostic: h.BACKEND_DOWN, state: h.desktopState() } },
        { err: 'L’adresse doit commencer par https://.' },
        { hold: true },
      ],
    }),
  });
  await h.settle(page);
  await openDrawer(page);
  await page.fill('[data-server]', 'agenda.prefecture.example');
  await page.fill('[data-server-label]', '  Préfecture ');
  await page.press('[data-server-label]', 'Enter');
  await h.settle(page);
  assert.deepEqual((await h.diagnostic(page, '[data-diag]')).map((i) => i.state), ['ok', 'ok', 'bad', 'summary']);
  assert.equal((await page.$$('[data-server-list] > li')).length, 2, 'a failed save leaves the list as it was');
  assert.equal(await page.inputValue('[data-server]'), 'agenda.prefecture.example');

  await page.click('[data-test]');
  await h.settle(page);
  assert.deepEqual(await h.diagnostic(page, '[data-diag]'), [
    { text: 'Adresse valide et sécurisée (HTTPS)', state: 'bad' },
    { text: 'Serveur Web ORVA joignable', state: 'skip' },
    { text: 'Service de données (Backend) disponible', state: 'skip' },
    { text: 'L’adresse doit commencer par https://.', state: 'summary' },
  ]);

  await page.evaluate((state) => window.__fake.script('desktop_state', [{ ok: state }]), saved);
  await page.click('[data-test]');
  await h.settle(page);
  assert.equal(await page.isDisabled('[data-test]'), true);
  assert.equal(await page.isDisabled('[data-probe]'), true);
  await page.evaluate((state) => window.__fake.release(0, { ok: { diagnostic: { address_ok: true, web_ok: true, backend_ok: true, latency_ms: 60, message: 'Serveur ORVA joignable.' }, state } }), saved);
  await h.settle(page);
  assert.equal(await page.isDisabled('[data-test]'), false);
  assert.deepEqual((await h.calls(page, 'save_server')).map((c) => c.args), [
    { address: 'agenda.prefecture.example', label: '  Préfecture ' },
    { address: 'agenda.prefecture.example', label: '  Préfecture ' },
    { address: 'agenda.prefecture.example', label: '  Préfecture ' },
  ]);
  assert.equal(await page.inputValue('[data-server]'), '');
  assert.equal(await page.inputValue('[data-server-label]'), '');
  assert.equal(await h.view(page), 'home');
  assert.equal(await h.text(page, '[data-active-label]'), 'Préfecture');
  assert.equal(await h.text(page, '[data-server-list] > li.is-active .lp-server-name'), 'Préfecture');
  assert.equal(await h.text(page, '[data-result]'), 'Serveur vérifié et enregistré sur ce PC.');
  assert.equal(await h.text(page, '[data-drawer-msg]'), 'Serveur vérifié et enregistré sur ce PC.');
});

test('"Utiliser" switches the active server, but not while the platform window is open', async () => {
  const selected = h.desktopState({ active: B, auto_open: false, servers: [a, b] });
  let page = await s.open({ bridge: bridgeFor(twoServers({ platform_open: true }), { select_server: [{ ok: selected }] }) });
  await h.settle(page);
  await openDrawer(page);
  await page.click('button:text-is("Utiliser")');
  await h.settle(page);
  assert.equal(await h.text(page, '[data-result]'), 'Fermez d’abord la fenêtre de la plateforme pour changer de serveur.');
  assert.equal(await page.isVisible('[data-drawer-msg]'), true, 'the refusal is visible above the backdrop');
  assert.equal((await h.calls(page, 'select_server')).length, 0);

  page = await s.open({ bridge: bridgeFor(twoServers(), { select_server: [{ ok: selected }] }) });
  await h.settle(page);
  await openDrawer(page);
  await page.evaluate((state) => window.__fake.script('desktop_state', [{ ok: state }]), selected);
  await page.click('button:text-is("Utiliser")');
  await h.settle(page);
  assert.deepEqual(await h.calls(page, 'select_server'), [{ command: 'select_server', args: { url: B } }]);
  assert.equal(await h.text(page, '[data-active-label]'), 'siege.example.fr');
  assert.equal(await h.text(page, '[data-server-list] > li.is-active .lp-server-name'), 'siege.example.fr');
  assert.equal((await h.calls(page, 'check_active')).length, 2, 'the newly active server is checked');
});

test('removal takes two clicks, disarms after 3 seconds, and removing the last server shows the welcome view', async () => {
  const onlyB = h.desktopState({ active: B, auto_open: false, servers: [b] });
  const none = h.desktopState({ auto_open: false });
  const page = await s.open({ bridge: bridgeFor(twoServers(), { remove_server: [{ ok: onlyB }, { ok: none }] }) });
  await h.settle(page);
  await openDrawer(page);
  const removeA = '[data-server-list] > li:nth-child(1) button[title]:last-child';
  await page.click(removeA);
  assert.equal(await h.text(page, removeA), '?');
  assert.equal(await page.getAttribute(removeA, 'title'), 'Cliquer de nouveau pour confirmer');
  await page.clock.runFor(2900);
  assert.equal(await h.text(page, removeA), '?');
  await page.clock.runFor(200);
  assert.equal(await h.text(page, removeA), '🗑', 'disarmed after 3 seconds');
  assert.equal(await page.getAttribute(removeA, 'title'), 'Retirer');
  assert.equal((await h.calls(page, 'remove_server')).length, 0);

  await page.evaluate((state) => window.__fake.script('desktop_state', [{ ok: state }]), onlyB);
  await page.click(removeA);
  await page.clock.runFor(1000);
  await page.click(removeA);
  await h.settle(page);
  assert.deepEqual(await h.calls(page, 'remove_server'), [{ command: 'remove_server', args: { url: A } }]);
  assert.equal(await h.view(page), 'home');
  assert.equal(await h.text(page, '[data-active-label]'), 'siege.example.fr');
  assert.equal((await page.$$('[data-server-list] > li')).length, 1);

  await page.click('[aria-label="Retirer siege.example.fr"]');
  await page.click('[data-server-list] button[data-armed]');
  await h.settle(page);
  assert.equal(await h.view(page), 'first');
  assert.equal(await h.text(page, '[data-server-list]'), 'Aucun serveur enregistré.');
  await page.clock.runFor(60000);
  assert.equal((await h.calls(page, 'check_active')).length, 2, 'no re-check once no server is left');
});

test('a label made of markup is shown as text everywhere', async () => {
  const evil = '<img src=x onerror=alert(1)>';
  const url = 'https://evil.example/';
  const state = h.desktopState({ active: url, servers: [h.profile(url, evil, { last_opened: 1 }), h.profile(B, evil)] });
  const page = await s.open({
    bridge: {
      desktop_state: [{ ok: state }],
      module_info: [{ ok: { ...h.moduleInfo(`https://<b>x</b>.example/`), pages: [['home', 'Agenda'], ['notes', evil]] } }],
      check_active: [{ hold: true }],
      open_platform: [{ ok: null }],
    },
  });
  await page.evaluate(() => {
    window.__dialogs = 0;
    window.alert = () => { window.__dialogs += 1; };
  });
  await h.settle(page);
  assert.equal(await h.text(page, '[data-splash-host]'), evil);
  await page.evaluate((message) => window.__fake.release(0, { ok: { address_ok: true, web_ok: false, backend_ok: false, message } }), evil);
  await h.settle(page);
  assert.equal(await h.text(page, '[data-active-label]'), evil);
  assert.equal(await h.text(page, '[data-active-initials]'), 'IS');
  assert.equal(await h.text(page, '[data-status-detail]'), evil);
  assert.equal(await h.text(page, '.lp-tile-label'), evil);
  await openDrawer(page);
  assert.equal(await h.text(page, '[data-server-list] > li:nth-child(1) .lp-server-name'), evil);
  assert.equal(await h.text(page, '[data-server-list] > li:nth-child(2) .lp-server-name'), evil);
  assert.equal(await page.getAttribute('[data-server-list] > li:nth-child(2) [title="Retirer"]', 'aria-label'), `Retirer ${evil}`);
  await page.clock.runFor(1000);
  assert.equal(await page.locator('img').count(), 3, 'only the page’s own images exist');
  assert.equal(await page.evaluate(() => window.__dialogs), 0);
});
