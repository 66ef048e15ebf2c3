"""Scenarios of what a hostile platform page may not do: flood the desktop with hand-offs (other
sites, mail and phone applications, the launcher) without the user."""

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


SCENARIOS = {"hand_off_flood": scenario_hand_off_flood}
