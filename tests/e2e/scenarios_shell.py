"""Scenarios of the shell itself: first start, second launch, platform window, navigation
policy, reserved routes and the local scheme."""

import json
import os
import subprocess
import time
import urllib.parse

from harness import (LOCAL_SIZE, PLATFORM_SIZE, Failure, Inspector, check, screenshot, wait_for)

def scenario_first_start(run):
    """First start: only the local window, 980 × 680; a second launch adds no window and no
    process; closing the local window with no platform window ends the process."""
    run.set_up()
    inspector = Inspector(Inspector.free_port())
    run.env["WEBKIT_INSPECTOR_HTTP_SERVER"] = "127.0.0.1:%d" % inspector.port
    app = run.launch()
    windows = wait_for("the local window", run.windows)
    time.sleep(1.0)  # nothing else may appear
    windows = run.windows()
    check(len(windows) == 1 and run.window_of_size(LOCAL_SIZE), "windows: %r" % windows)

    # The local page has the script bridge and nothing of the platform pages' script.
    inspector.connect()
    try:
        value, _ = inspector.evaluate("[location.href, innerWidth, innerHeight, typeof window.ORVADesktopShell,"
                                      " typeof window.orvaBridge, !!document.getElementById('orva-desktop-server')]")
        check(value == ["orva-local://launcher/index.html", 980, 680, "undefined", "object", False],
              "local page: %r" % value)
        value, rejected = inspector.evaluate("window.orvaBridge.invoke('desktop_state', {})"
                                             ".then((state) => JSON.stringify(state))")
        check(not rejected and json.loads(value) == {
            "active": "", "auto_open": True, "servers": [], "version": run.version(), "os": "Linux",
            "platform_open": False}, "desktop_state: %r" % value)
        value, rejected = inspector.evaluate("window.orvaBridge.invoke('no_such_command', {})"
                                             ".then(() => 'resolved', (error) => [typeof error, error])")
        check(value == ["string", "Commande inconnue."], "unknown command: %r" % value)
        # The embedded files come with the content security policy; other paths are a 404.
        inspector.call("Network.enable", {})
        inspector.call("Page.reload", {})
        answers = {}

        def collect(names):
            while not set(names) <= set(answers):
                response = inspector.next_event("Network.responseReceived")["params"]["response"]
                headers = {k.lower(): v for k, v in response.get("headers", {}).items()}
                answers[response["url"].rsplit("/", 1)[-1]] = (response["status"],
                                                               headers.get("content-security-policy"))
        collect(["index.html", "styles.css"])
        inspector.evaluate("(() => { const i = new Image(); i.src = 'nothing.png'; "
                           "document.body.appendChild(i); return 0; })()")
        collect(["nothing.png"])
        policy = ("default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                  "script-src 'self' 'unsafe-inline'")
        check(answers["index.html"] == (200, policy) and answers["styles.css"] == (200, policy)
              and answers["nothing.png"][0] == 404, "local scheme answers: %r" % answers)
    finally:
        inspector.close()

    second = run.launch()
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    time.sleep(0.5)
    check(len(run.windows()) == 1, "a second launch opened a window: %r" % run.windows())
    check(app.poll() is None, "the first instance ended")

    wid = next(iter(run.windows()))
    run.key(wid, "ctrl+w")
    wait_for("the process to end", lambda: app.poll() is not None, 20)
    check(app.returncode == 0, "exit status %r" % app.returncode)
    check(not os.path.exists(os.path.join(run.settings_dir, "desktop-settings.json")),
          "nothing is written at quit")


def open_platform_by_deep_link(run, app, path):
    second = run.launch("orva-agenda://open?path=" + urllib.parse.quote(path, safe=""))
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    check(app.poll() is None, "the first instance ended")


def scenario_platform(run):
    """Deep link, injected script, reserved route, external link, sub-frame, menu accelerator and
    closing of the platform window."""
    run.set_up(server=True)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))

    # A second launch with a deep link opens the platform window there, with orva_app=agenda.
    open_platform_by_deep_link(run, app, "/agenda/notes/")
    loaded = run.report("loaded")
    check(loaded["path"] == "/agenda/notes/" and loaded["search"] == "?orva_app=agenda"
          and loaded["size"] == "%dx%d" % PLATFORM_SIZE, "first platform page: %r" % loaded)
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    wait_for("the local window to hide", lambda: run.window_of_size(LOCAL_SIZE) is None)
    check(len(run.windows()) == 1, "windows: %r" % run.windows())

    # The platform page has the shell object and the connection link; no script bridge.
    check(json.loads(loaded["shell"]) == {"version": run.version(), "os": "linux",
                                          "settingsRoute": "/__orva_desktop_server_settings__"},
          "ORVADesktopShell: %r" % loaded["shell"])
    check(loaded["frozen"] == "true", "ORVADesktopShell is not frozen")
    check(loaded["link"] == "/__orva_desktop_server_settings__" and loaded["in_panel"] == "true"
          and loaded["link_text"] == "Connexion serveur…", "connection link: %r" % loaded)
    check(loaded["bridge"] == "false", "a platform page reaches the script bridge")

    # The settings route: the local window comes forward, the server never sees the request.
    open_platform_by_deep_link(run, app, "/agenda/?do=settings")
    run.report("loaded", 2)
    wait_for("the local window to come back", lambda: run.window_of_size(LOCAL_SIZE))
    check("/__orva_desktop_server_settings__" not in run.request_paths(),
          "the server saw the settings route")
    check(run.window_of_size(PLATFORM_SIZE), "the platform window went away")

    # An external link reaches the desktop's opener, once, as its single argument. The page
    # clicks it itself, without the user: a window gets one such hand-off per 5 s, and the
    # settings route above took the last one.
    time.sleep(5.2)
    open_platform_by_deep_link(run, app, "/agenda/?do=external")
    run.report("loaded", 3)
    wait_for("the external URL", run.opened_urls)
    check(run.opened_urls() == [["1", "https://external.example/page?x=1"]],
          "opened: %r" % run.opened_urls())
    check(run.report("still-here")["path"] == "/agenda/", "the platform page moved")

    # A sub-frame that leaves the policy is refused silently: nothing opens, no local window.
    platform_local = run.window_of_size(LOCAL_SIZE)
    run.key(platform_local, "ctrl+w")  # hide the local window again (the platform window is open)
    wait_for("the local window to hide", lambda: run.window_of_size(LOCAL_SIZE) is None)
    open_platform_by_deep_link(run, app, "/agenda/?do=frame")
    run.report("frame-done")
    check(len(run.opened_urls()) == 1, "a sub-frame reached the desktop: %r" % run.opened_urls())
    check(run.window_of_size(LOCAL_SIZE) is None, "a sub-frame showed the local window")
    check("/__orva_desktop_server_settings__" not in run.request_paths(),
          "a refused sub-frame navigation reached the server")

    # Ctrl+Shift+N navigates the platform window to the notes page.
    before = run.paths_seen().count("/agenda/notes/")
    run.key(platform, "ctrl+shift+n")
    wait_for("the notes page", lambda: run.paths_seen().count("/agenda/notes/") > before)

    # Closing the platform window stores its geometry and brings the local window back.
    menu_bar = run.windows()[platform][1] - PLATFORM_SIZE[1]
    subprocess.run(["xdotool", "windowsize", "--sync", platform, "1100", "760"], env=run.env)
    wait_for("the resize", lambda: run.windows().get(platform) == (1100, 760))
    run.key(platform, "ctrl+w")
    wait_for("the local window to come back", lambda: run.window_of_size(LOCAL_SIZE))
    wait_for("the platform window to close", lambda: platform not in run.windows())
    window = run.read_settings()["window"]
    check((window["width"], window["height"], window["maximized"]) == (1100, 760 - menu_bar, False),
          "stored geometry: %r" % window)
    check(app.poll() is None, "the application ended with the platform window")



def scenario_auto_open(run, window_manager=False):
    """The daily start: automatic opening on, the server healthy. The platform opens on its start
    page by itself, only after the server was checked, and the server is checked once (the
    launcher page's own check takes the launch check's answer); the launcher stays hidden."""
    run.set_up(server=True)
    if window_manager:
        run.start_window_manager()
    settings = run.read_settings()
    settings["auto_open"] = True
    run.write_settings(settings)
    run.launch()
    loaded = run.report("loaded")
    check(loaded["path"] == "/agenda/" and loaded["search"] == "?orva_app=agenda"
          and loaded["history"] == "1", "first platform page: %r" % loaded)
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    # Time for the launcher page to run and check the server in its turn.
    time.sleep(3)
    paths = run.request_paths()
    check(paths.count("/mobile/setup/") == 1, "server checks: %d" % paths.count("/mobile/setup/"))
    check(paths.index("/mobile/setup/") < paths.index("/agenda/"),
          "the platform page was asked for before the check: %r" % paths)
    check(paths.count("/agenda/") == 1, "platform page loads: %r" % paths)
    check(run.window_of_size(LOCAL_SIZE) is None, "the launcher is shown over the platform")
    check(run.read_settings()["servers"][0]["last_ok"] > 0, "the healthy check was not recorded")
    screenshot(run, "auto-open-platform")

    # Closing the platform window brings back the launcher, which waited hidden with its page
    # loaded: the page, shown again, checks the server anew. (With a window manager, the platform
    # window has had the focus since it was mapped: Ctrl+W must still close it, not the launcher
    # made hidden after it.)
    run.key(platform, "ctrl+w")
    wait_for("the launcher to come back", lambda: run.window_of_size(LOCAL_SIZE))
    wait_for("the launcher's new check", lambda: run.request_paths().count("/mobile/setup/") == 2)
    time.sleep(1)
    screenshot(run, "auto-open-launcher-back")


def scenario_auto_open_with_link(run):
    """Automatic opening on and a launch link: the launcher shows, the platform window is built
    ahead while it loads, and the link's page opens in it at once (its empty first document
    leaves no history entry); the launch check opens nothing more."""
    run.set_up(server=True)
    settings = run.read_settings()
    settings["auto_open"] = True
    run.write_settings(settings)
    run.launch("orva-agenda://open?path=%2Fagenda%2Fnotes%2F")
    loaded = run.report("loaded")
    check(loaded["path"] == "/agenda/notes/" and loaded["history"] == "1",
          "first platform page: %r" % loaded)
    wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    time.sleep(3)
    paths = run.request_paths()
    check(paths.count("/agenda/notes/") == 1 and "/agenda/" not in paths,
          "platform pages asked for: %r" % paths)
    check(paths.count("/mobile/setup/") == 1, "server checks: %d" % paths.count("/mobile/setup/"))


SCENARIOS = {"first_start": scenario_first_start, "platform": scenario_platform,
             "auto_open": scenario_auto_open,
             "auto_open_with_window_manager": lambda run: scenario_auto_open(run, window_manager=True),
             "auto_open_with_link": scenario_auto_open_with_link}
