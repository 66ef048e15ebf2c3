"""Scenarios of pop-ups, zoom, window titles and attention: pop-up windows opened by platform
pages, the zoom keys and their stored level, and what page titles announce on the session bus
(launcher badge, notifications) and in window titles."""

import json
import os
import re
import subprocess
import time
import urllib.parse

from harness import LOCAL_SIZE, PLATFORM_SIZE, SUPPORT, check, wait_for, web_processes

# The Python with Debian's GObject bindings (python3-gi), whatever python3 runs the scenarios.
SYSTEM_PYTHON = "/usr/bin/python3"
APP_ID = "org.orva.agenda.desktop"
DASH = " \u2014 "

REPORT = "const report = (name, data) => fetch('/report/' + name + '/?' + new URLSearchParams(data));"


def page(title, script, body=""):
    return ("<!doctype html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"><title>%s</title></head>"
            "<body>%s<script>\n'use strict';\n%s\n%s\n</script></body></html>\n"
            % (title, body, REPORT, script))


# Opens pop-ups and external windows on keys (a key press lets a page open windows).
OPENER = page("Ouvreur", """
document.addEventListener('keydown', (event) => {
  if (event.key === 'o') window.open('/agenda/surgissante/?n=1');
  if (event.key === 'p') window.open('/agenda/surgissante/?n=2', '_blank');
  if (event.key === 'e') document.getElementById('external').click();
  if (event.key === 'x') window.open('https://external.example/opened?y=2');
  if (event.key === 'a') window.open('/admin/');
});
window.ORVAAlerts = {info: (text) => setTimeout(() => report('alert', {text, width: innerWidth}), 100)};
window.addEventListener('load', () => report('opener', {width: innerWidth}));
""", '<a id="external" target="_blank" href="https://external.example/blank?x=1">Externe</a>')

POPUP = page("Surgissante", """
window.addEventListener('load', () => setTimeout(() => report('popup', {
  n: new URLSearchParams(location.search).get('n'), size: innerWidth + 'x' + innerHeight,
  shell: typeof window.ORVADesktopShell,
  link: String(!!document.getElementById('orva-desktop-server')),
}), 0));
""")

# Sets its title on keys, after a delay that leaves time to move the focus away.
TITLES = {"u": "(3) Agenda", "v": "(7) Agenda", "c": "\U0001F4DE Marie <b>Curie</b> \u00b7 (4) Agenda",
          "z": "Agenda"}
ALERTS = page("Alertes", """
const titles = %s;
document.addEventListener('keydown', (event) => {
  if (event.key === 'o') window.open('/agenda/surgissante/?n=1');
  if (event.key in titles) setTimeout(() => { document.title = titles[event.key]; }, 1500);
  if (event.key === 'g') location.href = '/agenda/compteur/';
});
window.addEventListener('load', () => report('alerts', {path: location.pathname}));
""" % json.dumps(TITLES))

# Keeps its counter through a navigation, made after a delay.
COUNTER = page("(3) Agenda", """
document.addEventListener('keydown', (event) => {
  if (event.key === 'n') setTimeout(() => { location.href = '/agenda/compteur/?suite=1'; }, 1500);
});
window.addEventListener('load', () => report('counter', {path: location.pathname, search: location.search}));
""")


def quote_link(path):
    return "orva-agenda://open?path=" + urllib.parse.quote(path, safe="")


def open_by_deep_link(run, app, path):
    second = run.launch(quote_link(path))
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    check(app.poll() is None, "the first instance ended")


def windows_titled(run, title):
    return run.xdotool("search", "--onlyvisible", "--name", "^%s$" % re.escape(title))


def window_titled(run, title):
    return wait_for("a window titled %r" % title, lambda: (windows_titled(run, title) or [None])[0])


def role(run, wid):
    out = subprocess.run(["xprop", "-id", wid, "WM_WINDOW_ROLE"], env=run.env, capture_output=True,
                         text=True).stdout
    found = re.search(r'"([^"]*)"', out)
    return found.group(1) if found else None


def urgent(run, wid):
    out = subprocess.run(["xprop", "-id", wid, "WM_HINTS"], env=run.env, capture_output=True,
                         text=True).stdout
    return "urgency" in out.lower()


def geometry(run, wid):
    return run.windows().get(wid)


def focus(run, wid):
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=run.env, check=True)


def set_zoom(run, zoom):
    settings = run.read_settings()
    settings["window"]["zoom"] = zoom
    run.write_settings(settings)


class Bus:
    """The notification server of the run (tests/support/notification_service.py) and its log."""

    def __init__(self, run, capabilities):
        self.run = run
        self.log = os.path.join(run.work, "bus.log")
        self.capabilities_file = os.path.join(run.work, "capabilities")
        self.set_capabilities(capabilities)
        process = subprocess.Popen(
            [SYSTEM_PYTHON, os.path.join(SUPPORT, "notification_service.py"), "--log", self.log,
             "--capabilities-file", self.capabilities_file],
            env=run.env, stdout=subprocess.PIPE, text=True)
        run.processes.append(process)
        check(process.stdout.readline().strip() == "ready", "the notification service did not start")

    def set_capabilities(self, capabilities):
        with open(self.capabilities_file, "w") as f:
            f.write("\n".join(capabilities) + "\n")

    def entries(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def notifications(self):
        return [e for e in self.entries() if e.get("call") == "Notify"]

    def badges(self):
        return [e for e in self.entries() if e.get("signal") == "Update"]

    def wait_notifications(self, count):
        return wait_for("%d notification(s)" % count,
                        lambda: self.notifications() if len(self.notifications()) >= count else None)

    def wait_badge(self, count, visible):
        wanted = {"count": count, "count-visible": visible}
        return wait_for("the badge %r" % wanted,
                        lambda: any(b["properties"] == wanted for b in self.badges()))


def scenario_popups(run):
    """window.open on a platform path opens popup-1, 1200 × 800 at the stored zoom, then popup-2;
    external targets and non-platform paths reach the desktop's opener and open no window."""
    run.set_up(server=True)
    set_zoom(run, 1.25)
    run.write_page("/agenda/ouvre/", OPENER)
    run.write_page("/agenda/surgissante/", POPUP)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    open_by_deep_link(run, app, "/agenda/ouvre/")
    check(run.report("opener")["width"] == "960", "the platform page is not at the stored zoom")
    opener = window_titled(run, "Ouvreur" + DASH + "ORVA Agenda")
    check(role(run, opener) == "main", "platform window role: %r" % role(run, opener))
    processes = sorted(web_processes(app))

    run.key(opener, "o")
    first = run.report("popup")
    # 1200 × 800 logical pixels at zoom 1.25 give a page of 960 × 640 CSS pixels.
    check(first == {"n": "1", "size": "960x640", "shell": "object", "link": "true"},
          "first pop-up page: %r" % first)
    popup = window_titled(run, "Surgissante" + DASH + "ORVA Agenda")
    check(role(run, popup) == "popup-1", "first pop-up role: %r" % role(run, popup))
    width, height = geometry(run, popup)
    check(width == PLATFORM_SIZE[0] and PLATFORM_SIZE[1] < height < PLATFORM_SIZE[1] + 60,
          "pop-up size: %r" % ((width, height),))

    run.key(opener, "p")
    check(run.report("popup", 2)["n"] == "2", "second pop-up page")
    wait_for("two pop-ups", lambda: len(windows_titled(run, "Surgissante" + DASH + "ORVA Agenda")) == 2)
    roles = sorted(role(run, w) for w in windows_titled(run, "Surgissante" + DASH + "ORVA Agenda"))
    check(roles == ["popup-1", "popup-2"], "pop-up roles: %r" % roles)
    # The pop-ups run in their opener's web process: no process more.
    check(sorted(web_processes(app)) == processes,
          "web processes: %r, then %r" % (processes, sorted(web_processes(app))))

    # An external link with a target, an external window.open and a non-platform path of the
    # platform server go to the desktop, once each; no window opens.
    for key in ["e", "x", "a"]:
        run.key(opener, key)
    wanted = [["1", "https://external.example/blank?x=1"], ["1", "https://external.example/opened?y=2"],
              ["1", run.server_url() + "admin/"]]
    wait_for("the external URLs", lambda: len(run.opened_urls()) >= 3)
    time.sleep(1.0)
    check(run.opened_urls() == wanted, "opened: %r" % run.opened_urls())
    check(len(run.windows()) == 3, "windows: %r" % run.windows())
    check("/admin/" not in run.request_paths(), "the non-platform page was loaded in the shell")

    # Closing the platform window leaves the pop-ups; closing the local window then only hides it
    # while pop-ups remain; the last pop-up closing ends the application.
    # Without a window manager a new window takes no focus: the application's active window
    # follows focus changes only, so the focus moves to the pop-up and back first.
    focus(run, popup)
    run.key(opener, "ctrl+w")
    local = wait_for("the local window to come back", lambda: run.window_of_size(LOCAL_SIZE))
    check(len(windows_titled(run, "Surgissante" + DASH + "ORVA Agenda")) == 2, "a pop-up closed")
    run.key(local, "ctrl+w")
    wait_for("the local window to hide", lambda: run.window_of_size(LOCAL_SIZE) is None)
    check(app.poll() is None, "the application ended with pop-ups open")
    for wid in windows_titled(run, "Surgissante" + DASH + "ORVA Agenda"):
        run.key(wid, "ctrl+w")
        wait_for("the pop-up to close", lambda: wid not in run.windows())
    wait_for("the application to end", lambda: app.poll() is not None, 20)
    check(app.returncode == 0, "exit status %r" % app.returncode)


def scenario_popups_default_drawing(run):
    """Started as from the desktop, without the drawing variable (the application chooses from the
    GL renderer: software here): a pop-up loads and runs in its opener's web process, and a
    program it opens a link with does not inherit its drawing choice."""
    run.set_up(server=True)
    run.env.pop("WEBKIT_DISABLE_COMPOSITING_MODE")
    run.write_page("/agenda/ouvre/", OPENER)
    run.write_page("/agenda/surgissante/", POPUP)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    open_by_deep_link(run, app, "/agenda/ouvre/")
    opener = window_titled(run, "Ouvreur" + DASH + "ORVA Agenda")
    processes = sorted(web_processes(app))
    run.key(opener, "o")
    check(run.report("popup")["n"] == "1", "the pop-up page did not run")
    window_titled(run, "Surgissante" + DASH + "ORVA Agenda")
    check(sorted(web_processes(app)) == processes,
          "web processes: %r, then %r" % (processes, sorted(web_processes(app))))
    # On a machine without a GPU the application turns the engine's compositing off for itself
    # from the start; the browser it opens a link in decides for itself.
    run.key(opener, "x")
    wait_for("the external address", lambda: run.opened_urls())
    check(run.opened_urls() == [["1", "https://external.example/opened?y=2"]],
          "opened: %r" % run.opened_urls())
    check(run.opened_compositing_switches() == ["(unset)"],
          "the opened program's compositing switch: %r" % run.opened_compositing_switches())


def scenario_zoom(run):
    """Ctrl+= twice then Ctrl+0: the platform page at 1.2 then 1.0, each time with the notice;
    the browsers' other keys; the level kept in the settings file across a restart."""
    run.set_up(server=True)
    run.write_page("/agenda/ouvre/", OPENER)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    open_by_deep_link(run, app, "/agenda/ouvre/")
    check(run.report("opener")["width"] == "1200", "the first page is not at 100 %")
    platform = window_titled(run, "Ouvreur" + DASH + "ORVA Agenda")

    steps = [("ctrl+equal", 1.1, "Zoom : 110 %"), ("ctrl+equal", 1.2, "Zoom : 120 %"),
             ("ctrl+0", 1.0, "Zoom : 100 %"), ("ctrl+plus", 1.1, "Zoom : 110 %"),
             ("ctrl+KP_Add", 1.2, "Zoom : 120 %"), ("ctrl+minus", 1.1, "Zoom : 110 %"),
             ("ctrl+KP_Subtract", 1.0, "Zoom : 100 %"), ("ctrl+KP_Add", 1.1, "Zoom : 110 %"),
             ("ctrl+KP_Add", 1.2, "Zoom : 120 %"), ("ctrl+KP_0", 1.0, "Zoom : 100 %"),
             ("ctrl+equal", 1.1, "Zoom : 110 %")]
    for count, (keys, level, text) in enumerate(steps, 1):
        run.key(platform, keys)
        alert = run.report("alert", count)
        width = int(alert["width"])
        check(alert["text"] == text and abs(width - 1200 / level) <= 1,
              "after %s: %r (wanted %s at %.1f)" % (keys, alert, text, level))
        check(run.read_settings()["window"]["zoom"] == level,
              "stored level after %s: %r" % (keys, run.read_settings()["window"]))

    run.key(platform, "ctrl+q")
    wait_for("the application to end", lambda: app.poll() is not None, 20)
    check(run.read_settings()["window"]["zoom"] == 1.1, "stored level: %r" % run.read_settings())
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    open_by_deep_link(run, app, "/agenda/ouvre/")
    width = int(run.report("opener", 2)["width"])
    check(abs(width - 1200 / 1.1) <= 1, "after the restart the page is %d wide" % width)


def alerts_with_popup(run, capabilities):
    """The notification server with `capabilities`, the application on the alerts page and a
    pop-up it opened: (application, bus, platform window, pop-up window)."""
    run.set_up(server=True)
    bus = Bus(run, capabilities)
    run.write_page("/agenda/alertes/", ALERTS)
    run.write_page("/agenda/compteur/", COUNTER)
    run.write_page("/agenda/surgissante/", POPUP)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    open_by_deep_link(run, app, "/agenda/alertes/")
    run.report("alerts")
    platform = window_titled(run, "Alertes" + DASH + "ORVA Agenda")
    run.key(platform, "o")
    run.report("popup")
    popup = window_titled(run, "Surgissante" + DASH + "ORVA Agenda")
    return app, bus, platform, popup


def scenario_attention(run):
    """Page titles: the window title, the launcher badge, and notifications while the window is
    not focused (unread count, then a call whose caller's markup is escaped, or not, as the
    server reads markup)."""
    app, bus, platform, popup = alerts_with_popup(run, ["body", "body-markup", "persistence"])

    def title_while_away(key):
        run.key(platform, key)
        focus(run, popup)

    # Unread items while the platform window is not focused.
    title_while_away("u")
    window_titled(run, "(3) Agenda" + DASH + "ORVA Agenda")
    bus.wait_badge(3, True)
    unread = bus.wait_notifications(1)[0]
    check(unread == {"call": "Notify", "app_name": "ORVA Agenda", "replaces_id": 0,
                     "icon": "orva-agenda", "summary": "ORVA",
                     "body": "3 nouvel(s) élément(s) : notifications ORVA (3 non lu(s) au total).",
                     "actions": ["default", "Ouvrir"], "hints": {"desktop-entry": APP_ID},
                     "expire_timeout": -1},
          "unread notification: %r" % unread)
    badge = [b for b in bus.badges() if b["properties"]["count"] == 3][0]
    check(badge["app_uri"] == "application://%s.desktop" % APP_ID, "badge: %r" % badge)
    check(urgent(run, platform), "the platform window does not ask for attention")
    # The informational request ends by itself.
    wait_for("the urgency to end", lambda: not urgent(run, platform), 15)

    # Focused: the badge follows, nothing is announced.
    run.key(platform, "v")
    bus.wait_badge(7, True)
    time.sleep(1.0)
    check(len(bus.notifications()) == 1, "announced while focused: %r" % bus.notifications())

    # A call: the caller's markup is shown as text by a server that reads markup.
    title_while_away("c")
    call = bus.wait_notifications(2)[1]
    check(call["summary"] == "ORVA — Appel entrant" and call["body"] ==
          "Marie &lt;b&gt;Curie&lt;/b&gt;\nOuvrez ORVA pour rejoindre ou refuser.",
          "call notification: %r" % call)
    check(urgent(run, platform), "the call does not ask for attention")
    time.sleep(6)
    check(urgent(run, platform), "the call's attention request ended before the focus came")
    focus(run, platform)
    wait_for("the urgency to end on focus", lambda: not urgent(run, platform), 5)

    # The call ends (badge cleared); a server that does not read markup gets the text as it is.
    run.key(platform, "z")
    bus.wait_badge(0, False)
    bus.set_capabilities(["body"])
    title_while_away("c")
    call = bus.wait_notifications(3)[2]
    check(call["body"] == "Marie <b>Curie</b>\nOuvrez ORVA pour rejoindre ou refuser.",
          "call notification without markup: %r" % call)

    # A page that keeps its counter through a navigation announces nothing again, although the
    # engine empties the title while the next page loads.
    run.key(platform, "g")
    run.report("counter")
    wait_for("the badge 3", lambda: bus.badges()[-1]["properties"] == {"count": 3, "count-visible": True})
    badges = len(bus.badges())
    title_while_away("n")
    check(run.report("counter", 2)["search"] == "?suite=1", "the navigation did not happen")
    time.sleep(1.5)
    check(len(bus.notifications()) == 3, "announced again: %r" % bus.notifications()[3:])
    check(len(bus.badges()) == badges, "the badge moved: %r" % bus.badges()[badges:])
    check(app.poll() is None, "the application ended")


def focused_window(run):
    """The top-level window that has the keyboard focus."""
    out = subprocess.run(["xdotool", "getwindowfocus", "-f"], env=run.env, capture_output=True,
                         text=True).stdout.strip()
    return out


def scenario_notification_click(run):
    """A click on a notification brings forward the window whose page posted it; the same signal
    sent by another client of the bus than the notification server does nothing."""
    app, bus, platform, popup = alerts_with_popup(run, ["body", "actions"])
    run.key(platform, "u")
    focus(run, popup)
    bus.wait_notifications(1)
    check(focused_window(run) == popup, "the pop-up lost the focus")

    def gdbus(*arguments):
        subprocess.run(["gdbus", *arguments], env=run.env, check=True, stdout=subprocess.DEVNULL)

    # Another client claiming the click: ignored.
    gdbus("emit", "--session", "--object-path", "/org/freedesktop/Notifications", "--signal",
          "org.freedesktop.Notifications.ActionInvoked", "1", "default")
    time.sleep(1.0)
    check(focused_window(run) == popup, "a click sent by another client was followed")
    gdbus("call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
          "/org/freedesktop/Notifications", "--method", "org.orva.Test.Notifications.Click", "1", "")
    wait_for("the platform window in front", lambda: focused_window(run) == platform, 5)
    check(app.poll() is None, "the application ended")


SCENARIOS = {"notification_click": scenario_notification_click, "popups": scenario_popups, "popups_default_drawing": scenario_popups_default_drawing,
             "zoom": scenario_zoom, "attention": scenario_attention}
