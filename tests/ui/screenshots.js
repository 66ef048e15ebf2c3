// Writes PNG screenshots of every launcher view (and the drawer open once), light and dark, at
// 1280, 760, 620 and 480 px wide, into the folder given as first argument.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const h = require('./harness');

const A = 'https://agenda.ministere.example/';
const B = 'https://siege.example.fr/';
const servers = [
  h.profile(A, 'Ministère — production', { last_ok: h.NOW - 600, last_latency_ms: 88 }),
  h.profile(B, '', { last_ok: h.NOW - 7200, last_latency_ms: 140, last_opened: h.NOW - 86400 }),
];
const home = h.desktopState({ active: A, auto_open: true, servers, os: 'Linux' });
const pages = {
  ...h.moduleInfo('https://public.orva.example/'),
  pages: [
    ['home', 'Agenda'],
    ['notes', 'Notes'],
    ['audiences', 'Mes audiences'],
    ['assistant', 'Assistant d’audiences'],
    ['board', 'Tableau'],
    ['files', 'Fichiers'],
  ],
};
const base = { module_info: [{ ok: pages }], open_platform: [{ ok: null }] };

const VIEWS = {
  'first-personal': { bridge: { ...base, desktop_state: [{ ok: h.desktopState() }] } },
  'first-org': {
    bridge: {
      ...base,
      desktop_state: [{ ok: h.desktopState() }],
      save_server: [{ ok: { diagnostic: h.BACKEND_DOWN, state: h.desktopState() } }],
    },
    act: async (page) => {
      await page.click('[data-mode="org"]');
      await page.fill('[data-first-address]', 'agenda.mon-institution.fr');
      await page.click('[data-first-form] button[type="submit"]');
    },
  },
  splash: { bridge: { ...base, desktop_state: [{ ok: home }], check_active: [{ hold: true }] } },
  'home-ok': { bridge: { ...base, desktop_state: [{ ok: { ...home, auto_open: false } }], check_active: [{ ok: h.HEALTHY }] } },
  'home-down': {
    bridge: { ...base, desktop_state: [{ ok: { ...home, auto_open: false } }], check_active: [{ ok: h.WEB_DOWN }] },
  },
  'home-degraded-drawer': {
    bridge: {
      ...base,
      desktop_state: [{ ok: { ...home, auto_open: false } }],
      check_active: [{ ok: h.BACKEND_DOWN }],
      probe_server: [{ ok: h.diag('http://agenda.example.org', false, false, false, 'L’adresse doit commencer par https://.') }],
    },
    act: async (page) => {
      await page.click('[data-settings-toggle]');
      await page.clock.runFor(400);
      await page.fill('[data-server]', 'http://agenda.example.org');
      await page.click('[data-probe]');
    },
  },
};

async function main() {
  const out = path.resolve(process.argv[2] || path.join(__dirname, '..', '..', 'build', 'screenshots'));
  fs.mkdirSync(out, { recursive: true });
  const s = h.suite();
  await s.setUp();
  let count = 0;
  try {
    for (const colorScheme of ['light', 'dark']) {
      for (const width of [1280, 760, 620, 480]) {
        for (const [name, scene] of Object.entries(VIEWS)) {
          const page = await s.open({ bridge: scene.bridge, colorScheme, width, height: 800 });
          await h.settle(page);
          if (scene.act) await scene.act(page);
          await h.settle(page);
          await page.clock.resume();
          await page.waitForTimeout(450);
          const file = path.join(out, `${name}-${colorScheme}-${width}.png`);
          await page.screenshot({ path: file, fullPage: !name.includes('drawer') });
          count += 1;
          await s.closePages();
        }
      }
    }
  } finally {
    await s.tearDown();
  }
  console.log(`screenshots: ${count} PNG files in ${out}`);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
