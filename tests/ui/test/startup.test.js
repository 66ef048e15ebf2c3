// Start-up of the launcher: the three first views, automatic opening once per run, the failed
// launch check and its re-checks, the page without a bridge and the functions the shell calls.
'use strict';

const { test, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const h = require('../harness');

const s = h.suite();
before(() => s.setUp());
after(() => s.tearDown());
afterEach(() => s.closePages());

const A = 'https://agenda.example.org/';
const server = (extra = {}) => h.profile(A, 'Ministère — production', { last_ok: h.NOW - 600, last_latency_ms: 88, ...extra });
const stateWith = (extra = {}, profileExtra = {}) => h.desktopState({ active: A, servers: [server(profileExtra)], ...extra });

function bridgeFor(state, checks, more = {}) {
  return {
    desktop_state: [{ ok: state }],
    module_info: [{ ok: h.moduleInfo() }],
    check_active: checks,
    open_platform: [{ ok: null }],
    ...more,
  };
}

test('start-up chooses the first view when no server is saved and focuses the address field', async () => {
  const page = await s.open({ bridge: bridgeFor(h.desktopState(), [{ ok: h.HEALTHY }]) });
  await h.settle(page);
  assert.equal(await h.view(page), 'first');
  assert.equal(await h.text(page, '[data-version]'), 'v1.0.0 · Linux');
  assert.equal(await h.text(page, '[data-open-key]'), 'Ctrl+O');
  await page.clock.runFor(60);
  assert.equal(await page.evaluate(() => document.activeElement.hasAttribute('data-first-address')), true);
  assert.equal((await h.calls(page, 'check_active')).length, 0);
  assert.deepEqual(page.problems.filter((p) => !p.includes('favicon')), []);
});

test('start-up shows the splash, checks and opens the platform once per run, not again after a reload', async () => {
  const page = await s.open({ bridge: bridgeFor(stateWith(), [{ hold: true }]) });
  await h.settle(page);
  assert.equal(await h.view(page), 'splash');
  assert.equal(await h.text(page, '[data-splash-host]'), 'Ministère — production');
  assert.equal(await page.evaluate(() => sessionStorage.getItem('orva-agenda-desktop-auto')), '1');
  await page.evaluate(() => window.__fake.release(0, { ok: { url: 'https://agenda.example.org/', address_ok: true, web_ok: true, backend_ok: true, latency_ms: 90, message: 'OK' } }));
  await h.settle(page);
  assert.deepEqual((await h.calls(page, 'open_platform')).map((c) => c.args), [{ target: 'home' }]);
  assert.equal(await h.view(page), 'splash', 'the window stays on the splash while the platform opens');
  assert.equal(
    await h.text(page, '[data-result]'),
    'ORVA Agenda ouvert automatiquement. Cette fenêtre reste disponible pour changer de serveur.',
  );

  await page.reload();
  await h.settle(page);
  assert.equal(await h.view(page), 'home');
  assert.equal((await h.calls(page, 'check_active')).length, 1);
  assert.equal((await h.calls(page, 'open_platform')).length, 0, 'no second automatic opening in the same run');
});

test('start-up shows home without automatic opening when it is switched off or the platform is open', async () => {
  for (const [extra, label] of [
    [{ auto_open: false }, 'Ouvrir la plateforme'],
    [{ platform_open: true }, 'Revenir à la plateforme'],
  ]) {
    const page = await s.open({ bridge: bridgeFor(stateWith(extra), [{ ok: h.HEALTHY }]) });
    await h.settle(page);
    assert.equal(await h.view(page), 'home');
    assert.equal(await h.text(page, '[data-open-label]'), label);
    assert.equal((await h.calls(page, 'open_platform')).length, 0);
    assert.equal(await page.locator('[data-auto-open]').isChecked(), extra.auto_open !== false);
    assert.equal(await page.getAttribute('.lp-status', 'data-status'), 'ok');
  }
});

test('a failed launch check without an offline copy re-checks after 15, 30, 60 and 60 s and the first healthy check opens', async () => {
  const checks = [{ ok: h.WEB_DOWN }, { ok: h.WEB_DOWN }, { ok: h.BACKEND_DOWN }, { ok: h.WEB_DOWN }, { ok: h.HEALTHY }];
  const page = await s.open({ bridge: bridgeFor(stateWith(), checks) });
  await h.settle(page);
  const count = async () => (await h.calls(page, 'check_active')).length;
  assert.equal(await h.view(page), 'home');
  assert.equal(await page.getAttribute('.lp-status', 'data-status'), 'down');
  assert.equal(await h.text(page, '[data-status-title]'), 'Serveur injoignable');
  assert.equal(await h.text(page, '[data-status-detail]'), h.WEB_DOWN.message);
  assert.equal(await page.isVisible('[data-offline-hint]'), true);
  assert.equal(await page.isVisible('[data-offline-never]'), true);
  assert.equal(await page.isVisible('[data-open-offline]'), false);
  assert.equal(await h.text(page, '[data-retry-in]'), 'dans 15 s');
  assert.equal((await h.calls(page, 'open_platform')).length, 0);

  await page.clock.runFor(1000);
  assert.equal(await h.text(page, '[data-retry-in]'), 'dans 14 s');
  await page.clock.runFor(13000);
  assert.equal(await h.text(page, '[data-retry-in]'), 'dans 1 s');
  assert.equal(await count(), 1);
  await page.clock.runFor(1000);
  await h.settle(page);
  assert.equal(await count(), 2, 'second check 15 s after the first');
  assert.equal(await h.text(page, '[data-retry-in]'), 'dans 30 s');

  await page.clock.runFor(29000);
  assert.equal(await count(), 2);
  await page.clock.runFor(1000);
  await h.settle(page);
  assert.equal(await count(), 3, 'third check 30 s later');
  assert.equal(await page.getAttribute('.lp-status', 'data-status'), 'degraded');
  assert.equal(await h.text(page, '[data-retry-in]'), 'dans 60 s');

  await page.clock.runFor(60000);
  await h.settle(page);
  assert.equal(await count(), 4, 'fourth check 60 s later');
  assert.equal(await h.text(page, '[data-retry-in]'), 'dans 60 s');
  assert.equal((await h.calls(page, 'open_platform')).length, 0);

  await page.clock.runFor(60000);
  await h.settle(page);
  assert.equal(await count(), 5, 'fifth check 60 s later again');
  assert.deepEqual((await h.calls(page, 'open_platform')).map((c) => c.args), [{ target: 'home' }]);
  assert.equal(await page.getAttribute('.lp-status', 'data-status'), 'ok');
  assert.equal(await page.isVisible('[data-offline-hint]'), false);
  assert.equal(
    await h.text(page, '[data-result]'),
    'ORVA Agenda ouvert automatiquement. Cette fenêtre reste disponible pour changer de serveur.',
  );
  await page.clock.runFor(120000);
  assert.equal(await count(), 5, 'no re-check after a healthy one');
});

test('a failed launch check with an offline copy opens the platform at once for reading', async () => {
  const page = await s.open({ bridge: bridgeFor(stateWith({}, { last_opened: h.NOW - 3600 }), [{ ok: h.WEB_DOWN }]) });
  await h.settle(page);
  assert.equal(await h.view(page), 'home');
  assert.deepEqual((await h.calls(page, 'open_platform')).map((c) => c.args), [{ target: 'home' }]);
  assert.equal(
    await h.text(page, '[data-result]'),
    'Serveur injoignable : ORVA Agenda affiche la dernière copie gardée sur ce PC (consultation seulement).',
  );
  assert.equal(await page.isVisible('[data-open-offline]'), true);
  assert.equal(await page.isVisible('[data-offline-never]'), false);
  // The automatic opening is spent: a later healthy check opens nothing more.
  await page.evaluate(() => window.__fake.script('check_active', [{ ok: { address_ok: true, web_ok: true, backend_ok: true, message: 'OK' } }]));
  await page.clock.runFor(15000);
  await h.settle(page);
  assert.equal(await page.getAttribute('.lp-status', 'data-status'), 'ok');
  assert.equal((await h.calls(page, 'open_platform')).length, 1);
});

test('"Rester sur cet écran" cancels the automatic opening', async () => {
  const page = await s.open({ bridge: bridgeFor(stateWith(), [{ hold: true }, { ok: h.WEB_DOWN }, { ok: h.HEALTHY }]) });
  await h.settle(page);
  await page.click('[data-cancel-auto]');
  await h.settle(page);
  assert.equal(await h.view(page), 'home');
  // The launch check answers late: its result is stale and opens nothing.
  await page.evaluate(() => window.__fake.release(0, { ok: { address_ok: true, web_ok: true, backend_ok: true, message: 'OK' } }));
  await h.settle(page);
  assert.equal(await page.getAttribute('.lp-status', 'data-status'), 'down');
  await page.clock.runFor(15000);
  await h.settle(page);
  assert.equal(await page.getAttribute('.lp-status', 'data-status'), 'ok');
  assert.equal((await h.calls(page, 'open_platform')).length, 0);
});

test('start-up failures: rejected state, rejected check, rejected opening', async () => {
  let page = await s.open({ bridge: { desktop_state: [{ err: 'Réglages indisponibles.' }], module_info: [{ ok: h.moduleInfo() }] } });
  await h.settle(page);
  assert.equal(await h.view(page), 'first');
  assert.equal(await h.text(page, '[data-result]'), 'Réglages indisponibles.');

  page = await s.open({ bridge: bridgeFor(stateWith({ auto_open: false }), [{ err: 'Aucun serveur n’est encore configuré.' }]) });
  await h.settle(page);
  assert.equal(await page.getAttribute('.lp-status', 'data-status'), 'down');
  assert.equal(await h.text(page, '[data-status-title]'), 'Vérification impossible');
  assert.equal(await h.text(page, '[data-status-detail]'), 'Aucun serveur n’est encore configuré.');
  assert.equal(await page.isVisible('[data-retry-in]'), false, 'no countdown after a rejected check');
  await page.clock.runFor(120000);
  assert.equal((await h.calls(page, 'check_active')).length, 1);

  page = await s.open({
    bridge: bridgeFor(stateWith(), [{ ok: h.HEALTHY }], { open_platform: [{ err: 'Fenêtre de la plateforme indisponible.' }] }),
  });
  await h.settle(page);
  assert.equal(await h.view(page), 'home');
  assert.equal(await h.text(page, '[data-result]'), 'Fenêtre de la plateforme indisponible.');
});

test('without a bridge the page says where to open it and every control is disabled', async () => {
  const page = await s.open({ bridge: null });
  await h.settle(page);
  assert.equal(await h.view(page), 'first');
  assert.equal(await h.text(page, '[data-result]'), 'Ouvrez cet écran dans ORVA Agenda.');
  const enabled = await page.$$eval('button, input', (nodes) => nodes.filter((n) => !n.disabled).length);
  assert.equal(enabled, 0);
  await page.evaluate(() => window.showServerSettings());
  await page.clock.runFor(300);
  assert.equal(await page.getAttribute('[data-settings-toggle]', 'aria-expanded'), 'false');
});

test('the shell functions: refreshDesktopState re-reads the state, showServerSettings opens the drawer', async () => {
  const page = await s.open({
    bridge: bridgeFor(stateWith({ auto_open: false }), [{ ok: h.HEALTHY }], {
      desktop_state: [{ ok: stateWith({ auto_open: false }) }, { ok: stateWith({ auto_open: false }) }, { ok: h.desktopState() }, { err: 'Réglages indisponibles.' }],
    }),
  });
  await h.settle(page);
  assert.equal(await h.view(page), 'home');
  await page.evaluate(() => window.refreshDesktopState());
  await h.settle(page);
  assert.equal(await h.view(page), 'first', 'no server left after the refresh');
  await page.evaluate(() => window.refreshDesktopState());
  await h.settle(page);
  assert.equal(await h.text(page, '[data-result]'), 'Réglages indisponibles.');
  await page.evaluate(() => window.showServerSettings());
  await page.clock.runFor(300);
  assert.equal(await page.getAttribute('[data-settings-toggle]', 'aria-expanded'), 'true');
  assert.equal(await page.evaluate(() => document.querySelector('#server-settings').classList.contains('is-open')), true);
});

test('opening the platform by hand while the automatic opening waits ends the wait', async () => {
  const page = await s.open({ bridge: bridgeFor(stateWith(), [{ ok: h.WEB_DOWN }, { ok: h.HEALTHY }]) });
  await h.settle(page);
  await page.click('[data-open]');
  await h.settle(page);
  assert.equal((await h.calls(page, 'open_platform')).length, 1);
  await page.clock.runFor(15000);
  await h.settle(page);
  assert.equal(await page.getAttribute('.lp-status', 'data-status'), 'ok');
  assert.equal((await h.calls(page, 'open_platform')).length, 1, 'the healthy re-check does not open it again');
});

// The window is hidden and shown again by the native side; the page sees it as a visibility change.
async function setVisibility(page, visibility) {
  await page.evaluate((value) => {
    Object.defineProperty(document, 'visibilityState', { value, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, visibility);
  await h.settle(page);
}

const SHOWN_AGAIN = [
  { name: 'showServerSettings', drawer: true, show: (page) => page.evaluate(() => window.showServerSettings()) },
  { name: 'refreshDesktopState', drawer: false, show: (page) => page.evaluate(() => window.refreshDesktopState()) },
  {
    name: 'a visibility change',
    drawer: false,
    show: async (page) => {
      await setVisibility(page, 'hidden');
      await setVisibility(page, 'visible');
    },
  },
];

for (const trigger of SHOWN_AGAIN) {
  test(`after an automatic opening, ${trigger.name} shows home with the platform open and "Utiliser" refuses`, async () => {
    const B = 'https://siege.example.fr/';
    const closed = h.desktopState({ active: A, servers: [server(), h.profile(B, 'Siège')] });
    const opened = { ...closed, platform_open: true };
    const page = await s.open({
      bridge: bridgeFor(closed, [{ ok: h.HEALTHY }], {
        desktop_state: [{ ok: closed }, { ok: closed }, { ok: opened }],
        select_server: [{ ok: { ...opened, active: B } }],
      }),
    });
    await h.settle(page);
    assert.equal(await h.view(page), 'splash');
    assert.equal((await h.calls(page, 'open_platform')).length, 1);

    await trigger.show(page);
    await h.settle(page);
    assert.equal(await h.view(page), 'home', 'the splash does not outlive the opening');
    assert.equal(await h.text(page, '[data-open-label]'), 'Revenir à la plateforme');
    assert.equal(await h.text(page, '[data-active-label]'), 'Ministère — production');
    await page.clock.runFor(400);
    assert.equal(await page.getAttribute('[data-settings-toggle]', 'aria-expanded'), String(trigger.drawer));
    if (!trigger.drawer) {
      await page.click('[data-settings-toggle]');
      await page.clock.runFor(400);
    }
    await page.click('button:text-is("Utiliser")');
    await h.settle(page);
    assert.equal(await h.text(page, '[data-result]'), 'Fermez d’abord la fenêtre de la plateforme pour changer de serveur.');
    assert.equal((await h.calls(page, 'select_server')).length, 0);
    assert.equal((await h.calls(page, 'open_platform')).length, 1, 'showing the launcher again opens nothing');
  });
}

test('showServerSettings opens the drawer even when the state cannot be re-read, and says why', async () => {
  const page = await s.open({
    bridge: bridgeFor(stateWith({ auto_open: false }), [{ ok: h.HEALTHY }], {
      desktop_state: [{ ok: stateWith({ auto_open: false }) }, { ok: stateWith({ auto_open: false }) }, { err: 'Réglages indisponibles.' }],
    }),
  });
  await h.settle(page);
  await page.evaluate(() => window.showServerSettings());
  await h.settle(page);
  await page.clock.runFor(400);
  assert.equal(await page.getAttribute('[data-settings-toggle]', 'aria-expanded'), 'true');
  assert.equal(await h.text(page, '[data-result]'), 'Réglages indisponibles.');
  assert.equal(await page.isVisible('[data-drawer-msg]'), true);
});

test('while the launch check runs, showing the launcher again keeps the splash and its check', async () => {
  const page = await s.open({ bridge: bridgeFor(stateWith(), [{ hold: true }]) });
  await h.settle(page);
  await setVisibility(page, 'hidden');
  await setVisibility(page, 'visible');
  await page.evaluate(() => window.refreshDesktopState());
  await h.settle(page);
  assert.equal(await h.view(page), 'splash');
  assert.equal((await h.calls(page, 'check_active')).length, 1, 'no second check');
  await page.evaluate(() => window.__fake.release(0, { ok: { address_ok: true, web_ok: true, backend_ok: true, message: 'OK' } }));
  await h.settle(page);
  assert.deepEqual((await h.calls(page, 'open_platform')).map((c) => c.args), [{ target: 'home' }]);
});

// Showing the window again reaches the page twice, the application's call and the visibility
// change, in either order and a moment apart: the server is checked once for both.
for (const order of [['refreshDesktopState', 'visible'], ['visible', 'refreshDesktopState']]) {
  test(`showing the launcher again checks the server once: ${order.join(' then ')}`, async () => {
    const quiet = stateWith({ auto_open: false });
    const page = await s.open({
      bridge: bridgeFor(quiet, Array(4).fill({ ok: h.HEALTHY }), { desktop_state: Array(6).fill({ ok: quiet }) }),
    });
    await h.settle(page);
    assert.equal((await h.calls(page, 'check_active')).length, 1);
    await setVisibility(page, 'hidden');
    const showOnce = async () => {
      for (const step of order) {
        if (step === 'visible') await setVisibility(page, 'visible');
        else await page.evaluate(() => window.refreshDesktopState());
        await h.settle(page);
        await page.clock.runFor(600);
      }
    };
    await showOnce();
    assert.equal(await h.view(page), 'home');
    assert.equal(await page.getAttribute('.lp-status', 'data-status'), 'ok');
    assert.equal((await h.calls(page, 'check_active')).length, 2, 'one check for one showing');

    // A later showing is news again.
    await page.clock.runFor(5000);
    await setVisibility(page, 'hidden');
    await showOnce();
    assert.equal((await h.calls(page, 'check_active')).length, 3);
  });
}

test('a pending automatic opening does not navigate a platform window opened from elsewhere', async (t) => {
  const opened = stateWith({ platform_open: true });
  const autoMessage = 'ORVA Agenda ouvert automatiquement. Cette fenêtre reste disponible pour changer de serveur.';

  await t.test('the launch check turns healthy after the platform was opened', async () => {
    const page = await s.open({
      bridge: bridgeFor(stateWith(), [{ hold: true }], { desktop_state: [{ ok: stateWith() }, { ok: opened }] }),
    });
    await h.settle(page);
    assert.equal(await h.view(page), 'splash');
    await page.evaluate(() => window.__fake.release(0, { ok: { address_ok: true, web_ok: true, backend_ok: true, message: 'OK' } }));
    await h.settle(page);
    assert.equal((await h.calls(page, 'open_platform')).length, 0);
    assert.equal(await h.view(page), 'home');
    assert.equal(await h.text(page, '[data-open-label]'), 'Revenir à la plateforme');
  });

  await t.test('a re-check after a failed launch turns healthy after the platform was opened', async () => {
    const page = await s.open({
      bridge: bridgeFor(stateWith(), [{ ok: h.WEB_DOWN }, { ok: h.HEALTHY }], { desktop_state: [{ ok: stateWith() }, { ok: opened }] }),
    });
    await h.settle(page);
    assert.equal(await h.view(page), 'home');
    await page.clock.runFor(15000);
    await h.settle(page);
    assert.equal((await h.calls(page, 'check_active')).length, 2);
    assert.equal(await page.getAttribute('.lp-status', 'data-status'), 'ok');
    assert.equal((await h.calls(page, 'open_platform')).length, 0);
    assert.notEqual(await h.text(page, '[data-result]'), autoMessage);
    assert.equal(await h.text(page, '[data-open-label]'), 'Revenir à la plateforme');
  });

  await t.test('the platform was opened and closed while the launcher was hidden', async () => {
    // Hidden: the platform window exists. Shown again: it has been closed. The healthy check
    // that follows must not open it again behind the user's back.
    const page = await s.open({ bridge: bridgeFor(stateWith(), [{ ok: h.WEB_DOWN }, { ok: h.HEALTHY }]) });
    await h.settle(page);
    const answerState = (state) => page.evaluate((value) => window.__fake.script('desktop_state', [{ ok: value }]), state);
    await answerState(opened);
    await setVisibility(page, 'hidden');
    await answerState(stateWith());
    await setVisibility(page, 'visible');
    await h.settle(page);
    assert.equal(await page.getAttribute('.lp-status', 'data-status'), 'ok');
    assert.equal((await h.calls(page, 'open_platform')).length, 0);
    assert.equal(await h.text(page, '[data-open-label]'), 'Ouvrir la plateforme');
    await page.clock.runFor(120000);
    assert.equal((await h.calls(page, 'open_platform')).length, 0);
  });
});
