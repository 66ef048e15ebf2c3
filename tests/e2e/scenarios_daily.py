"""Scenarios of daily use: staying signed in across restarts, never losing typed work on close or
quit, shortcuts that reach the page first, and the page shown while the server is down."""

import os
import stat
import subprocess
import sys
import time
import urllib.parse

from harness import LOCAL_SIZE, PLATFORM_SIZE, SUPPORT, Inspector, check, screenshot, wait_for

# A platform page that reports its loads, its key presses and what it is asked to do.
REPORTING_PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>%(title)s</title></head>
<body style="margin:0">
<textarea id="note" style="width:100%%;height:90vh;font-size:20px" placeholder="Note"></textarea>
<script>
'use strict';
const params = new URLSearchParams(location.search);
const report = (name, data) =>
  fetch('/report/' + name + '/?' + new URLSearchParams(data), {keepalive: true});
let dirty = false;
document.getElementById('note').addEventListener('input', () => {
  if (!dirty) { dirty = true; report('typed', {path: location.pathname}); }
});
document.getElementById('note').addEventListener('paste', () => setTimeout(() =>
  report('pasted', {value: document.getElementById('note').value}), 0));
window.addEventListener('beforeunload', (event) => {
  if (params.get('guard') === '1' && dirty) { event.preventDefault(); event.returnValue = ''; }
});
document.addEventListener('keydown', (event) => {
  if (!event.ctrlKey || ['Control', 'Shift', 'Alt', 'Meta'].includes(event.key)) return;
  const prevent = params.get('prevent') === '1' && event.shiftKey && event.key.toLowerCase() === 'n';
  if (prevent) event.preventDefault();
  report('key', {key: event.key, shift: String(event.shiftKey), prevented: String(prevent),
                 path: location.pathname});
});
window.addEventListener('load', () => report('loaded', {path: location.pathname, search: location.search}));
</script>
</body></html>
"""

COOKIE = "orva_session=s3cr3t-42"


def page(title):
    return REPORTING_PAGE % {"title": title}


def launch_on(run, path, app=None):
    """Starts the application (or, when `app` runs, hands it a deep link) opening `path`."""
    link = "orva-agenda://open?path=" + urllib.parse.quote(path, safe="")
    if app is None:
        return run.launch(link)
    second = run.launch(link)
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    return app


def request_heads(run):
    """Every request head the platform server logged, as (request line, {header: value})."""
    with open(run.requests, encoding="latin-1", newline="") as f:
        blocks = [b for b in f.read().split("\r\n--\r\n") if b.strip()]
    heads = []
    for block in blocks:
        lines = block.split("\r\n")
        headers = {}
        for line in lines[1:]:
            if ":" in line:
                name, value = line.split(":", 1)
                headers[name.strip().lower()] = value.strip()
        heads.append((lines[0], headers))
    return heads


def page_requests(run):
    """The platform server's requests for pages (probes and reports left out)."""
    return [(line, headers) for line, headers in request_heads(run)
            if not line.split(" ")[1].startswith(("/report/", "/mobile/setup/"))]


def click_page(run, wid, x=300, y=200):
    """A real click inside the page of window `wid` (the page gets the focus and a user gesture)."""
    subprocess.run(["xdotool", "mousemove", "--window", wid, str(x), str(y), "click", "1"],
                   env=run.env, check=True)


def type_text(run, wid, text):
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=run.env, check=True)
    subprocess.run(["xdotool", "type", "--delay", "40", text], env=run.env, check=True)


def dialogs(run):
    """Visible windows of the application other than the local and platform windows."""
    return [wid for wid, (width, height) in run.windows().items()
            if not (width in (LOCAL_SIZE[0], PLATFORM_SIZE[0]) and height > 500)]


def ends_cleanly(app, what):
    wait_for(what, lambda: app.poll() is not None, 20)
    check(app.returncode == 0, "exit status %r" % app.returncode)


# ---- staying signed in ------------------------------------------------------------------------

def scenario_cookie_survives_restart(run):
    """A persistent Secure, HttpOnly cookie set by a platform page is sent again with the first
    platform request after a quit and a new start; it lives in the application's own private
    data folder."""
    run.set_up(server=True)
    run.write_page("/agenda/login/", page("Connexion"))
    with open(os.path.join(run.work, "site", "agenda", "login", "index.html.headers"), "w") as f:
        f.write("Set-Cookie: %s; Path=/; Max-Age=86400; Secure; HttpOnly; SameSite=Lax\n" % COOKIE)

    app = launch_on(run, "/agenda/login/")
    check(run.report("loaded")["path"] == "/agenda/login/", "login page")
    first = page_requests(run)
    check(first and "cookie" not in first[0][1], "a cookie before any was set: %r" % first)
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    run.key(platform, "ctrl+q")
    ends_cleanly(app, "the application to quit")

    data = os.path.join(run.work, "data", "org.orva.agenda.desktop")
    cache = os.path.join(run.work, "cache", "org.orva.agenda.desktop")
    for folder in (data, cache):
        mode = stat.S_IMODE(os.stat(folder).st_mode)
        check(mode == 0o700, "%s has mode %o" % (folder, mode))
    check(os.path.isfile(os.path.join(data, "cookies.sqlite")), "no cookie file in %s: %r"
          % (data, os.listdir(data)))
    check(not os.path.exists(os.path.join(run.work, "data", "orva-agenda")),
          "web data went to another folder")

    before = len(page_requests(run))
    app = launch_on(run, "/agenda/")
    run.report("loaded", 2)
    after = page_requests(run)[before:]
    check(after and after[0][0].startswith("GET /agenda/?orva_app=agenda "),
          "first request after the restart: %r" % after[:1])
    check(after[0][1].get("cookie") == COOKIE, "cookie after the restart: %r" % after[0][1])
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    run.key(platform, "ctrl+q")
    ends_cleanly(app, "the application to quit")


# ---- never losing typed work ------------------------------------------------------------------

def scenario_leave_dialog_keeps_typed_work(run):
    """A page with unsaved text and a beforeunload handler keeps its window after Ctrl+W until
    the leave dialog is accepted; Ctrl+Q stops when the user stays and quits once they leave."""
    run.set_up(server=True)
    run.write_page("/agenda/draft/", page("Brouillon"))
    app = launch_on(run, "/agenda/draft/?guard=1")
    check(run.report("loaded")["path"] == "/agenda/draft/", "draft page")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    wait_for("the local window to hide", lambda: run.window_of_size(LOCAL_SIZE) is None)
    click_page(run, platform)
    type_text(run, platform, "note en cours")
    run.report("typed")

    # Ctrl+W: the leave dialog; the window stays while it is open and after "Rester sur la page".
    run.key(platform, "ctrl+w")
    dialog = wait_for("the leave dialog", lambda: (dialogs(run) or [None])[0])
    time.sleep(1.0)
    screenshot(run, "leave-dialog")
    check(run.window_of_size(PLATFORM_SIZE) == platform, "the platform window went")
    check(run.window_of_size(LOCAL_SIZE) is None, "the local window came back")
    run.key(dialog, "Escape")
    wait_for("the leave dialog to close", lambda: not dialogs(run))
    time.sleep(1.0)
    check(run.window_of_size(PLATFORM_SIZE) == platform, "the platform window went after staying")
    check(run.window_of_size(LOCAL_SIZE) is None, "the local window came back after staying")

    # Ctrl+Q asks too, and staying keeps the application running.
    run.key(platform, "ctrl+q")
    dialog = wait_for("the leave dialog on quit", lambda: (dialogs(run) or [None])[0])
    run.key(dialog, "alt+r")  # "Rester sur la page"
    wait_for("the leave dialog to close", lambda: not dialogs(run))
    time.sleep(1.0)
    check(app.poll() is None, "the application quit although the page stayed")
    check(run.window_of_size(PLATFORM_SIZE) == platform, "the platform window went")

    # Ctrl+W again, accepted: the window goes, its geometry is stored, the local window is back.
    run.key(platform, "ctrl+w")
    dialog = wait_for("the leave dialog", lambda: (dialogs(run) or [None])[0])
    run.key(dialog, "alt+q")  # "Quitter la page"
    wait_for("the platform window to close", lambda: run.window_of_size(PLATFORM_SIZE) is None)
    local = wait_for("the local window to come back", lambda: run.window_of_size(LOCAL_SIZE))
    check(run.read_settings()["window"]["width"] == PLATFORM_SIZE[0], "geometry not stored")
    check(app.poll() is None, "the application ended with the platform window")

    # With a fresh unsaved note, Ctrl+Q goes once the page may leave.
    launch_on(run, "/agenda/draft/?guard=1", app)
    run.report("loaded", 2)
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    click_page(run, platform)
    type_text(run, platform, "autre note")
    run.report("typed", 2)
    run.key(platform, "ctrl+q")
    dialog = wait_for("the leave dialog on quit", lambda: (dialogs(run) or [None])[0])
    run.key(dialog, "alt+q")
    ends_cleanly(app, "the application to quit")
    check(local, "no local window")


# ---- shortcuts reach the page first -----------------------------------------------------------

def scenario_page_sees_shortcuts_first(run):
    """The page's keydown listener sees Ctrl+Z and Ctrl+Shift+N; a page that prevents
    Ctrl+Shift+N stays where it is, one that does not gets the notes page from the menu."""
    run.set_up(server=True)
    run.write_page("/agenda/keys/", page("Raccourcis"))
    app = launch_on(run, "/agenda/keys/?prevent=1")
    run.report("loaded")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    click_page(run, platform)

    run.key(platform, "ctrl+z")
    key = run.report("key")
    check(key["key"] == "z" and key["shift"] == "false", "Ctrl+Z as the page saw it: %r" % key)
    run.key(platform, "ctrl+shift+n")
    key = run.report("key", 2)
    check(key["key"].lower() == "n" and key["shift"] == "true" and key["prevented"] == "true",
          "Ctrl+Shift+N as the page saw it: %r" % key)
    time.sleep(2.0)
    check("/agenda/notes/" not in run.request_paths(), "the menu acted on a prevented key")

    # Keys the page leaves alone keep their usual effect: select all, copy, paste.
    type_text(run, platform, "abc")
    for keys in ("ctrl+a", "ctrl+c", "End", "ctrl+v"):
        run.key(platform, keys)
    pasted = run.report("pasted")
    check(pasted["value"] == "abcabc", "after Ctrl+A, Ctrl+C, End, Ctrl+V: %r" % pasted)

    # The same page without preventDefault: the key reaches the page, then the menu acts.
    launch_on(run, "/agenda/keys/", app)
    run.report("loaded", 2)
    click_page(run, platform)
    run.key(platform, "ctrl+shift+n")
    key = run.report("key", 6)
    check(key["prevented"] == "false" and key["shift"] == "true", "Ctrl+Shift+N: %r" % key)
    wait_for("the notes page", lambda: "/agenda/notes/" in run.request_paths())
    check(run.window_of_size(PLATFORM_SIZE) == platform, "the platform window changed")


# ---- the platform server down, then back --------------------------------------------------------

def platform_server(run):
    return next(p for p in run.processes
                if isinstance(p.args, list) and any("https_test_server.py" in a for a in p.args))


def stop_platform(run):
    server = platform_server(run)
    server.terminate()
    server.wait(10)
    run.processes.remove(server)


def restart_platform(run):
    """Starts the platform server again, on the port it had."""
    old_args = ["--port", str(run.port)]
    ca = os.path.join(run.tree, "ca")
    server = subprocess.Popen(
        [sys.executable, os.path.join(SUPPORT, "https_test_server.py"), "--mode", "site",
         "--site-dir", os.path.join(run.work, "site"), "--cert", os.path.join(ca, "server.pem"),
         "--key", os.path.join(ca, "server.key"), "--request-log", run.requests] + old_args,
        stdout=subprocess.PIPE, text=True)
    run.processes.append(server)
    check(int(server.stdout.readline()) == run.port, "the server came back on another port")


def click_soon(inspector, element):
    """Clicks `element` (an expression) shortly after the inspector's call has returned: the
    click may replace the page the call runs in."""
    inspector.call("Runtime.evaluate", {"expression": "setTimeout(() => %s.click(), 200), 0" % element,
                                        "returnByValue": True})


def scenario_server_down_then_back(run):
    """Started while the server is down, the platform window shows the application's French page
    (what failed, "Réessayer", a working link to the server settings); once the server is back
    the platform page comes back by itself."""
    run.set_up(server=True)
    settings = run.read_settings()
    settings["servers"][0]["last_opened"] = 1700000000
    run.write_settings(settings)
    run.write_page("/agenda/", page("Agenda"))
    stop_platform(run)

    inspector = Inspector(Inspector.free_port())
    run.env["WEBKIT_INSPECTOR_HTTP_SERVER"] = "127.0.0.1:%d" % inspector.port
    app = launch_on(run, "/agenda/")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    time.sleep(2.0)
    screenshot(run, "load-failure")
    inspector.connect("/socket/1/2/WebPage")
    try:
        def failure_page():
            value, _ = inspector.evaluate(
                "[location.href, document.querySelector('h1') && document.querySelector('h1').textContent,"
                " (document.querySelector('[data-reason]') || {}).textContent,"
                " (document.querySelector('[data-address]') || {}).textContent,"
                " (document.querySelector('[data-retry]') || {}).textContent,"
                " document.querySelectorAll('#orva-desktop-server').length]")
            return value if value and value[1] else None
        value = wait_for("the failure page", failure_page, 20, 0.5)
        address = run.server_url() + "agenda/?orva_app=agenda"
        check(value == [address, "Impossible d’afficher cette page",
                        "Serveur injoignable. Vérifiez l’adresse et votre connexion Internet.",
                        address, "Réessayer", 1], "failure page: %r" % value)

        # "Réessayer" loads the address again (the server is still down: the page stays).
        click_soon(inspector, "document.querySelector('[data-retry]')")
        time.sleep(1.5)
        value = wait_for("the failure page again", failure_page, 20, 0.5)
        check(value[0] == address, "after Réessayer: %r" % value)

        # The link reaches the server settings: the local window with its drawer.
        click_soon(inspector, "document.getElementById('orva-desktop-server')")
        wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
        check(run.window_of_size(PLATFORM_SIZE) == platform, "the platform window went")
    finally:
        inspector.close()

    # The server comes back: the platform page loads by itself at the next check of the
    # schedule (15 s after the failure shown by Réessayer, then 30 s later: on a loaded machine
    # the first check may come before the server is back).
    restart_platform(run)
    restarted_at = time.monotonic()
    loaded = run.report("loaded", timeout=60)
    check(loaded["path"] == "/agenda/", "page after the server came back: %r" % loaded)
    waited = time.monotonic() - restarted_at
    check(waited < 45, "the page came back %.0f s after the server" % waited)
    check(app.poll() is None, "the application ended")


# A platform page that keeps an offline copy of itself through a service worker, as the
# platform does for "Consulter hors connexion".
OFFLINE_PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Agenda hors connexion</title></head>
<body><h1 id="copy">Agenda</h1>
<script>
'use strict';
const report = (name, data) =>
  fetch('/report/' + name + '/?' + new URLSearchParams(data), {keepalive: true}).catch(() => {});
navigator.serviceWorker.register('/agenda/offline.js', {scope: '/agenda/'})
  .then(() => navigator.serviceWorker.ready)
  .then(() => caches.open('copy')).then((cache) => cache.keys())
  .then((keys) => report('offline-ready', {copies: String(keys.length)}),
        (error) => report('offline-failed', {error: String(error)}));
</script></body></html>
"""

OFFLINE_WORKER = """'use strict';
self.addEventListener('install', (event) => {
  event.waitUntil(caches.open('copy').then((cache) => cache.add('/agenda/?orva_app=agenda'))
    .then(() => self.skipWaiting()));
});
self.addEventListener('activate', (event) => event.waitUntil(self.clients.claim()));
self.addEventListener('fetch', (event) => {
  if (event.request.mode !== 'navigate') return;
  event.respondWith(fetch(event.request).catch(() => caches.match(event.request)));
});
"""


def scenario_offline_copy_survives_restart(run):
    """The platform's offline copy (a service worker and its cache storage) outlives a restart
    in the application's own folders: started while the server is down, the platform window
    shows the copy, not the failure page."""
    run.set_up(server=True)
    run.write_page("/agenda/", OFFLINE_PAGE)
    site = os.path.join(run.work, "site", "agenda")
    with open(os.path.join(site, "offline.js"), "w") as f:
        f.write(OFFLINE_WORKER)
    with open(os.path.join(site, "offline.js.headers"), "w") as f:
        f.write("Content-Type: text/javascript\n")

    app = launch_on(run, "/agenda/")
    ready = run.report("offline-ready")
    check(ready["copies"] == "1", "offline copy: %r" % ready)
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    run.key(platform, "ctrl+q")
    ends_cleanly(app, "the application to quit")
    stored = sorted(os.listdir(os.path.join(run.work, "data", "org.orva.agenda.desktop")))
    check("serviceworkers" in stored, "no service worker in the data folder: %r" % stored)
    check(not os.path.exists(os.path.join(run.work, "data", "orva-agenda")),
          "web data went to another folder")

    stop_platform(run)
    inspector = Inspector(Inspector.free_port())
    run.env["WEBKIT_INSPECTOR_HTTP_SERVER"] = "127.0.0.1:%d" % inspector.port
    app = launch_on(run, "/agenda/")
    wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    inspector.connect("/socket/1/2/WebPage")
    try:
        def shown():
            value, _ = inspector.evaluate("[location.pathname, document.title,"
                                          " !!document.querySelector('[data-retry]')]")
            return value if value and value[1] else None
        value = wait_for("the offline copy", shown, 20, 0.5)
        check(value == ["/agenda/", "Agenda hors connexion", False], "shown: %r" % value)
    finally:
        inspector.close()
    screenshot(run, "offline-copy")
    check(app.poll() is None, "the application ended")


SCENARIOS = {
    "cookie_survives_restart": scenario_cookie_survives_restart,
    "leave_dialog_keeps_typed_work": scenario_leave_dialog_keeps_typed_work,
    "page_sees_shortcuts_first": scenario_page_sees_shortcuts_first,
    "server_down_then_back": scenario_server_down_then_back,
    "offline_copy_survives_restart": scenario_offline_copy_survives_restart,
}
