// The welcome view: the organisation form and the personal-account choice.
'use strict';

const { test, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const h = require('../harness');

const s = h.suite();
before(() => s.setUp());
after(() => s.tearDown());
afterEach(() => s.closePages());

const OPEN = 'https://public.orva.example/';
const ORG = 'https://agenda.mon-institution.fr/';
const savedState = (url, label) => h.desktopState({ active: url, servers: [h.profile(url, label, { last_ok: h.NOW })] });
const ok = (url) => ({ url, address_ok: true, web_ok: true, backend_ok: true, latency_ms: 40, message: 'Serveur ORVA joignable.' });

function welcomeBridge(openServer, more = {}) {
  return {
    desktop_state: [{ ok: h.desktopState() }],
    module_info: [{ ok: h.moduleInfo(openServer) }],
    check_active: [{ ok: h.HEALTHY }],
    open_platform: [{ ok: null }],
    ...more,
  };
}

test('without a public server the tabs stay hidden and only the organisation form shows', async () => {
  for (const info of [{ ok: h.moduleInfo(null) }, { err: 'Indisponible.' }]) {
    const page = await s.open({ bridge: welcomeBridge(null, { module_info: [info] }) });
    await h.settle(page);
    assert.equal(await h.view(page), 'first');
    assert.equal(await page.isVisible('[data-mode-tabs]'), false);
    assert.equal(await page.isVisible('[data-mode-panel="personal"]'), false);
    assert.equal(await page.isVisible('[data-first-form]'), true);
    assert.equal(await page.getAttribute('[data-first-address]', 'placeholder'), 'https://agenda.mon-institution.fr');
    await s.closePages();
  }
});

test('with a public server the personal account is chosen first and the tabs switch the panels', async () => {
  const page = await s.open({ bridge: welcomeBridge(OPEN) });
  await h.settle(page);
  assert.equal(await page.isVisible('[data-mode-tabs]'), true);
  assert.equal(await h.text(page, '[data-open-host]'), 'public.orva.example');
  assert.equal(await page.getAttribute('[data-mode="personal"]', 'aria-selected'), 'true');
  assert.equal(await page.getAttribute('[data-mode="org"]', 'aria-selected'), 'false');
  assert.equal(await page.isVisible('[data-mode-panel="personal"]'), true);
  assert.equal(await page.isVisible('[data-mode-panel="org"]'), false);
  await page.click('[data-mode="org"]');
  assert.equal(await page.getAttribute('[data-mode="org"]', 'aria-selected'), 'true');
  assert.equal(await page.isVisible('[data-first-form]'), true);
  assert.equal(await page.isVisible('[data-mode-panel="personal"]'), false);
  // Arrow keys move between the tabs.
  await page.focus('[data-mode="org"]');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.getAttribute('[data-mode="personal"]', 'aria-selected'), 'true');
  assert.equal(await page.evaluate(() => document.activeElement.dataset.mode), 'personal');
});

test('the welcome form tests and saves, then opens the platform and shows home', async () => {
  const page = await s.open({
    bridge: welcomeBridge(null, {
      save_server: [{ ok: { diagnostic: h.WEB_DOWN, state: h.desktopState() } }, { ok: { diagnostic: ok(ORG), state: savedState(ORG, 'Ministère') } }],
      desktop_state: [{ ok: h.desktopState() }, { ok: savedState(ORG, 'Ministère') }],
    }),
  });
  await h.settle(page);
  await page.fill('[data-first-address]', 'agenda.mon-institution.fr');
  await page.fill('[data-first-label]', 'Ministère');
  await page.press('[data-first-address]', 'Enter');
  await h.settle(page);
  assert.deepEqual((await h.diagnostic(page, '[data-first-diag]')).map((i) => i.state), ['ok', 'bad', 'skip', 'summary']);
  assert.equal(await h.view(page), 'first');
  assert.equal((await h.calls(page, 'open_platform')).length, 0);

  await page.click('[data-first-form] button[type="submit"]');
  await h.settle(page);
  assert.deepEqual((await h.calls(page, 'save_server')).map((c) => c.args), [
    { address: 'agenda.mon-institution.fr', label: 'Ministère' },
    { address: 'agenda.mon-institution.fr', label: 'Ministère' },
  ]);
  assert.deepEqual((await h.calls(page, 'open_platform')).map((c) => c.args), [{ target: 'home' }]);
  assert.equal(await h.view(page), 'home');
  assert.equal(await h.text(page, '[data-active-label]'), 'Ministère');
  assert.equal(
    await h.text(page, '[data-result]'),
    'ORVA Agenda ouvert automatiquement. Cette fenêtre reste disponible pour changer de serveur.',
  );
});

test('"Créer mon compte" saves the public server, opens the sign-up and shows home', async () => {
  const personal = savedState(OPEN, 'ORVA Agenda — compte personnel');
  const page = await s.open({
    bridge: welcomeBridge(OPEN, {
      save_server: [{ hold: true }],
      open_signup: [{ ok: null }],
    }),
  });
  await h.settle(page);
  await page.click('[data-open-account-go]');
  await h.settle(page);
  assert.equal(await page.isDisabled('[data-open-account-go]'), true);
  assert.equal(await page.isDisabled('[data-open-account-login]'), false, 'only the pressed button waits');
  await page.evaluate((state) => window.__fake.script('desktop_state', [{ ok: state }]), personal);
  await page.evaluate(({ d, state }) => window.__fake.release(0, { ok: { diagnostic: d, state } }), { d: ok(OPEN), state: personal });
  await h.settle(page);
  assert.deepEqual((await h.calls(page, 'save_server')).map((c) => c.args), [{ address: OPEN, label: 'ORVA Agenda — compte personnel' }]);
  assert.equal((await h.calls(page, 'open_signup')).length, 1);
  assert.equal(await h.view(page), 'home');
  assert.equal(await h.text(page, '[data-result]'), 'Inscription ouverte : adresse, code reçu par e-mail, puis mot de passe.');
});

test('"J’ai déjà un compte" opens the platform; a public server that fails says so and does nothing else', async () => {
  const personal = savedState(OPEN, 'ORVA Agenda — compte personnel');
  let page = await s.open({
    bridge: welcomeBridge(OPEN, { save_server: [{ ok: { diagnostic: ok(OPEN), state: personal } }] }),
  });
  await h.settle(page);
  await page.evaluate((state) => window.__fake.script('desktop_state', [{ ok: state }]), personal);
  await page.click('[data-open-account-login]');
  await h.settle(page);
  assert.deepEqual((await h.calls(page, 'open_platform')).map((c) => c.args), [{ target: 'home' }]);
  assert.equal(await h.view(page), 'home');
  assert.equal(await h.text(page, '[data-result]'), 'Connectez-vous avec votre adresse e-mail et votre mot de passe.');

  page = await s.open({
    bridge: welcomeBridge(OPEN, { save_server: [{ err: 'Serveur injoignable.' }], open_signup: [{ ok: null }] }),
  });
  await h.settle(page);
  await page.click('[data-open-account-go]');
  await h.settle(page);
  assert.equal(
    await h.text(page, '[data-result]'),
    'Le serveur des comptes personnels ne répond pas. Vérifiez votre connexion Internet et réessayez.',
  );
  assert.deepEqual((await h.diagnostic(page, '[data-open-diag]')).map((i) => i.state), ['bad', 'skip', 'skip', 'summary']);
  assert.equal((await h.calls(page, 'open_signup')).length, 0);
  assert.equal(await h.view(page), 'first');
  assert.equal(await page.isDisabled('[data-open-account-go]'), false);
});

test('a refused sign-up shows its sentence', async () => {
  const personal = savedState(OPEN, 'ORVA Agenda — compte personnel');
  const page = await s.open({
    bridge: welcomeBridge(OPEN, {
      save_server: [{ ok: { diagnostic: ok(OPEN), state: personal } }],
      open_signup: [{ err: 'Inscription non proposée par cette application.' }],
    }),
  });
  await h.settle(page);
  await page.click('[data-open-account-go]');
  await h.settle(page);
  assert.equal(await h.text(page, '[data-result]'), 'Inscription non proposée par cette application.');
});
