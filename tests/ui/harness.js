// Shared set-up of the launcher page tests: Debian's Chromium driven by playwright-core, the page
// served by ./server.js, a scripted fake of window.orvaBridge and Playwright's fake clock.
'use strict';

const { chromium } = require('playwright-core');
const { startServer } = require('./server');

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

// Fixed "now" of every test: Saturday 12 December 2026, 10:00:00 UTC.
const NOW_MS = Date.UTC(2026, 11, 12, 10, 0, 0);
const NOW = NOW_MS / 1000;

function diag(url, address_ok, web_ok, backend_ok, message, latency_ms = 120) {
  return { url, address_ok, web_ok, backend_ok, latency_ms, message };
}
const HEALTHY = diag('https://agenda.example.org/', true, true, true, 'Serveur ORVA joignable (120 ms).');
const BACKEND_DOWN = diag('https://agenda.example.org/', true, true, false, 'Le service de données ne répond pas.');
const WEB_DOWN = diag('https://agenda.example.org/', true, false, false, 'Le serveur ne répond pas.');

function profile(url, label = '', extra = {}) {
  return { url, label, last_ok: 0, last_latency_ms: 0, last_opened: 0, ...extra };
}

function desktopState(overrides = {}) {
  return {
    active: '',
    auto_open: true,
    servers: [],
    version: '1.0.0',
    os: 'Linux',
    platform_open: false,
    ...overrides,
  };
}

const PAGES = [
  ['home', 'Agenda'],
  ['notes', 'Notes'],
  ['audiences', 'Mes audiences'],
  ['files', 'Fichiers'],
];
function moduleInfo(open_server = null) {
  return { name: 'ORVA Agenda', start: '/agenda/', pages: PAGES, open_server };
}

// Runs in the page before its own scripts. Each command has a list of scripted answers: every
// call takes the first one, the last one stays for the following calls. An answer is
// { ok: value }, { err: 'sentence' } or { hold: true } (settled later with fake.release).
function installFakeBridge(script) {
  const answers = script || {};
  const fake = {
    calls: [],
    held: [],
    answers,
    script(command, list) {
      answers[command] = list;
    },
    count(command) {
      return fake.calls.filter((call) => call.command === command).length;
    },
    release(index, outcome) {
      const entry = fake.held[index];
      if (outcome.err !== undefined) entry.reject(outcome.err);
      else entry.resolve(outcome.ok);
    },
  };
  window.__fake = fake;
  window.orvaBridge = {
    invoke(command, args) {
      fake.calls.push({ command, args: JSON.parse(JSON.stringify(args === undefined ? null : args)) });
      const list = answers[command];
      if (!list || !list.length) return Promise.reject(`Commande inconnue : ${command}`);
      const answer = list.length > 1 ? list.shift() : list[0];
      if (answer.hold) {
        return new Promise((resolve, reject) => fake.held.push({ command, resolve, reject }));
      }
      if (answer.err !== undefined) return Promise.reject(answer.err);
      return Promise.resolve(JSON.parse(JSON.stringify(answer.ok)));
    },
  };
}

async function launchBrowser() {
  // playwright-core gives the browser a new, empty user-data-dir of its own and removes it on close.
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_ARGS, headless: true });
}

// Suite-level resources: one browser and one server per test file, one context per page.
function suite() {
  const env = { browser: null, server: null, contexts: [] };
  return {
    env,
    async setUp() {
      env.server = await startServer();
      env.browser = await launchBrowser();
    },
    async closePages() {
      const contexts = env.contexts.splice(0);
      await Promise.all(contexts.map((context) => context.close()));
    },
    async tearDown() {
      await this.closePages();
      if (env.browser) await env.browser.close();
      if (env.server) await env.server.close();
    },
    // Opens the launcher in a fresh context. bridge: the fake's script, or null for no bridge.
    async open({ bridge = {}, colorScheme = 'light', width = 1100, height = 760, reducedMotion = 'no-preference' } = {}) {
      const context = await env.browser.newContext({
        viewport: { width, height },
        colorScheme,
        reducedMotion,
        locale: 'fr-FR',
        timezoneId: 'Europe/Paris',
      });
      env.contexts.push(context);
      const page = await context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
      page.on('console', (message) => {
        if (message.type() === 'error') problems.push(`console: ${message.text()}`);
      });
      page.problems = problems;
      await page.clock.install({ time: NOW_MS });
      await page.clock.pauseAt(NOW_MS + 1000);
      await page.addInitScript(() => {
        window.__cspViolations = [];
        document.addEventListener('securitypolicyviolation', (event) =>
          window.__cspViolations.push(`${event.violatedDirective} ${event.blockedURI}`),
        );
      });
      if (bridge) await page.addInitScript(installFakeBridge, bridge);
      await page.goto(env.server.url + 'index.html');
      return page;
    },
  };
}

// Lets the page's promise callbacks run without moving the fake clock.
async function settle(page) {
  await page.evaluate(() => new Promise((resolve) => queueMicrotask(resolve)));
  await page.evaluate(() => 0);
}

// Retries an assertion on real time (CSS transitions do not follow the fake clock).
async function eventually(check, timeoutMs = 3000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await check();
    } catch (error) {
      if (Date.now() > deadline) throw error;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }
}

async function calls(page, command) {
  return page.evaluate((name) => window.__fake.calls.filter((call) => !name || call.command === name), command);
}

async function text(page, selector) {
  return (await page.locator(selector).first().textContent()).trim();
}

async function view(page) {
  return page.evaluate(() => document.body.dataset.view);
}

async function diagnostic(page, selector) {
  return page.$$eval(`${selector} li`, (items) =>
    items.map((item) => ({
      text: (item.querySelector('.lp-diag-text') || item).textContent,
      state: item.dataset.state || (item.classList.contains('is-summary') ? 'summary' : null),
    })),
  );
}

module.exports = {
  NOW,
  NOW_MS,
  HEALTHY,
  BACKEND_DOWN,
  WEB_DOWN,
  PAGES,
  diag,
  profile,
  desktopState,
  moduleInfo,
  suite,
  settle,
  eventually,
  calls,
  text,
  view,
  diagnostic,
};
