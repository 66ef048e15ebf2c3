// The home view: status kinds, network events, "Réessayer", the auto-open switch, page tiles,
// the keyboard shortcut, initials and ages.
'use strict';

const { test, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const h = require('../harness');

const s = h.suite();
before(() => s.setUp());
after(() => s.tearDown());
afterEach(() => s.closePages());

const A = 'https://agenda.example.org/';

function homeBridge(checks, { profileExtra = {}, stateExtra = {}, more = {} } = {}) {
  const state = h.desktopState({
    active: A,
    auto_open: false,
    servers: [h.profile(A, 'Ministère — production', { last_ok: h.NOW - 600, ...profileExtra })],
    ...stateExtra,
  });
  return {
    desktop_state: [{ ok: state }],
    module_info: [{ ok: h.moduleInfo() }],
    check_active: checks,
    open_platform: [{ ok: null }],
    ...more,
  };
}

const status = (page) => page.getAttribute('.lp-status', 'data-status');

test('degraded and down statuses, online and offline', async () => {
  const page = await s.open({ bridge: homeBridge([{ ok: h.BACKEND_DOWN }, { ok: h.WEB_DOWN }, { ok: h.WEB_DOWN }, { ok: h.HEALTHY }]) });
  await h.settle(page);
  assert.equal(await status(page), 'degraded');
  assert.equal(await h.text(page, '[data-status-title]'), 'Service de données indisponible');
  assert.equal(await h.text(page, '[data-status-detail]'), h.BACKEND_DOWN.message);
  assert.equal(await page.isVisible('[data-offline-hint]'), true);
  assert.equal(await page.isVisible('[data-recheck]'), true);
  assert.equal(await h.text(page, '.lp-net'), 'Réseau disponible');

  await page.click('[data-recheck]');
  await h.settle(page);
  assert.equal(await status(page), 'down');
  assert.equal(await h.text(page, '[data-status-title]'), 'Serveur injoignable');
  assert.equal(await h.text(page, '[data-retry-in]'), 'dans 15 s', '"Réessayer" brings the delay back to 15 s');

  await page.context().setOffline(true);
  await h.settle(page);
  assert.equal(await h.text(page, '.lp-net'), 'Hors connexion');
  assert.equal(await page.evaluate(() => document.querySelector('[data-net]').classList.contains('is-offline')), true);
  await page.clock.runFor(15000);
  await h.settle(page);
  assert.equal((await h.calls(page, 'check_active')).length, 3);
  assert.equal(await h.text(page, '[data-status-title]'), 'Ce PC est hors connexion');
  assert.equal(await h.text(page, '[data-retry-in]'), 'dans 30 s');

  await page.context().setOffline(false);
  await h.settle(page);
  assert.equal(await h.text(page, '.lp-net'), 'Réseau disponible');
  assert.equal((await h.calls(page, 'check_active')).length, 4, 'the network coming back runs a check at once');
  assert.equal(await status(page), 'ok');
  assert.equal(await h.text(page, '[data-status-title]'), 'Serveur disponible');
  assert.equal(await page.isVisible('[data-recheck]'), false);
  assert.equal(await page.isVisible('[data-offline-hint]'), false);
});

test('the application saying the network is back checks a failed server at once, and only then', async () => {
  const page = await s.open({ bridge: homeBridge([{ ok: h.WEB_DOWN }, { ok: h.HEALTHY }]) });
  await h.settle(page);
  assert.equal(await status(page), 'down');
  const back = () => page.evaluate(() => window.dispatchEvent(new Event('orva-network-back')));
  await back();
  await h.settle(page);
  assert.equal((await h.calls(page, 'check_active')).length, 2);
  assert.equal(await status(page), 'ok');
  await back();
  await h.settle(page);
  assert.equal((await h.calls(page, 'check_active')).length, 2, 'a healthy server is not checked again');
});

test('while a check runs the status reads "checking" with the host as detail', async () => {
  const page = await s.open({ bridge: homeBridge([{ hold: true }]) });
  await h.settle(page);
  assert.equal(await status(page), 'checking');
  assert.equal(await h.text(page, '[data-status-title]'), 'Vérification de la connexion…');
  assert.equal(await h.text(page, '[data-status-detail]'), 'agenda.example.org');
});

test('the open button, "Consulter hors connexion" and the page tiles open the platform', async () => {
  const page = await s.open({ bridge: homeBridge([{ ok: h.WEB_DOWN }], { profileExtra: { last_opened: h.NOW - 50 } }) });
  await h.settle(page);
  const tiles = await page.$$eval('[data-pages] .lp-tile', (nodes) => nodes.map((n) => n.textContent));
  assert.deepEqual(tiles, ['›Notes', '›Mes audiences', '›Fichiers']);
  await page.click('[data-open]');
  await page.click('[data-open-offline]');
  await page.click('.lp-tile >> text=Mes audiences');
  await h.settle(page);
  assert.deepEqual((await h.calls(page, 'open_platform')).map((c) => c.args.target), ['home', 'home', 'audiences']);
  assert.equal(await h.text(page, '[data-result]'), '', 'a manual opening empties the message line');
});

test('a rejected module_info leaves the tiles empty', async () => {
  const page = await s.open({ bridge: homeBridge([{ ok: h.HEALTHY }], { more: { module_info: [{ err: 'Erreur' }] } }) });
  await h.settle(page);
  assert.equal(await page.locator('[data-pages] > *').count(), 0);
});

test('Ctrl+O and Cmd+O open the platform only in the home view', async () => {
  const page = await s.open({ bridge: homeBridge([{ ok: h.HEALTHY }]) });
  await h.settle(page);
  await page.keyboard.press('Control+o');
  await page.keyboard.press('Meta+O');
  await h.settle(page);
  assert.equal((await h.calls(page, 'open_platform')).length, 2);

  for (const bridge of [
    { desktop_state: [{ ok: h.desktopState() }], module_info: [{ ok: h.moduleInfo() }], open_platform: [{ ok: null }] },
    homeBridge([{ hold: true }], { stateExtra: { auto_open: true } }),
  ]) {
    const other = await s.open({ bridge });
    await h.settle(other);
    assert.notEqual(await h.view(other), 'home');
    await other.keyboard.press('Control+o');
    await h.settle(other);
    assert.equal((await h.calls(other, 'open_platform')).length, 0, `nothing in the ${await h.view(other)} view`);
  }
});

test('the auto-open switch sends its new value and says what happens at the next start', async () => {
  const base = h.desktopState({ active: A, servers: [h.profile(A, 'X')] });
  const page = await s.open({
    bridge: homeBridge([{ ok: h.HEALTHY }], {
      more: {
        set_auto_open: [{ ok: { ...base, auto_open: true } }, { ok: { ...base, auto_open: false } }, { err: 'Réglages indisponibles.' }],
      },
    }),
  });
  await h.settle(page);
  assert.equal(await page.locator('[data-auto-open]').isChecked(), false);
  await page.click('.lp-switch');
  await h.settle(page);
  assert.equal(await h.text(page, '[data-result]'), 'ORVA Agenda s’ouvrira automatiquement au prochain démarrage.');
  assert.equal(await page.locator('[data-auto-open]').isChecked(), true);
  await page.click('.lp-switch');
  await h.settle(page);
  assert.equal(await h.text(page, '[data-result]'), 'Cet écran s’affichera au prochain démarrage.');
  assert.deepEqual((await h.calls(page, 'set_auto_open')).map((c) => c.args), [{ enabled: true }, { enabled: false }]);
  // A refused change is not reported and the switch goes back to where it was.
  await page.click('.lp-switch');
  await h.settle(page);
  assert.equal(await page.locator('[data-auto-open]').isChecked(), false);
  assert.equal(await h.text(page, '[data-result]'), 'Cet écran s’affichera au prochain démarrage.');
});

test('initials and ages of the active server', async () => {
  const cases = [
    { label: 'Ministère — production', url: A, last_ok: h.NOW - 30, initials: 'MP', name: 'Ministère — production', age: 'à l’instant' },
    { label: '', url: A, last_ok: h.NOW - 150, initials: 'AE', name: 'agenda.example.org', age: 'il y a 3 min' },
    { label: 'préfecture', url: A, last_ok: h.NOW - 5 * 3600 - 1000, initials: 'P', name: 'préfecture', age: 'il y a 5 h' },
    { label: '—', url: 'https://x.example:8443/', last_ok: 0, initials: 'O', name: '—', age: 'jamais vérifié' },
    { label: 'Siège', url: A, last_ok: Date.UTC(2026, 2, 5, 9) / 1000, initials: 'S', name: 'Siège', age: '5 mars 2026' },
    { label: 'Futur', url: A, last_ok: h.NOW + 500, initials: 'F', name: 'Futur', age: 'à l’instant' },
  ];
  for (const c of cases) {
    const state = h.desktopState({ active: c.url, auto_open: false, servers: [h.profile(c.url, c.label, { last_ok: c.last_ok })] });
    const page = await s.open({ bridge: { desktop_state: [{ ok: state }], module_info: [{ ok: h.moduleInfo() }], check_active: [{ hold: true }] } });
    await h.settle(page);
    assert.equal(await h.text(page, '[data-active-initials]'), c.initials, c.label);
    assert.equal(await h.text(page, '[data-active-label]'), c.name);
    assert.equal(await h.text(page, '[data-active-host]'), `${c.url} · dernière connexion réussie : ${c.age}`);
    await s.closePages();
  }
});

test('reduced motion: panels appear without animation and the splash circle turns slowly', async () => {
  const state = h.desktopState({ active: A, servers: [h.profile(A, 'X')] });
  for (const [reducedMotion, panel, spin] of [['reduce', 'none', '3s'], ['no-preference', 'lp-rise', '1s']]) {
    const page = await s.open({
      reducedMotion,
      bridge: { desktop_state: [{ ok: state }], module_info: [{ ok: h.moduleInfo() }], check_active: [{ hold: true }] },
    });
    await h.settle(page);
    assert.equal(await h.view(page), 'splash');
    const styles = await page.evaluate(() => ({
      panel: getComputedStyle(document.querySelector('[data-panel="splash"]')).animationName,
      spin: getComputedStyle(document.querySelector('.lp-spinner-ring')).animationDuration,
    }));
    assert.deepEqual(styles, { panel, spin }, reducedMotion);
    await s.closePages();
  }
});
