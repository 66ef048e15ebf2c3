"""A working day's accidents: a page whose web process ends (the platform window, a pop-up, the
launcher), a page caught in an endless loop, and reload on such pages."""

import os
import signal
import subprocess
import time

from harness import LOCAL_SIZE, PLATFORM_SIZE, check, screenshot, wait_for, web_processes

# A platform page that reports each load (with its width in CSS pixels, which follows the zoom);
# "l" starts an endless loop, "p" opens a pop-up on /agenda/notes/.
PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Agenda</title></head>
<body style="font:20px sans-serif"><h1>Agenda</h1><p>Page de test.</p>
<script>
'use strict';
const report = (name, data) =>
  fetch('/report/' + name + '/?' + new URLSearchParams(data), {keepalive: true});
document.addEventListener('keydown', (event) => {
  if (event.key === 'l') report('looping', {path: location.pathname}).then(() => { for (;;) {} });
  if (event.key === 'p') window.open('/agenda/notes/', '_blank');
});
window.addEventListener('load', () =>
  report('loaded', {path: location.pathname, width: String(innerWidth)}));
</script></body></html>
"""


def traces(run, what):
    """The test build's page-watch lines on standard error that name `what`."""
    return run.app_lines("page-watch: " + what)


def loads(run, path="/agenda/"):
    return [p for p in run.paths_seen() if p.startswith("/report/loaded/") and "path=" + path.replace("/", "%2F") + "&" in p]


def window_name(run, wid):
    return subprocess.run(["xdotool", "getwindowname", wid], env=run.env, capture_output=True,
                          text=True).stdout.strip()


def open_platform(run, default_drawing=False):
    """Starts the application on the launcher, then opens /agenda/ from a link: the application,
    the platform window and the web processes of the launcher and of the platform page."""
    run.set_up(server=True)
    if default_drawing:
        run.env.pop("WEBKIT_DISABLE_COMPOSITING_MODE")
    run.write_page("/agenda/", PAGE)
    run.write_page("/agenda/notes/", PAGE)
    app = run.launch()
    wait_for("the launcher", lambda: run.window_of_size(LOCAL_SIZE))
    wait_for("the launcher's check", lambda: probes(run))
    time.sleep(1.0)
    launcher = set(web_processes(app))
    check(len(launcher) == 1, "the launcher's web processes: %r" % launcher)
    second = run.launch("orva-agenda://open?path=%2Fagenda%2F")
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    run.report("loaded")
    wid = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    platform = set(web_processes(app)) - launcher
    check(len(platform) == 1, "the platform's web processes: %r" % platform)
    return app, wid, next(iter(launcher)), next(iter(platform))


def probes(run):
    return [p for p in run.paths_seen() if p.startswith("/mobile/setup/")]


def new_web_process(app, known):
    found = wait_for("a new web process", lambda: set(web_processes(app)) - known, 20)
    return next(iter(found))


def crash_scenario(run, default_drawing):
    """The platform page's web process killed: the page comes back by itself, in the same window,
    with its title and zoom; killed again at once: no request for 10 s, the French page whose
    "Recharger" (in focus) brings the page back."""
    app, wid, launcher, platform = open_platform(run, default_drawing)
    run.key(wid, "ctrl+equal")
    time.sleep(0.5)
    title = window_name(run, wid)
    check(title.startswith("Agenda"), "window title %r" % title)
    run.key(wid, "ctrl+r")  # through the view; the page reports its zoomed width
    zoomed = run.report("loaded", 2)["width"]
    check(int(zoomed) < PLATFORM_SIZE[0], "zoomed width %r" % zoomed)

    os.kill(platform, signal.SIGKILL)
    again = run.report("loaded", 3)
    check(again["width"] == zoomed, "the zoom after the reload: %r, before %r" % (again, zoomed))
    check(run.window_of_size(PLATFORM_SIZE) == wid, "the same window")
    wait_for("the title back", lambda: window_name(run, wid) == title, 5)
    platform = new_web_process(app, {launcher})

    os.kill(platform, signal.SIGKILL)
    wait_for("the end reported", lambda: len(traces(run, "web process ended")) >= 2, 10)
    time.sleep(10)
    asked = [p for p in run.request_paths() if p == "/agenda/"]
    check(len(asked) == 3, "the page was asked for again by itself: %r" % run.request_paths())
    check(window_name(run, wid) == "La page s'est arrêtée \u2014 ORVA Agenda",
          "the stopped page's window title: %r" % window_name(run, wid))
    screenshot(run, "page-stopped" + ("-default-drawing" if default_drawing else ""))
    run.key(wid, "Return")  # "Recharger" has the focus
    check(run.report("loaded", 4)["path"] == "/agenda/", "Recharger")
    check(app.poll() is None, "the application ended")


def scenario_accident_crash(run):
    crash_scenario(run, False)


def scenario_accident_crash_default_drawing(run):
    crash_scenario(run, True)


def scenario_accident_popup_and_launcher(run):
    """A pop-up shares its opener's web process: both reload when it ends. The launcher's page
    reloads every time its process ends (its check runs again)."""
    app, wid, launcher, platform = open_platform(run)
    run.key(wid, "p")
    check(run.report("loaded", 2)["path"] == "/agenda/notes/", "the pop-up")
    check(set(web_processes(app)) == {launcher, platform}, "the pop-up in its opener's process")
    os.kill(platform, signal.SIGKILL)
    reloaded = {run.report("loaded", 3)["path"], run.report("loaded", 4)["path"]}
    check(reloaded == {"/agenda/", "/agenda/notes/"}, "reloaded: %r" % reloaded)

    for round_ in range(2):
        checks = len(probes(run))
        others = set(web_processes(app)) - {launcher}
        os.kill(launcher, signal.SIGKILL)
        wait_for("the launcher's check again (%d)" % round_, lambda: len(probes(run)) > checks, 20)
        launcher = new_web_process(app, others)
    check(app.poll() is None, "the application ended")


def scenario_accident_stuck_page(run):
    """A page in an endless loop: the question within 10 s, not modal; "Recharger" ends the
    process and loads the page again. Stuck again: Ctrl+R in the window reloads it and the
    question goes by itself."""
    app, wid, launcher, platform = open_platform(run)
    run.key(wid, "l")
    run.report("looping")
    # The engine learns that a page no longer answers when it sends it something: the user types.
    run.key(wid, "x")
    wait_for("the question", lambda: traces(run, "unresponsive question shown"), 12)
    screenshot(run, "page-unresponsive")
    question = wait_for("the question's window", lambda: [w for w in run.xdotool(
        "search", "--onlyvisible", "--name", "^ORVA Agenda$") if w != wid], 5)
    run.key(question[0], "Return")  # "Recharger" is the default
    check(run.report("loaded", 2)["path"] == "/agenda/", "reloaded from the question")
    check(platform not in web_processes(app), "the stuck process ended")
    check(not traces(run, "web process ended"), "the shell's own end counted as an accident")

    run.key(wid, "l")
    run.report("looping", 2)
    run.key(wid, "x")
    wait_for("the question again", lambda: len(traces(run, "unresponsive question shown")) == 2, 12)
    run.key(wid, "ctrl+r")
    check(run.report("loaded", 3)["path"] == "/agenda/", "Ctrl+R on a stuck page")
    wait_for("the question closed", lambda: len(traces(run, "unresponsive question closed")) >= 2, 5)
    check(app.poll() is None, "the application ended")


SCENARIOS = {
    "accident_crash": scenario_accident_crash,
    "accident_crash_default_drawing": scenario_accident_crash_default_drawing,
    "accident_popup_and_launcher": scenario_accident_popup_and_launcher,
    "accident_stuck_page": scenario_accident_stuck_page,
}
