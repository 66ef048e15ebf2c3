// The connection link that the shell adds to every platform page: ui/platform-toolbar.js run at
// document start after the line that publishes ORVADesktopShell, on pages with and without the
// account-menu panel.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { chromium } = require('playwright-core');

const TOOLBAR = fs.readFileSync(path.resolve(__dirname, '..', '..', '..', 'ui', 'platform-toolbar.js'), 'utf8');
const SHELL_LINE =
  'window.ORVADesktopShell=Object.freeze({version:"1.0.0",os:"linux",settingsRoute:"/__orva_desktop_server_settings__"});\n';
const ORIGIN = 'https://agenda.example.org';
const ROUTE = '/__orva_desktop_server_settings__';

const PANEL_PAGE = `<!doctype html><html><body>
  <div class="orva-app__menu-panel"><a href="/agenda/profil/">Profil</a><button id="logout">Déconnexion</button></div>
  <script>document.querySelector('.orva-app__menu-panel').dataset.built = '1';</script>
</body></html>`;
const SIGN_IN_PAGE = '<!doctype html><html><body><form><input name="login"></form></body></html>';
const EMPTY_PANEL_PAGE = '<!doctype html><html><body><div class="orva-app__menu-panel">texte</div></body></html>';
const HOSTILE_PAGE = `<!doctype html><html><head><script>
  window.ORVADesktopShell = { settingsRoute: 'https://evil.example/' };
</script></head><body></body></html>`;

let browser;
before(async () => {
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
});
after(() => browser && browser.close());

// Records the page's content security policy violations before any other script runs.
const WATCH_CSP = `window.__cspViolations = [];
document.addEventListener('securitypolicyviolation', (event) =>
  window.__cspViolations.push(event.violatedDirective + ' ' + event.blockedURI));
`;

// Opens `html` as https://agenda.example.org/agenda/ with `init` as the document-start script,
// served with the response `headers` given.
async function open(html, init = SHELL_LINE + TOOLBAR, headers = {}) {
  const context = await browser.newContext({ viewport: { width: 900, height: 600 } });
  await context.route('**/*', (route) =>
    route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', headers, body: html }),
  );
  await context.addInitScript({ content: WATCH_CSP });
  await context.addInitScript({ content: init });
  const page = await context.newPage();
  await page.goto(`${ORIGIN}/agenda/`, { waitUntil: 'load' });
  return { page, close: () => context.close() };
}

function links(page) {
  return page.$$eval('#orva-desktop-server', (all) =>
    all.map((a) => ({ href: a.getAttribute('href'), text: a.textContent, parent: a.parentElement.className })),
  );
}

test('on a page with the account menu the link goes just above its last entry', async () => {
  const { page, close } = await open(PANEL_PAGE);
  try {
    const order = await page.$$eval('.orva-app__menu-panel > *', (all) => all.map((e) => e.id || e.textContent));
    assert.deepEqual(order, ['Profil', 'orva-desktop-server', 'logout']);
    assert.deepEqual(await links(page), [{ href: ROUTE, text: 'Connexion serveur\u2026', parent: 'orva-app__menu-panel' }]);
    assert.equal(await page.getAttribute('#orva-desktop-server', 'style'), null);
    // The object is frozen and says where it runs.
    const shell = await page.evaluate(() => {
      window.ORVADesktopShell.settingsRoute = '/x';
      return [Object.isFrozen(window.ORVADesktopShell), { ...window.ORVADesktopShell }];
    });
    assert.deepEqual(shell, [true, { version: '1.0.0', os: 'linux', settingsRoute: ROUTE }]);
  } finally {
    await close();
  }
});

test('a second run or a second load event adds no second link', async () => {
  const { page, close } = await open(PANEL_PAGE);
  try {
    await page.evaluate((script) => {
      window.eval(script);
      window.dispatchEvent(new Event('load'));
    }, TOOLBAR);
    assert.equal((await links(page)).length, 1);
  } finally {
    await close();
  }
});

test('without the account menu the link is a fixed button in the bottom right corner', async () => {
  const { page, close } = await open(SIGN_IN_PAGE);
  try {
    assert.deepEqual(await links(page), [{ href: ROUTE, text: 'Connexion serveur\u2026', parent: '' }]);
    const box = await page.$eval('#orva-desktop-server', (a) => {
      const style = getComputedStyle(a);
      const rect = a.getBoundingClientRect();
      return {
        position: style.position,
        radius: style.borderTopLeftRadius,
        right: innerWidth - rect.right,
        bottom: innerHeight - rect.bottom,
        last: document.body.lastElementChild === a,
      };
    });
    assert.deepEqual(box, { position: 'fixed', radius: '20px', right: 12, bottom: 12, last: true });
  } finally {
    await close();
  }
});

test('a panel without element children gets the link as its last child', async () => {
  const { page, close } = await open(EMPTY_PANEL_PAGE);
  try {
    assert.deepEqual(await links(page), [{ href: ROUTE, text: 'Connexion serveur\u2026', parent: 'orva-app__menu-panel' }]);
  } finally {
    await close();
  }
});

test('without the object the link uses the settings route', async () => {
  const { page, close } = await open(SIGN_IN_PAGE, TOOLBAR);
  try {
    assert.equal((await links(page))[0].href, ROUTE);
  } finally {
    await close();
  }
});

test('the route is read before the page runs, so a page cannot redirect the link', async () => {
  const { page, close } = await open(HOSTILE_PAGE);
  try {
    assert.equal((await links(page))[0].href, ROUTE);
  } finally {
    await close();
  }
});

test('the fixed button keeps its look on a page whose policy forbids inline styles', async () => {
  const { page, close } = await open(SIGN_IN_PAGE, undefined, {
    'Content-Security-Policy': "default-src 'self'; style-src 'self'; script-src 'self' 'unsafe-inline'",
  });
  try {
    const look = await page.$eval('#orva-desktop-server', (a) => {
      const style = getComputedStyle(a);
      const rect = a.getBoundingClientRect();
      return {
        position: style.position,
        right: innerWidth - rect.right,
        bottom: innerHeight - rect.bottom,
        zIndex: style.zIndex,
        border: `${style.borderTopWidth} ${style.borderTopStyle} ${style.borderTopColor}`,
        radius: style.borderTopLeftRadius,
        padding: `${style.paddingTop} ${style.paddingRight}`,
        color: style.color,
        background: style.backgroundColor,
        font: `${style.fontWeight} ${style.fontSize}`,
        decoration: style.textDecorationLine,
      };
    });
    assert.deepEqual(look, {
      position: 'fixed',
      right: 12,
      bottom: 12,
      zIndex: '2000',
      border: '1px solid rgb(203, 208, 221)',
      radius: '20px',
      padding: '6px 12px',
      color: 'rgb(11, 37, 69)',
      background: 'rgb(255, 255, 255)',
      font: '600 12px',
      decoration: 'none',
    });
    assert.deepEqual(await page.evaluate(() => window.__cspViolations), []);
  } finally {
    await close();
  }
});
