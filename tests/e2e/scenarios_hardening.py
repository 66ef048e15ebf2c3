"""Scenarios of what a hostile platform page may not do: flood the desktop with hand-offs (other
sites, mail and phone applications, the launcher) without the user, or turn one key press into a
series of new windows."""

import subprocess
import time
import urllib.parse

from harness import LOCAL_SIZE, PLATFORM_SIZE, check, wait_for

# A page that, once loaded, navigates every 10 ms for 3.5 s, in turn, to another site, to a mail
# address, to a phone number and to the settings route; the top-left 400 × 300 pixels are a link
# to another site for the user to click.
FLOOD_PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Agenda (test)</title>
<style>body { margin: 0 } #user { position: fixed; left: 0; top: 0; width: 400px; height: 300px;
display: block; background: #ddd }</style></head>
<body>
<a id="user" href="https://external.example/clicked">Lien externe</a>
<script>
'use strict';
const report = (name, data) => fetch('/report/' + name + '/?' + new URLSearchParams(data));
const targets = [(i) => 'https://external.example/flood/' + i, () => 'mailto:agenda@example.org',
                 () => 'tel:+33100000000', () => '/__orva_desktop_server_settings__'];
window.addEventListener('load', () => setTimeout(async () => {
  await report('flooding', {started: 1});
  const start = performance.now();
  let count = 0;
  const timer = setInterval(() => {
    if (performance.now() - start > 3500) {
      clearInterval(timer);
      report('flood-done', {count: count});
      return;
    }
    location.href = targets[count % targets.length](count);
    count += 1;
  }, 10);
}, 0));
</script>
</body></html>
"""


# A page that asks for eight new windows on each key press: eight pop-ups of the platform for
# "p", eight pages of another site for "e". Each pop-up reports its number once loaded.
BURST_PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Agenda (test)</title></head>
<body><p>Rafale</p>
<script>
'use strict';
const report = (name, data) => fetch('/report/' + name + '/?' + new URLSearchParams(data));
window.addEventListener('keydown', (event) => {
  for (let i = 0; i < 8; ++i) {
    window.open(event.key === 'e' ? 'https://external.example/burst/' + i
                                  : '/agenda/burst/popup/?n=' + i, '_blank');
  }
  report('burst', {key: event.key});
});
window.addEventListener('load', () => report('burst-ready', {ready: 1}));
</script></body></html>
"""

BURST_POPUP_PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Fenêtre (test)</title></head>
<body><script>fetch('/report/popup-loaded/' + location.search)</script></body></html>
"""


def click(run, wid, x, y):
    """A click of the first mouse button at (x, y) of the window's page (below its menu bar)."""
    menu_bar = run.windows()[wid][1] - PLATFORM_SIZE[1]
    subprocess.run(["xdotool", "mousemove", "--window", wid, "--sync", str(x), str(menu_bar + y),
                    "click", "1"], env=run.env, check=True)


def scenario_hand_off_flood(run):
    """A page navigating away on a timer reaches the desktop once in its allowance; mail, phone
    and settings-route navigations without a click are dropped; the user's click on an external
    link opens it at once, in the middle of the flood."""
    run.set_up(server=True)
    run.write_page("/agenda/flood/", FLOOD_PAGE)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    second = run.launch("orva-agenda://open?path=" + urllib.parse.quote("/agenda/flood/", safe=""))
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    wait_for("the local window to hide", lambda: run.window_of_size(LOCAL_SIZE) is None)

    run.report("flooding")
    time.sleep(1.0)
    click(run, platform, 200, 150)
    clicked = ["1", "https://external.example/clicked"]
    wait_for("the clicked link to open", lambda: clicked in run.opened_urls(), 2.0)
    count = int(run.report("flood-done")["count"])
    check(count > 100, "the page navigated only %d times" % count)
    time.sleep(1.0)  # anything still on its way to the opener

    opened = run.opened_urls()
    check(len(opened) == 2 and opened[0] == ["1", "https://external.example/flood/0"]
          and opened[1] == clicked, "opened: %r" % opened)
    check(run.window_of_size(LOCAL_SIZE) is None, "the settings route pulled the launcher forward")
    check("/__orva_desktop_server_settings__" not in run.request_paths(),
          "the server saw the settings route")
    check(app.poll() is None, "the application ended")


def scenario_new_window_burst(run):
    """One key press whose handler asks for eight pop-ups opens one; another asking for eight
    pages of another site hands one to the desktop."""
    run.set_up(server=True)
    run.write_page("/agenda/burst/", BURST_PAGE)
    run.write_page("/agenda/burst/popup/", BURST_POPUP_PAGE)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    second = run.launch("orva-agenda://open?path=" + urllib.parse.quote("/agenda/burst/", safe=""))
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    run.report("burst-ready")
    click(run, platform, 200, 150)  # the page takes the keyboard

    run.key(platform, "p")
    run.report("burst")
    run.report("popup-loaded", 1, 10)
    time.sleep(2.0)  # the other pop-ups, if any, on their way
    loaded = [p for p in run.paths_seen() if p.startswith("/report/popup-loaded/")]
    check(loaded == ["/report/popup-loaded/?n=0"], "pop-ups loaded: %r" % loaded)
    check(sum(1 for size in run.windows().values() if size[0] == PLATFORM_SIZE[0]) == 2,
          "windows: %r" % run.windows())

    run.key(platform, "e")
    run.report("burst", 2)
    wait_for("the desktop to open a page", lambda: run.opened_urls(), 5.0)
    time.sleep(1.5)
    opened = [url for _, url in run.opened_urls()]
    check(opened == ["https://external.example/burst/0"], "opened: %r" % opened)
    check(app.poll() is None, "the application ended")


SCENARIOS = {"hand_off_flood": scenario_hand_off_flood,
             "new_window_burst": scenario_new_window_burst}
