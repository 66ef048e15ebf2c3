// Launcher page of ORVA Agenda: welcome, server list, connection diagnostic and the action that
// opens the platform. It reaches the application only through window.orvaBridge.invoke and shows
// every piece of data as element text.
'use strict';

(() => {
  const AUTO_FLAG_KEY = 'orva-agenda-desktop-auto';
  const PRODUCT_NAME = 'ORVA';
  const FIRST_RETRY_SECONDS = 15;
  const MAX_RETRY_SECONDS = 60;
  const DISARM_MS = 3000;
  // Showing this window again reaches the page twice: the application's call and the page's own
  // visibility change, in either order and up to a moment apart (the window manager maps the
  // window in between). The second one keeps the check the first started.
  const SHOWN_CHECK_SHARED_MS = 2000;
  const PERSONAL_LABEL = 'ORVA Agenda — compte personnel';

  const TEXT = {
    noBridge: 'Ouvrez cet écran dans ORVA Agenda.',
    checking: 'Vérification de la connexion…',
    checkFailed: 'Vérification impossible',
    healthy: 'Serveur disponible',
    degraded: 'Service de données indisponible',
    unreachable: 'Serveur injoignable',
    offline: 'Ce PC est hors connexion',
    openedAuto: 'ORVA Agenda ouvert automatiquement. Cette fenêtre reste disponible pour changer de serveur.',
    openedOfflineCopy: 'Serveur injoignable : ORVA Agenda affiche la dernière copie gardée sur ce PC (consultation seulement).',
    closePlatformFirst: 'Fermez d’abord la fenêtre de la plateforme pour changer de serveur.',
    savedDrawer: 'Serveur vérifié et enregistré sur ce PC.',
    savedWelcome: 'Serveur vérifié et enregistré. Ouverture de ORVA Agenda…',
    personalDown: 'Le serveur des comptes personnels ne répond pas. Vérifiez votre connexion Internet et réessayez.',
    signupOpened: 'Inscription ouverte : adresse, code reçu par e-mail, puis mot de passe.',
    loginPrompt: 'Connectez-vous avec votre adresse e-mail et votre mot de passe.',
    autoOn: 'ORVA Agenda s’ouvrira automatiquement au prochain démarrage.',
    autoOff: 'Cet écran s’affichera au prochain démarrage.',
    noServer: 'Aucun serveur enregistré.',
    confirmRemove: 'Cliquer de nouveau pour confirmer',
    netOn: 'Réseau disponible',
    netOff: 'Hors connexion',
  };
  const STEPS = [
    'Adresse valide et sécurisée (HTTPS)',
    'Serveur Web ORVA joignable',
    'Service de données (Backend) disponible',
  ];
  // Read by screen readers before each checklist item, since the marker is drawn by the style sheet.
  const STEP_STATE_WORDS = { ok: 'Réussi : ', bad: 'Échec : ', skip: 'Non vérifié : ', pending: 'En cours : ' };

  const $ = (selector, root = document) => root.querySelector(selector);
  const $$ = (selector, root = document) => Array.from(root.querySelectorAll(selector));

  const el = {
    body: document.body,
    version: $('[data-version]'),
    net: $('[data-net]'),
    netText: $('[data-net-text]'),
    toggle: $('[data-settings-toggle]'),
    splashHost: $('[data-splash-host]'),
    cancelAuto: $('[data-cancel-auto]'),
    modeTabs: $('[data-mode-tabs]'),
    openHost: $('[data-open-host]'),
    accountGo: $('[data-open-account-go]'),
    accountLogin: $('[data-open-account-login]'),
    openDiag: $('[data-open-diag]'),
    firstForm: $('[data-first-form]'),
    firstAddress: $('[data-first-address]'),
    firstLabel: $('[data-first-label]'),
    firstDiag: $('[data-first-diag]'),
    activeInitials: $('[data-active-initials]'),
    activeLabel: $('[data-active-label]'),
    activeHost: $('[data-active-host]'),
    status: $('.lp-status'),
    statusTitle: $('[data-status-title]'),
    statusDetail: $('[data-status-detail]'),
    recheck: $('[data-recheck]'),
    open: $('[data-open]'),
    openLabel: $('[data-open-label]'),
    openKey: $('[data-open-key]'),
    pages: $('[data-pages]'),
    offlineHint: $('[data-offline-hint]'),
    retryLine: $('[data-retry-line]'),
    retryIn: $('[data-retry-in]'),
    openOffline: $('[data-open-offline]'),
    offlineNever: $('[data-offline-never]'),
    autoOpen: $('[data-auto-open]'),
    result: $('[data-result]'),
    backdrop: $('.lp-backdrop'),
    drawer: $('#server-settings'),
    drawerMsg: $('[data-drawer-msg]'),
    serverList: $('[data-server-list]'),
    serverForm: $('[data-server-form]'),
    serverAddress: $('[data-server]'),
    serverLabel: $('[data-server-label]'),
    probe: $('[data-probe]'),
    test: $('[data-test]'),
    diag: $('[data-diag]'),
  };

  let bridge = null;
  let state = null;
  let moduleInfo = null;
  let autoPending = false;
  let retryDelay = FIRST_RETRY_SECONDS;
  let retryTimer = null;
  let countdownTimer = null;
  let checkGeneration = 0;
  let refreshing = null;
  let shownCheck = null;
  let drawerOpen = false;
  let drawerFocusTimer = null;
  let backdropTimer = null;
  const disarmTimers = new Set();

  // ---- bridge -------------------------------------------------------------------------------

  function invoke(command, args = {}) {
    return Promise.resolve().then(() => bridge.invoke(command, args));
  }

  function errorText(error) {
    if (typeof error === 'string') return error;
    if (error && typeof error.message === 'string') return error.message;
    return String(error);
  }

  // ---- small display helpers ---------------------------------------------------------------

  function say(text) {
    const line = text || '';
    el.result.textContent = line;
    el.drawerMsg.textContent = line;
    el.drawerMsg.hidden = !(drawerOpen && line);
  }

  function hostOf(address) {
    try {
      return new URL(address).host || address;
    } catch {
      return address;
    }
  }

  function initials(label) {
    const words = (label || PRODUCT_NAME[0])
      .replace(/[^\p{L}\p{N} ]/gu, ' ')
      .trim()
      .split(/\s+/)
      .filter(Boolean);
    const letters = words.slice(0, 2).map((word) => Array.from(word)[0]).join('').toUpperCase();
    return letters || PRODUCT_NAME[0];
  }

  const longDate = new Intl.DateTimeFormat('fr-FR', { day: 'numeric', month: 'short', year: 'numeric' });

  function age(seconds) {
    if (!seconds) return 'jamais vérifié';
    const elapsed = Math.max(0, Math.floor(Date.now() / 1000 - seconds));
    if (elapsed < 60) return 'à l’instant';
    if (elapsed < 3600) return `il y a ${Math.round(elapsed / 60)} min`;
    if (elapsed < 86400) return `il y a ${Math.round(elapsed / 3600)} h`;
    return longDate.format(new Date(seconds * 1000));
  }

  function renderNet() {
    const online = navigator.onLine;
    el.net.classList.toggle('is-offline', !online);
    el.netText.textContent = online ? TEXT.netOn : TEXT.netOff;
  }

  function currentView() {
    return el.body.dataset.view;
  }

  function setView(view) {
    const previous = currentView();
    el.body.dataset.view = view;
    if (view !== 'home' && view !== 'splash') cancelRetry();
    // Focus left inside a panel that just disappeared would be lost: move it to the new heading.
    const focused = document.activeElement;
    if (previous !== view && focused && focused.closest('[data-panel]') && !drawerOpen) {
      const heading = $(`[data-panel="${view}"] h1`);
      if (heading) heading.focus({ preventScroll: true });
    }
  }

  function setDisabled(buttons, disabled) {
    for (const button of buttons) button.disabled = disabled;
  }

  function activeProfile() {
    if (!state || !Array.isArray(state.servers)) return null;
    return state.servers.find((server) => server.url === state.active) || null;
  }

  function writeVersion() {
    el.version.textContent = `v${state.version} · ${state.os}`;
    const mac = state.os === 'macOS';
    el.openKey.textContent = mac ? '⌘O' : 'Ctrl+O';
    el.open.setAttribute('aria-keyshortcuts', mac ? 'Meta+O' : 'Control+O');
  }

  // ---- diagnostic checklist ------------------------------------------------------------------

  function checklistItem(text, stepState) {
    const item = document.createElement('li');
    item.className = 'lp-diag-item';
    const word = document.createElement('span');
    word.className = 'lp-sr';
    word.textContent = STEP_STATE_WORDS[stepState || 'pending'];
    const label = document.createElement('span');
    label.className = 'lp-diag-text';
    label.textContent = text;
    item.append(word, label);
    if (stepState) item.dataset.state = stepState;
    return item;
  }

  function pendingDiag(list) {
    list.hidden = false;
    list.setAttribute('aria-busy', 'true');
    list.replaceChildren(...STEPS.map((text) => checklistItem(text, null)));
  }

  function renderDiag(list, record) {
    list.hidden = false;
    list.removeAttribute('aria-busy');
    const addressState = record.address_ok ? 'ok' : 'bad';
    const webState = !record.address_ok ? 'skip' : record.web_ok ? 'ok' : 'bad';
    const backendState = !record.web_ok ? 'skip' : record.backend_ok ? 'ok' : 'bad';
    const summary = document.createElement('li');
    summary.className = 'lp-diag-item is-summary';
    summary.textContent = record.message || '';
    list.replaceChildren(
      checklistItem(STEPS[0], addressState),
      checklistItem(STEPS[1], webState),
      checklistItem(STEPS[2], backendState),
      summary,
    );
  }

  function healthy(record) {
    return Boolean(record && record.address_ok && record.web_ok && record.backend_ok);
  }

  // ---- home panel and status -----------------------------------------------------------------

  function renderHome() {
    const profile = activeProfile();
    if (!profile) return;
    const name = profile.label || hostOf(profile.url);
    el.activeLabel.textContent = name;
    el.activeHost.textContent = `${profile.url} · dernière connexion réussie : ${age(profile.last_ok)}`;
    el.activeInitials.textContent = initials(name);
    el.autoOpen.checked = state.auto_open === true;
    el.openLabel.textContent = state.platform_open ? 'Revenir à la plateforme' : 'Ouvrir la plateforme';
  }

  function setStatus(kind, title, detail) {
    el.status.dataset.status = kind;
    el.statusTitle.textContent = title;
    el.statusDetail.textContent = detail || '';
    const failing = kind === 'degraded' || kind === 'down';
    el.offlineHint.hidden = !failing;
    const profile = activeProfile();
    const openedBefore = Boolean(profile && profile.last_opened);
    el.openOffline.hidden = !openedBefore;
    el.offlineNever.hidden = openedBefore;
  }

  function cancelRetry() {
    clearTimeout(retryTimer);
    clearInterval(countdownTimer);
    retryTimer = null;
    countdownTimer = null;
    el.retryIn.textContent = '';
    el.retryLine.hidden = true;
  }

  function scheduleRetry() {
    cancelRetry();
    const delay = retryDelay;
    let left = delay;
    const tick = () => {
      if (left <= 0) return;
      el.retryIn.textContent = `dans ${left} s`;
      left -= 1;
    };
    el.retryLine.hidden = false;
    tick();
    countdownTimer = setInterval(tick, 1000);
    retryTimer = setTimeout(() => {
      clearInterval(countdownTimer);
      countdownTimer = null;
      retryTimer = null;
      checkActive();
      retryDelay = Math.min(MAX_RETRY_SECONDS, retryDelay * 2);
    }, delay * 1000);
  }

  // Checks the active server. Resolves true when it is healthy, false when it is not, and null
  // when a newer check was started meanwhile (its result then belongs to that newer check).
  async function checkActive() {
    cancelRetry();
    const generation = ++checkGeneration;
    setStatus('checking', TEXT.checking, hostOf(state.active));
    let record;
    try {
      record = await invoke('check_active');
    } catch (error) {
      if (generation !== checkGeneration) return null;
      setStatus('down', TEXT.checkFailed, errorText(error));
      return false;
    }
    if (generation !== checkGeneration) return null;
    record = record || {};
    if (record.web_ok && record.backend_ok) {
      retryDelay = FIRST_RETRY_SECONDS;
      setStatus('ok', TEXT.healthy, record.message);
      try {
        state = await invoke('desktop_state');
        renderHome();
      } catch {
        // The status stays correct; the next refresh brings the state back.
      }
      if (autoPending) {
        autoPending = false;
        if (state.platform_open) {
          // Opened meanwhile from the menu, a deep link or a second launch: navigating it now
          // would take the user away from the page they are on.
          if (currentView() === 'splash') setView('home');
        } else {
          await openPlatform('home', true);
        }
      }
      return true;
    }
    if (record.web_ok) {
      setStatus('degraded', TEXT.degraded, record.message);
    } else {
      setStatus('down', navigator.onLine ? TEXT.unreachable : TEXT.offline, record.message);
    }
    scheduleRetry();
    return false;
  }

  async function openPlatform(target, automatic) {
    try {
      await invoke('open_platform', { target });
      // Once the user has opened the platform, a later healthy re-check must not navigate the
      // open window back to its start page.
      if (!automatic) autoPending = false;
      say(automatic ? TEXT.openedAuto : '');
    } catch (error) {
      say(errorText(error));
      setView('home');
      renderHome();
    }
  }

  function showHome() {
    setView('home');
    renderHome();
    return checkActive();
  }

  function showFirst() {
    autoPending = false;
    setView('first');
  }

  // ---- start-up and refresh ------------------------------------------------------------------

  function readAutoFlag() {
    try {
      return window.sessionStorage.getItem(AUTO_FLAG_KEY) === '1';
    } catch {
      return false;
    }
  }

  function writeAutoFlag() {
    try {
      window.sessionStorage.setItem(AUTO_FLAG_KEY, '1');
    } catch {
      // Without storage the automatic opening is simply considered again next time.
    }
  }

  function disableEverything() {
    for (const control of $$('button, input, select, textarea')) control.disabled = true;
  }

  function focusWelcome() {
    const target = el.firstAddress.offsetParent ? el.firstAddress : $('[role="tab"][aria-selected="true"]');
    if (target && currentView() === 'first' && !drawerOpen) target.focus();
  }

  async function start() {
    renderNet();
    const candidate = window.orvaBridge;
    if (!candidate || typeof candidate.invoke !== 'function') {
      setView('first');
      say(TEXT.noBridge);
      disableEverything();
      return;
    }
    bridge = candidate;
    loadModuleInfo();
    try {
      state = await invoke('desktop_state');
      writeVersion();
      if (!state.servers.length) {
        setView('first');
        setTimeout(focusWelcome, 50);
        return;
      }
      const alreadyTried = readAutoFlag();
      writeAutoFlag();
      if (state.auto_open && !state.platform_open && !alreadyTried) {
        setView('splash');
        const profile = activeProfile();
        el.splashHost.textContent = (profile && profile.label) || hostOf(state.active);
        autoPending = true;
        const healthyNow = await checkActive();
        if (healthyNow !== false || !autoPending) return;
        setView('home');
        renderHome();
        const active = activeProfile();
        if (active && active.last_opened) {
          autoPending = false;
          await openPlatform('home', true);
          say(TEXT.openedOfflineCopy);
        }
        return;
      }
      await showHome();
    } catch (error) {
      setView('first');
      say(errorText(error));
    }
  }

  // Fetches the desktop state and shows the view it calls for. Resolves once the view is shown:
  // the check that the home view starts goes on by itself.
  async function refresh() {
    state = await invoke('desktop_state');
    writeVersion();
    // A platform window opened from outside this page spends the automatic opening.
    if (state.platform_open) autoPending = false;
    if (drawerOpen) renderServers();
    if (!state.servers.length) showFirst();
    // The launch check is still running and will open the platform or show the home view.
    else if (currentView() === 'splash' && autoPending) renderHome();
    else if (shownCheckIsRecent()) {
      setView('home');
      renderHome();
    } else {
      shownCheck = { server: state.active, at: Date.now() };
      showHome();
    }
  }

  function shownCheckIsRecent() {
    if (!shownCheck || shownCheck.server !== state.active) return false;
    const elapsed = Date.now() - shownCheck.at;
    return elapsed >= 0 && elapsed < SHOWN_CHECK_SHARED_MS;
  }

  // The shell shows this window again after hiding it (the platform was opened, from here or
  // from outside, and maybe closed since): what the page shows may no longer be true. Calls that
  // arrive while a refresh is running share it.
  function refreshOnShow() {
    if (!refreshing) {
      refreshing = refresh().finally(() => {
        refreshing = null;
      });
    }
    return refreshing;
  }

  async function loadModuleInfo() {
    try {
      moduleInfo = await invoke('module_info');
    } catch {
      moduleInfo = null;
    }
    renderTiles();
    renderAccountChoice();
  }

  function renderTiles() {
    el.pages.replaceChildren();
    if (!moduleInfo || !Array.isArray(moduleInfo.pages)) return;
    for (const [id, label] of moduleInfo.pages) {
      if (id === 'home') continue;
      const tile = document.createElement('button');
      tile.type = 'button';
      tile.className = 'lp-tile';
      const mark = document.createElement('span');
      mark.className = 'lp-tile-mark';
      mark.setAttribute('aria-hidden', 'true');
      mark.textContent = '›';
      const text = document.createElement('span');
      text.className = 'lp-tile-label';
      text.textContent = label;
      tile.append(mark, text);
      tile.addEventListener('click', () => openPlatform(id, false));
      el.pages.append(tile);
    }
  }

  // ---- welcome: account choice -----------------------------------------------------------------

  function chooseMode(mode) {
    for (const tab of $$('[data-mode]', el.modeTabs)) {
      const selected = tab.dataset.mode === mode;
      tab.setAttribute('aria-selected', String(selected));
      tab.tabIndex = selected ? 0 : -1;
    }
    for (const panel of $$('[data-mode-panel]')) panel.hidden = panel.dataset.modePanel !== mode;
  }

  function renderAccountChoice() {
    const server = moduleInfo && moduleInfo.open_server;
    const panels = $$('[data-mode-panel]');
    if (typeof server === 'string' && server) {
      el.modeTabs.hidden = false;
      el.openHost.textContent = hostOf(server);
      for (const panel of panels) {
        panel.setAttribute('role', 'tabpanel');
        panel.setAttribute('aria-labelledby', `lp-tab-${panel.dataset.modePanel}`);
      }
      chooseMode('personal');
    } else {
      el.modeTabs.hidden = true;
      for (const panel of panels) {
        panel.removeAttribute('role');
        panel.removeAttribute('aria-labelledby');
      }
      chooseMode('org');
    }
  }

  function onTabKey(event) {
    const tabs = $$('[data-mode]', el.modeTabs);
    const index = tabs.indexOf(event.target.closest('[data-mode]'));
    if (index < 0) return;
    let next = null;
    if (event.key === 'ArrowRight' || event.key === 'ArrowDown') next = tabs[(index + 1) % tabs.length];
    else if (event.key === 'ArrowLeft' || event.key === 'ArrowUp') next = tabs[(index - 1 + tabs.length) % tabs.length];
    else if (event.key === 'Home') next = tabs[0];
    else if (event.key === 'End') next = tabs[tabs.length - 1];
    if (!next) return;
    event.preventDefault();
    chooseMode(next.dataset.mode);
    next.focus();
  }

  async function personalAccount(button, then) {
    const saved = await testAndSave(moduleInfo.open_server, PERSONAL_LABEL, el.openDiag, [button]);
    if (!saved) {
      say(TEXT.personalDown);
      return;
    }
    await then();
  }

  async function createAccount() {
    try {
      await invoke('open_signup');
    } catch (error) {
      say(errorText(error));
      return;
    }
    showHome();
    say(TEXT.signupOpened);
  }

  async function logIn() {
    await openPlatform('home', true);
    showHome();
    say(TEXT.loginPrompt);
  }

  // ---- test and save ---------------------------------------------------------------------------

  async function testAndSave(address, label, list, buttons) {
    setDisabled(buttons, true);
    pendingDiag(list);
    try {
      const reply = await invoke('save_server', { address, label });
      const diagnostic = (reply && reply.diagnostic) || {};
      renderDiag(list, diagnostic);
      if (!healthy(diagnostic)) return false;
      state = reply.state;
      return true;
    } catch (error) {
      renderDiag(list, { address_ok: false, web_ok: false, backend_ok: false, message: errorText(error) });
      return false;
    } finally {
      setDisabled(buttons, false);
    }
  }

  async function onFirstSubmit(event) {
    event.preventDefault();
    const submit = $('button[type="submit"]', el.firstForm);
    const saved = await testAndSave(el.firstAddress.value, el.firstLabel.value, el.firstDiag, [submit]);
    if (!saved) return;
    say(TEXT.savedWelcome);
    await openPlatform('home', true);
    showHome();
  }

  async function onServerSubmit(event) {
    event.preventDefault();
    const saved = await testAndSave(el.serverAddress.value, el.serverLabel.value, el.diag, [el.probe, el.test]);
    if (!saved) return;
    el.serverAddress.value = '';
    el.serverLabel.value = '';
    renderServers();
    showHome();
    say(TEXT.savedDrawer);
  }

  async function onProbe() {
    el.probe.disabled = true;
    pendingDiag(el.diag);
    try {
      const record = await invoke('probe_server', { address: el.serverAddress.value });
      renderDiag(el.diag, record || {});
    } catch {
      // Not reported: the checklist keeps its pending look.
    } finally {
      el.probe.disabled = false;
    }
  }

  // ---- drawer ----------------------------------------------------------------------------------

  function openDrawer() {
    if (drawerOpen) return;
    drawerOpen = true;
    renderServers();
    clearTimeout(backdropTimer);
    el.backdrop.hidden = false;
    requestAnimationFrame(() => {
      if (drawerOpen) el.drawer.classList.add('is-open');
    });
    el.drawer.removeAttribute('aria-hidden');
    el.drawer.inert = false;
    el.toggle.setAttribute('aria-expanded', 'true');
    clearTimeout(drawerFocusTimer);
    drawerFocusTimer = setTimeout(() => {
      if (drawerOpen) el.serverAddress.focus();
    }, 120);
  }

  function closeDrawer() {
    if (!drawerOpen) return;
    drawerOpen = false;
    const hadFocus = el.drawer.contains(document.activeElement);
    el.drawer.classList.remove('is-open');
    el.drawer.setAttribute('aria-hidden', 'true');
    el.drawer.inert = true;
    el.toggle.setAttribute('aria-expanded', 'false');
    el.drawerMsg.hidden = true;
    clearTimeout(drawerFocusTimer);
    clearTimeout(backdropTimer);
    backdropTimer = setTimeout(() => {
      el.backdrop.hidden = true;
    }, 220);
    if (hadFocus || document.activeElement === document.body) el.toggle.focus();
  }

  function trapDrawerFocus(event) {
    const focusable = $$('button, input, [href], [tabindex]:not([tabindex="-1"])', el.drawer).filter(
      (node) => !node.disabled && node.offsetParent !== null,
    );
    if (!focusable.length) return;
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    const inside = el.drawer.contains(document.activeElement);
    if (event.shiftKey && (document.activeElement === first || !inside)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (document.activeElement === last || !inside)) {
      event.preventDefault();
      first.focus();
    }
  }

  // ---- server list -----------------------------------------------------------------------------

  function iconButton(glyph, title, label) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'lp-icon-btn';
    button.textContent = glyph;
    button.title = title;
    button.setAttribute('aria-label', label);
    return button;
  }

  function disarm(button, name) {
    clearTimeout(button.disarmTimer);
    disarmTimers.delete(button.disarmTimer);
    button.disarmTimer = null;
    delete button.dataset.armed;
    button.textContent = '🗑';
    button.title = 'Retirer';
    button.setAttribute('aria-label', `Retirer ${name}`);
  }

  function renderServers() {
    for (const timer of disarmTimers) clearTimeout(timer);
    disarmTimers.clear();
    el.serverList.replaceChildren();
    const servers = (state && Array.isArray(state.servers) && state.servers) || [];
    if (!servers.length) {
      const empty = document.createElement('li');
      empty.className = 'lp-empty';
      empty.textContent = TEXT.noServer;
      el.serverList.append(empty);
      return;
    }
    for (const server of servers) el.serverList.append(serverRow(server));
  }

  function serverRow(server) {
    const isActive = server.url === state.active;
    const host = hostOf(server.url);
    const name = server.label || host;
    const row = document.createElement('li');
    row.className = isActive ? 'lp-server is-active' : 'lp-server';

    const avatar = document.createElement('span');
    avatar.className = 'lp-avatar is-small';
    avatar.setAttribute('aria-hidden', 'true');
    avatar.textContent = initials(server.label || host);

    const text = document.createElement('div');
    text.className = 'lp-server-text';
    const nameLine = document.createElement('strong');
    nameLine.className = 'lp-server-name';
    nameLine.textContent = name;
    const urlLine = document.createElement('span');
    urlLine.className = 'lp-server-line';
    urlLine.textContent = server.url;
    const checkLine = document.createElement('span');
    checkLine.className = 'lp-server-line';
    if (isActive) {
      checkLine.textContent = `Actif · vérifié ${age(server.last_ok)}`;
    } else {
      const latency = server.last_latency_ms ? ` · ${server.last_latency_ms} ms` : '';
      checkLine.textContent = `Vérifié ${age(server.last_ok)}${latency}`;
    }
    text.append(nameLine, urlLine, checkLine);

    const actions = document.createElement('div');
    actions.className = 'lp-server-actions';
    if (!isActive) {
      const use = document.createElement('button');
      use.type = 'button';
      use.className = 'lp-btn is-ghost is-small';
      use.textContent = 'Utiliser';
      use.setAttribute('aria-label', `Utiliser ${name}`);
      use.addEventListener('click', () => useServer(server.url));
      actions.append(use);
    }
    const edit = iconButton('✎', 'Modifier', `Modifier ${name}`);
    edit.addEventListener('click', () => {
      el.serverAddress.value = server.url;
      el.serverLabel.value = server.label || '';
      el.serverAddress.focus();
    });
    const remove = iconButton('🗑', 'Retirer', `Retirer ${name}`);
    remove.addEventListener('click', () => onRemoveClick(remove, server.url, name));
    actions.append(edit, remove);

    row.append(avatar, text, actions);
    return row;
  }

  async function useServer(url) {
    if (state.platform_open) {
      say(TEXT.closePlatformFirst);
      return;
    }
    try {
      state = await invoke('select_server', { url });
    } catch {
      return;
    }
    renderServers();
    showHome();
  }

  async function onRemoveClick(button, url, name) {
    if (!button.dataset.armed) {
      button.dataset.armed = '1';
      button.textContent = '?';
      button.title = TEXT.confirmRemove;
      button.setAttribute('aria-label', `${TEXT.confirmRemove} : retirer ${name}`);
      button.disarmTimer = setTimeout(() => disarm(button, name), DISARM_MS);
      disarmTimers.add(button.disarmTimer);
      return;
    }
    disarm(button, name);
    try {
      state = await invoke('remove_server', { url });
    } catch {
      return;
    }
    renderServers();
    if (drawerOpen) el.serverAddress.focus();
    if (state.servers.length) showHome();
    else showFirst();
  }

  // ---- events ----------------------------------------------------------------------------------

  function onKeyDown(event) {
    if (event.key === 'Escape' && drawerOpen) {
      event.preventDefault();
      closeDrawer();
      return;
    }
    if (event.key === 'Tab' && drawerOpen) {
      trapDrawerFocus(event);
      return;
    }
    const withCommand = event.metaKey || event.ctrlKey;
    if (withCommand && !event.altKey && (event.key === 'o' || event.key === 'O') && currentView() === 'home') {
      event.preventDefault();
      openPlatform('home', false);
    }
  }

  async function onAutoOpenChange() {
    const enabled = el.autoOpen.checked;
    try {
      state = await invoke('set_auto_open', { enabled });
    } catch {
      el.autoOpen.checked = !enabled;
      return;
    }
    renderHome();
    say(enabled ? TEXT.autoOn : TEXT.autoOff);
  }

  // The application says the network is back (or the machine woke up): a failed check is tried
  // again at once instead of at its next slot.
  function onNetworkBack() {
    const status = el.status.dataset.status;
    if (bridge && state && (status === 'down' || status === 'degraded')) {
      retryDelay = FIRST_RETRY_SECONDS;
      checkActive();
    }
  }

  function onNetworkChange(event) {
    renderNet();
    if (event.type === 'online' && bridge && state && currentView() === 'home') {
      retryDelay = FIRST_RETRY_SECONDS;
      checkActive();
    }
  }

  function wire() {
    el.toggle.addEventListener('click', () => {
      if (drawerOpen) closeDrawer();
      else openDrawer();
    });
    for (const closer of $$('[data-drawer-close]')) closer.addEventListener('click', closeDrawer);
    el.cancelAuto.addEventListener('click', () => {
      autoPending = false;
      showHome();
    });
    el.recheck.addEventListener('click', () => {
      retryDelay = FIRST_RETRY_SECONDS;
      checkActive();
    });
    el.open.addEventListener('click', () => openPlatform('home', false));
    el.openOffline.addEventListener('click', () => openPlatform('home', false));
    el.autoOpen.addEventListener('change', onAutoOpenChange);
    el.firstForm.addEventListener('submit', onFirstSubmit);
    el.serverForm.addEventListener('submit', onServerSubmit);
    el.probe.addEventListener('click', onProbe);
    el.accountGo.addEventListener('click', () => personalAccount(el.accountGo, createAccount));
    el.accountLogin.addEventListener('click', () => personalAccount(el.accountLogin, logIn));
    for (const tab of $$('[data-mode]', el.modeTabs)) {
      tab.addEventListener('click', () => chooseMode(tab.dataset.mode));
    }
    el.modeTabs.addEventListener('keydown', onTabKey);
    document.addEventListener('keydown', onKeyDown);
    window.addEventListener('online', onNetworkChange);
    window.addEventListener('offline', onNetworkChange);
    window.addEventListener('orva-network-back', onNetworkBack);
    document.addEventListener('visibilitychange', onVisibilityChange);
  }

  function onVisibilityChange() {
    if (!bridge || !state) return;
    if (document.visibilityState === 'visible') {
      refreshOnShow().catch((error) => say(errorText(error)));
      return;
    }
    // Opening the platform window hides this one. Noting it now matters: by the time this window
    // is shown again the platform may have been closed, and the re-check that follows must not
    // open it once more.
    if (!autoPending) return;
    invoke('desktop_state')
      .then((fresh) => {
        state = fresh;
        if (state.platform_open) autoPending = false;
        renderHome();
      })
      .catch(() => {
        // The next refresh reads the state again.
      });
  }

  window.showServerSettings = () => {
    if (!state) return;
    // The drawer opens once the state is fresh, so that "Utiliser" knows whether the platform is open.
    refreshOnShow().then(openDrawer, (error) => {
      openDrawer();
      say(errorText(error));
    });
  };
  window.refreshDesktopState = () => {
    if (state) refreshOnShow().catch((error) => say(errorText(error)));
  };
  // The application tells something in the notice area (a setting of its menu that failed),
  // once the page has refreshed itself, so that the refresh does not hide it.
  window.showDesktopNotice = (text) => {
    const show = () => say(String(text));
    if (state) refreshOnShow().then(show, show);
    else show();
  };

  wire();
  start();
})();
