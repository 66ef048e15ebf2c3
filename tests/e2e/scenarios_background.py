"""Scenarios of the application living in the background all day: the start at login turned on
and off from the menu (an autostart entry), a start without a window, the status icon seen by a
stand-in status-icon host, and the platform window that closing hides while both are there."""

import ast
import json
import os
import subprocess
import time

from harness import LOCAL_SIZE, SUPPORT, Failure, check, screenshot, wait_for
from scenarios_attention import DASH, REPORT, SYSTEM_PYTHON, Bus, open_by_deep_link, window_titled

APP_ID = "org.orva.agenda.desktop"
BACKGROUND_NOTICE = ("ORVA Agenda reste actif en arrière-plan. Quittez-le depuis le menu ou "
                     "l'icône d'état.")

# The platform's start page: its title shows 2 unread items after a key, and 5 once the page
# has been hidden for a moment; every load is reported.
HOME = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Agenda</title></head><body>
<script>
'use strict';
%s
document.addEventListener('keydown', (event) => {
  if (event.key === 'u') setTimeout(() => { document.title = '(2) Agenda'; }, 800);
});
document.addEventListener('visibilitychange', () => {
  report('visibility', {state: document.visibilityState});
  if (document.visibilityState === 'hidden' && document.title !== '(5) Agenda')
    setTimeout(() => { document.title = '(5) Agenda'; }, 1500);
});
window.addEventListener('load', () => {
  report('home', {visibility: document.visibilityState});
  if (new URLSearchParams(location.search).get('orva_app') && document.hidden)
    setTimeout(() => { document.title = '(2) Agenda'; }, 1500);
});
</script></body></html>
""" % REPORT


def autostart_entry(run):
    return os.path.join(run.config, "autostart", APP_ID + ".desktop")


def turn_login_start_on(run):
    """The start at login as the menu item leaves it: the entry is the setting."""
    os.makedirs(os.path.dirname(autostart_entry(run)), exist_ok=True)
    with open(autostart_entry(run), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=ORVA Agenda\nExec=%s --background\n"
                % os.path.realpath(run.app))


def gdbus_call(run, destination, path, method, *arguments):
    result = subprocess.run(["gdbus", "call", "--session", "--dest", destination, "--object-path",
                             path, "--method", method, *arguments], env=run.env,
                            capture_output=True, text=True)
    check(result.returncode == 0, "%s: %s" % (method, result.stderr.strip()))
    return result.stdout.strip()  # GVariant text


def login_start_checked(run):
    """The check mark of the menu item, as the application's action state says."""
    described = gdbus_call(run, APP_ID, "/org/orva/agenda/desktop", "org.gtk.Actions.Describe",
                           "check-login-start")
    check(described.endswith("[<true>]),)") or described.endswith("[<false>]),)"),
          "action description: %s" % described)
    return described.endswith("[<true>]),)")


def choose_login_start(run, wid, shot=None):
    """The user opens the "ORVA Agenda" menu with F10 (no item selected yet) and chooses its
    third item."""
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=run.env, check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "F10"], env=run.env, check=True)
    time.sleep(0.5)
    subprocess.run(["xdotool", "key", "Down", "Down", "Down"], env=run.env, check=True)
    time.sleep(0.5)
    if shot:
        screenshot(run, shot)
    subprocess.run(["xdotool", "key", "Return"], env=run.env, check=True)


class Watcher:
    """The stand-in status-icon host (tests/support/status_watcher.py)."""

    def __init__(self, run):
        self.run = run
        process = subprocess.Popen([SYSTEM_PYTHON, os.path.join(SUPPORT, "status_watcher.py")],
                                   env=run.env, stdout=subprocess.PIPE, text=True)
        run.processes.append(process)
        check(process.stdout.readline().strip() == "ready", "the status watcher did not start")

    def item(self):
        # ('{...}',): the JSON is ASCII, which gdbus prints as a Python string reads.
        return json.loads(ast.literal_eval(gdbus_call(
            self.run, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
            "org.orva.Test.StatusWatcher.Item"))[0])

    def menu(self):
        return [(e["label"], e["enabled"]) for e in self.item().get("menu", [])]

    def wait_item(self, what, accept):
        """The item once `accept` takes it. While the item changes (its status, its menu), the
        library behind it may briefly not answer: such a reading is skipped."""
        def probe():
            try:
                item = self.item()
            except Failure:
                return None
            return item if "error" not in item and accept(item) else None
        return wait_for(what, probe, 15)

    def click(self, label):
        clicked = gdbus_call(self.run, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                             "org.orva.Test.StatusWatcher.Click", label)
        check(clicked == "(true,)", "no entry %r in the status icon's menu: %r" % (label, self.menu()))


def scenario_background_login_start_menu(run):
    """"Lancer à l'ouverture de session" writes a valid autostart entry that starts this program
    with --background, shows its check mark, and removes the entry when chosen again."""
    run.set_up(server=True)
    app = run.launch()
    local = wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    check(not login_start_checked(run), "the item is checked without an entry")
    choose_login_start(run, local, shot="login-start-menu")
    wait_for("the autostart entry", lambda: os.path.exists(autostart_entry(run)) or None)
    validated = subprocess.run(["desktop-file-validate", autostart_entry(run)], capture_output=True,
                               text=True)
    check(validated.returncode == 0, "desktop-file-validate: %s" % validated.stdout)
    with open(autostart_entry(run)) as f:
        lines = f.read().splitlines()
    program = os.path.realpath(run.app)
    check("Exec=%s --background" % program in lines and "TryExec=" + program in lines,
          "autostart entry: %r" % lines)
    wait_for("the check mark", lambda: login_start_checked(run) or None)
    # The menu shows the mark (screenshot taken with the menu open).
    subprocess.run(["xdotool", "key", "--clearmodifiers", "F10"], env=run.env, check=True)
    time.sleep(0.8)
    screenshot(run, "login-start-checked")
    subprocess.run(["xdotool", "key", "Escape", "Escape"], env=run.env, check=True)
    time.sleep(0.3)

    choose_login_start(run, local)
    wait_for("the entry to go", lambda: not os.path.exists(autostart_entry(run)) or None)
    wait_for("the check mark to go", lambda: not login_start_checked(run) or None)
    check(os.listdir(os.path.dirname(autostart_entry(run))) == [], "left in autostart")
    check(app.poll() is None, "the application ended")


def scenario_background_start(run):
    """--background: no window; the platform page loads hidden and its titles post the badge and
    notifications; a second launch shows the platform window."""
    run.set_up(server=True)
    bus = Bus(run, ["body", "actions"])
    run.write_page("/agenda/", HOME)
    app = run.launch("--background")
    loaded = run.report("home")
    check(loaded["visibility"] == "hidden", "the platform page is visible: %r" % loaded)
    bus.wait_badge(2, True)
    notice = bus.wait_notifications(1)[0]
    check(notice["body"].startswith("2 nouvel(s) élément(s)"), "notification: %r" % notice)
    check(run.windows() == {}, "windows shown: %r" % run.windows())
    check(app.poll() is None, "the application ended")

    second = run.launch()
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    window_titled(run, "(2) Agenda" + DASH + "ORVA Agenda")
    check(run.window_of_size(LOCAL_SIZE) is None, "the launcher shows too")
    check(run.request_paths().count("/agenda/") == 1, "the page loaded again: %r" % run.request_paths())


def scenario_background_status_icon(run):
    """With a status-icon host and the start at login on: the icon's menu, its unread state,
    closing hides the platform window (first time: a notification) and its page still notifies;
    "Ouvrir ORVA Agenda" brings it back, "Quitter" ends the application."""
    run.set_up(server=True)
    bus = Bus(run, ["body", "actions"])
    watcher = Watcher(run)
    turn_login_start_on(run)
    run.write_page("/agenda/", HOME)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    open_by_deep_link(run, app, "/agenda/")
    platform = window_titled(run, "Agenda" + DASH + "ORVA Agenda")
    item = watcher.wait_item("the status icon", lambda item: item["registered"])
    check(item["id"] == APP_ID and item["title"] == "ORVA Agenda" and item["status"] == "Active"
          and item["icon"] == "orva-agenda" and item["attention_icon"] == "orva-agenda-unread",
          "status icon: %r" % item)
    check(watcher.menu() == [("Ouvrir ORVA Agenda", True), ("Quitter", True)],
          "menu: %r" % watcher.menu())

    run.key(platform, "u")
    watcher.wait_item("the attention icon", lambda item: item["status"] == "NeedsAttention")
    check(watcher.menu() == [("Ouvrir ORVA Agenda", True), ("2 non lu(s)", False), ("Quitter", True)],
          "menu with unread items: %r" % watcher.menu())

    run.key(platform, "ctrl+w")
    wait_for("the platform window to hide", lambda: run.windows() == {} or None)
    notices = bus.wait_notifications(1)
    check(notices[0]["summary"] == "ORVA Agenda" and notices[0]["body"] == BACKGROUND_NOTICE,
          "background notice: %r" % notices[0])
    screenshot(run, "background-hidden")
    # Its page runs on: a later title still notifies.
    later = bus.wait_notifications(2)[1]
    check(later["body"].startswith("3 nouvel(s) élément(s)"), "later notification: %r" % later)
    check(app.poll() is None, "the application ended")

    watcher.click("Ouvrir ORVA Agenda")
    window_titled(run, "(5) Agenda" + DASH + "ORVA Agenda")
    platform = window_titled(run, "(5) Agenda" + DASH + "ORVA Agenda")
    run.key(platform, "ctrl+w")
    wait_for("the platform window to hide again", lambda: run.windows() == {} or None)
    time.sleep(1.0)
    check(sum(n["body"] == BACKGROUND_NOTICE for n in bus.notifications()) == 1,
          "the background notice came again: %r" % bus.notifications())

    watcher.click("Quitter")
    check(app.wait(15) == 0, "the application did not end cleanly")


def scenario_background_close_without_host(run):
    """The start at login on but no status-icon host: closing the platform window closes it and
    brings the launcher back, as always."""
    run.set_up(server=True)
    bus = Bus(run, ["body", "actions"])
    turn_login_start_on(run)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    open_by_deep_link(run, app, "/agenda/notes/")
    platform = wait_for("the platform window", lambda: next(
        (wid for wid, size in run.windows().items() if size[1] > LOCAL_SIZE[1] + 60), None))
    run.key(platform, "ctrl+w")
    wait_for("the launcher back", lambda: run.window_of_size(LOCAL_SIZE))
    wait_for("the platform window to go", lambda: len(run.windows()) == 1 or None)
    time.sleep(1.0)
    check(bus.notifications() == [], "notified: %r" % bus.notifications())
    check(app.poll() is None, "the application ended")


SCENARIOS = {"background_login_start_menu": scenario_background_login_start_menu,
             "background_start": scenario_background_start,
             "background_status_icon": scenario_background_status_icon,
             "background_close_without_host": scenario_background_close_without_host}
