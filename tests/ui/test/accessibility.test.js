// axe-core over every view of the launcher, light and dark, with the drawer open once; the same
// pages must raise no content security policy violation and no script error.
'use strict';

const fs = require('node:fs');
const { test, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const h = require('../harness');

const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

const s = h.suite();
before(() => s.setUp());
after(() => s.tearDown());
afterEach(() => s.closePages());

const A = 'https://agenda.example.org/';
const B = 'https://siege.example.fr/';
const servers = [
  h.profile(A, 'Ministère — production', { last_ok: h.NOW - 600, last_latency_ms: 88 }),
  h.profile(B, '', { last_ok: h.NOW - 7200, last_latency_ms: 140 }),
];
const homeState = h.desktopState({ active: A, auto_open: false, servers });

const SCENES = {
  'first (organisation)': { bridge: { desktop_state: [{ ok: h.desktopState() }], module_info: [{ ok: h.moduleInfo() }] } },
  'first (personal, checklist shown)': {
    bridge: {
      desktop_state: [{ ok: h.desktopState() }],
      module_info: [{ ok: h.moduleInfo('https://public.orva.example/') }],
      save_server: [{ ok: { diagnostic: h.BACKEND_DOWN, state: h.desktopState() } }],
    },
    act: async (page) => {
      await page.click('[data-open-account-login]');
      await h.settle(page);
    },
  },
  'home (checking)': { bridge: { desktop_state: [{ ok: homeState }], module_info: [{ ok: h.moduleInfo() }], check_active: [{ hold: true }] } },
  'home (ok)': { bridge: { desktop_state: [{ ok: homeState }], module_info: [{ ok: h.moduleInfo() }], check_active: [{ ok: h.HEALTHY }] } },
  'home (degraded)': { bridge: { desktop_state: [{ ok: homeState }], module_info: [{ ok: h.moduleInfo() }], check_active: [{ ok: h.BACKEND_DOWN }] } },
  'home (down)': { bridge: { desktop_state: [{ ok: homeState }], module_info: [{ ok: h.moduleInfo() }], check_active: [{ ok: h.WEB_DOWN }] } },
  splash: {
    bridge: { desktop_state: [{ ok: { ...homeState, auto_open: true } }], module_info: [{ ok: h.moduleInfo() }], check_active: [{ hold: true }] },
  },
  'drawer open': {
    bridge: {
      desktop_state: [{ ok: homeState }],
      module_info: [{ ok: h.moduleInfo() }],
      check_active: [{ ok: h.HEALTHY }],
      probe_server: [{ ok: h.diag('http://x', false, false, false, 'L’adresse doit commencer par https://.') }],
    },
    act: async (page) => {
      await page.click('[data-settings-toggle]');
      await page.clock.runFor(400);
      await page.click('[data-probe]');
      await h.settle(page);
      // Let the slide finish on real time so axe sees the drawer in place.
      await new Promise((resolve) => setTimeout(resolve, 400));
    },
  },
  'no bridge': { bridge: null },
};

async function axeViolations(page) {
  // axe schedules its own work with timers: let the page clock run freely from here.
  await page.clock.resume();
  await page.evaluate(AXE_SOURCE);
  const result = await page.evaluate(() => window.axe.run(document, { resultTypes: ['violations'] }));
  return result.violations.map((v) => `${v.id} (${v.impact}): ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

for (const colorScheme of ['light', 'dark']) {
  for (const [name, scene] of Object.entries(SCENES)) {
    test(`${name}, ${colorScheme}: no axe violation, no policy violation`, async () => {
      const page = await s.open({ bridge: scene.bridge, colorScheme });
      await h.settle(page);
      if (scene.act) await scene.act(page);
      // Panels fade in on real time; wait for the end of the animation before measuring colours.
      await new Promise((resolve) => setTimeout(resolve, 350));
      assert.deepEqual(await axeViolations(page), []);
      assert.deepEqual(await page.evaluate(() => window.__cspViolations), []);
      assert.deepEqual(page.problems, []);
    });
  }
}
