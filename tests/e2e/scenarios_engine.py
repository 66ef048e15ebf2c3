"""The web engine around the platform pages: permission requests (WebKit's simulated microphone
and camera of the test build), find in page, spell checking and languages, the web-process
sandbox."""

import os
import subprocess
import time
import urllib.parse

from harness import LOCAL_SIZE, PLATFORM_SIZE, check, wait_for, web_processes

PERMISSION_TITLE = "Autorisation demandée"

# A platform page asking for a device on load: ?want=audio|video|gone|frame. Each answer is
# reported as /report/media/?want=...&result=audio|video|NotAllowedError|...
MEDIA_PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Média (test)</title></head>
<body><p>Média</p>
<script>
'use strict';
const want = new URLSearchParams(location.search).get('want');
const report = (name, data) => fetch('/report/' + name + '/?' + new URLSearchParams(data));
async function ask(constraints) {
  try {
    const stream = await navigator.mediaDevices.getUserMedia(constraints);
    const kinds = stream.getTracks().map(t => t.kind).sort().join('+');
    stream.getTracks().forEach(t => t.stop());
    return kinds;
  } catch (error) {
    return error.name;
  }
}
window.addEventListener('load', async () => {
  await report('media-loaded', {want, language: navigator.language});
  if (want === 'frame') {
    const frame = document.createElement('iframe');
    frame.setAttribute('sandbox', 'allow-scripts');
    frame.src = '/agenda/media-frame/';
    document.body.appendChild(frame);
    return;
  }
  if (want === 'gone') {
    ask({video: true});
    await report('media-asked', {want});
    return;
  }
  const result = await ask(want === 'audio' ? {audio: true} : {video: true});
  await report('media', {want, result});
});
</script></body></html>
"""

# The same request from a frame of another origin (a sandboxed frame has an opaque origin).
MEDIA_FRAME = """<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
'use strict';
navigator.mediaDevices.getUserMedia({audio: true}).then(
  () => 'audio', (error) => error.name).then((result) =>
  fetch('/report/media/?' + new URLSearchParams({want: 'frame', result})));
</script></body></html>
"""


def open_by_deep_link(run, app, path):
    second = run.launch("orva-agenda://open?path=" + urllib.parse.quote(path, safe=""))
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    check(app.poll() is None, "the first instance ended")


def dialogs(run):
    return run.xdotool("search", "--onlyvisible", "--name", "^%s$" % PERMISSION_TITLE)


def transient_for(run, wid):
    out = subprocess.run(["xprop", "-id", wid, "WM_TRANSIENT_FOR"], env=run.env,
                         capture_output=True, text=True).stdout
    # "WM_TRANSIENT_FOR(WINDOW): window id # 0x400007"
    return int(out.rsplit("#", 1)[1], 16) if "#" in out else None


class Media:
    """Counts the media reports so that each step waits for its own."""

    def __init__(self, run, app):
        self.run, self.app, self.count = run, app, 0
        self.loads = 0

    def load(self, want):
        open_by_deep_link(self.run, self.app, "/agenda/media/?want=" + want)
        self.loads += 1
        return self.run.report("media-loaded", self.loads)

    def result(self):
        self.count += 1
        return self.run.report("media", self.count)

    def dialog(self, platform):
        dialog = wait_for("the permission dialog", lambda: (dialogs(self.run) or [None])[0])
        check(transient_for(self.run, dialog) == int(platform),
              "the dialog is not transient for the platform window")
        return dialog

    def answer(self, dialog, keys):
        subprocess.run(["xdotool", "windowfocus", "--sync", dialog], env=self.run.env, check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], env=self.run.env, check=True)
        wait_for("the dialog to close", lambda: not dialogs(self.run))

    def expect(self, want, result, what):
        got = self.result()
        check(got == {"want": want, "result": result}, "%s: %r" % (what, got))

    def expect_unasked(self, want, result, what):
        self.load(want)
        self.expect(want, result, what)
        check(not dialogs(self.run), what + ": a dialog was shown")


def scenario_engine_microphone(run):
    """Microphone and camera with the user's consent; everything else refused without asking."""
    run.set_up(server=True)
    run.write_page("/agenda/media/", MEDIA_PAGE)
    run.write_page("/agenda/media-frame/", MEDIA_FRAME)
    # A locale that names no language.
    for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
        run.env.pop(name, None)
    run.env["LANG"] = "C.UTF-8"
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    media = Media(run, app)
    loaded = media.load("video")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    # With a locale that names no language, the pages are asked in French.
    check(loaded["language"] in ("fr-FR", "fr-fr"), "navigator.language: %r" % loaded)

    # Escape refuses, and keeps nothing: the next request asks again.
    media.answer(media.dialog(platform), ["Escape"])
    media.expect("video", "NotAllowedError", "Escape")

    # The page goes away while the dialog is open: the dialog closes, nothing is kept.
    media.load("gone")
    run.report("media-asked")
    media.dialog(platform)
    open_by_deep_link(run, app, "/agenda/")
    wait_for("the dialog to close with its page", lambda: not dialogs(run))

    # "Refuser" (the default button: Return) refuses, and is kept for the run.
    media.load("video")
    media.answer(media.dialog(platform), ["Return"])
    media.expect("video", "NotAllowedError", "Refuser")
    media.expect_unasked("video", "NotAllowedError", "a refused camera asked again")

    # "Autoriser" gives the page an audio track; the second request is not asked again.
    media.load("audio")
    media.answer(media.dialog(platform), ["Tab", "space"])
    media.expect("audio", "audio", "Autoriser")
    media.expect_unasked("audio", "audio", "an allowed microphone asked again")

    # A frame of another origin is refused without a dialog, even once the platform has the
    # microphone.
    media.expect_unasked("frame", "NotAllowedError", "a frame of another origin")

    # Notifications and geolocation: refused without asking.
    run.write_page("/agenda/other/", """<!doctype html><meta charset="utf-8"><script>
    window.addEventListener('load', async () => {
      const notification = await Notification.requestPermission();
      const place = await new Promise((resolve) => navigator.geolocation.getCurrentPosition(
        () => resolve('granted'), (error) => resolve('error-' + error.code)));
      fetch('/report/other/?' + new URLSearchParams({notification, place}));
    });</script>""")
    open_by_deep_link(run, app, "/agenda/other/")
    other = run.report("other")
    check(other == {"notification": "denied", "place": "error-1"}, "other permissions: %r" % other)
    check(not dialogs(run), "notifications or geolocation showed a dialog")


# A word three times, in any case, and a text area that has the focus; the letters the page
# receives are reported at the first "k".
FIND_PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Recherche (test)</title></head>
<body><p>Le mot orvamot, puis ORVAMOT, et encore OrvaMot.</p>
<textarea id="notes" rows="4" cols="40"></textarea>
<script>
'use strict';
const notes = document.getElementById('notes');
let typed = '';
document.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.key.length !== 1) return;
  typed += event.key;
  if (event.key === 'k') fetch('/report/typed/?' + new URLSearchParams({value: typed}));
});
window.addEventListener('load', () => {
  notes.focus();
  fetch('/report/find-loaded/?ready=1');
});
</script></body></html>
"""


def find_bar_lines(run):
    """What the test build's find bar wrote on standard error, in order."""
    return run.app_lines("find-bar: ")


def type_keys(run, wid, *keys):
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=run.env, check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "60", *keys], env=run.env,
                   check=True)


def expect_find(run, shown, what):
    wait_for("the find bar to show %s (%s)" % (shown, what),
             lambda: find_bar_lines(run) and find_bar_lines(run)[-1] == shown, limit=10)


def scenario_engine_find(run):
    """Ctrl+F opens the find bar: count, next and previous with wrapping, Escape back to the
    page; Ctrl+P opens the print dialog."""
    run.set_up(server=True)
    run.write_page("/agenda/find/", FIND_PAGE)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    open_by_deep_link(run, app, "/agenda/find/")
    run.report("find-loaded")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))

    type_keys(run, platform, "ctrl+f")
    expect_find(run, "opened", "Ctrl+F")
    subprocess.run(["xdotool", "type", "--delay", "60", "orvamot"], env=run.env, check=True)
    expect_find(run, "[1 sur 3]", "typed, in another case than the page's")
    type_keys(run, platform, "Return")
    expect_find(run, "[2 sur 3]", "Enter")
    type_keys(run, platform, "ctrl+g")
    expect_find(run, "[3 sur 3]", "Ctrl+G")
    type_keys(run, platform, "Return")
    expect_find(run, "[1 sur 3]", "Enter wraps around")
    type_keys(run, platform, "shift+Return")
    expect_find(run, "[3 sur 3]", "Shift+Enter wraps around")
    type_keys(run, platform, "ctrl+shift+g")
    expect_find(run, "[2 sur 3]", "Ctrl+Shift+G")
    type_keys(run, platform, "x")
    expect_find(run, "[Aucun résultat]", "no match")

    # Escape closes the bar; what is typed next goes to the page again, and nothing typed in
    # the bar reached it.
    type_keys(run, platform, "Escape")
    expect_find(run, "closed", "Escape")
    time.sleep(0.5)  # the web process learns of the focus on its own time
    type_keys(run, platform, "o", "k")
    typed = run.report("typed")
    check(typed == {"value": "ok"}, "the page after Escape: %r" % typed)

    # Ctrl+F again: the bar comes back with its text selected; typing replaces it.
    type_keys(run, platform, "ctrl+f")
    expect_find(run, "opened", "Ctrl+F again")
    type_keys(run, platform, "BackSpace")
    expect_find(run, "[]", "the selected text erased")
    subprocess.run(["xdotool", "type", "--delay", "60", "mot,"], env=run.env, check=True)
    expect_find(run, "[1 sur 2]", "a text found twice")

    # Ctrl+P: the print dialog of the page in front, transient for its window; Escape cancels.
    type_keys(run, platform, "Escape")
    expect_find(run, "closed", "Escape again")
    before = set(run.xdotool("search", "--onlyvisible", "--name", "."))
    type_keys(run, platform, "ctrl+p")
    printing = wait_for("the print dialog", lambda: (sorted(
        set(run.xdotool("search", "--onlyvisible", "--name", ".")) - before) or [None])[0])
    check(transient_for(run, printing) == int(platform),
          "the print dialog is not transient for the platform window")
    if os.environ.get("ORVA_E2E_SHOTS"):
        time.sleep(1)
        subprocess.run(["import", "-window", "root",
                        os.path.join(os.environ["ORVA_E2E_SHOTS"], "print.png")], env=run.env)
    type_keys(run, printing, "Escape")
    wait_for("the print dialog to close", lambda: printing not in set(
        run.xdotool("search", "--onlyvisible", "--name", ".")))
    check(app.poll() is None, "the application ended")


SCENARIOS = {"engine_microphone": scenario_engine_microphone, "engine_find": scenario_engine_find}


SPELLING_PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Notes (test)</title></head>
<body style="margin:0;background:#fff">
<textarea id="notes" style="position:absolute;left:20px;top:20px;width:600px;height:120px;
  font:24px sans-serif;border:1px solid #ccc"></textarea>
<script>
'use strict';
const notes = document.getElementById('notes');
window.addEventListener('load', () => {
  notes.focus();
  fetch('/report/notes-loaded/?ready=1');
});
</script></body></html>
"""


def red_pixels(run, wid, box):
    """How many reddish pixels (the spell checker's wavy underline) the window shows inside
    `box` (x, y, width, height)."""
    shot = os.path.join(run.work, "window.ppm")
    subprocess.run(["import", "-window", wid, "-depth", "8", shot], env=run.env, check=True)
    with open(shot, "rb") as f:
        data = f.read()
    # Binary PPM: "P6\nW H\n255\n" then RGB triples, row by row.
    fields = data.split(b"\n", 3)
    width = int(fields[1].split()[0])
    pixels = fields[3]
    x, y, w, h = box
    count = 0
    for row in range(y, y + h):
        line = pixels[(row * width + x) * 3:(row * width + x + w) * 3]
        count += sum(1 for i in range(0, len(line) - 2, 3)
                     if line[i] > 200 and line[i] - line[i + 1] > 60 and line[i] - line[i + 2] > 60)
    return count


def scenario_engine_spelling(run):
    """A misspelt French word typed into a platform page is underlined; correct French is not,
    nor anything typed into the launcher's fields."""
    run.set_up(server=True)
    run.write_page("/agenda/notes-test/", SPELLING_PAGE)
    app = run.launch()
    local = wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))

    # The launcher's server fields (address and name, in the drawer that Ctrl+, opens) are not
    # checked.
    time.sleep(1)
    type_keys(run, local, "ctrl+comma")
    time.sleep(1.5)
    subprocess.run(["xdotool", "type", "--delay", "40", "mayson tres bele"], env=run.env,
                   check=True)
    type_keys(run, local, "Tab")
    subprocess.run(["xdotool", "type", "--delay", "40", "mayson tres bele"], env=run.env,
                   check=True)
    time.sleep(2)
    drawer = (530, run.windows()[local][1] - LOCAL_SIZE[1] + 255, 440, 150)
    check(red_pixels(run, local, drawer) == 0, "the launcher's fields are spell-checked")

    open_by_deep_link(run, app, "/agenda/notes-test/")
    run.report("notes-loaded")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    menu_bar = run.windows()[platform][1] - PLATFORM_SIZE[1]
    box = (20, menu_bar + 20, 600, 120)
    subprocess.run(["xdotool", "windowfocus", "--sync", platform], env=run.env, check=True)
    time.sleep(0.5)
    subprocess.run(["xdotool", "type", "--delay", "40", "la maison est grande "], env=run.env,
                   check=True)
    time.sleep(1.5)
    check(red_pixels(run, platform, box) == 0, "correct French is underlined")
    subprocess.run(["xdotool", "type", "--delay", "40", "et la mayson est tres bele "],
                   env=run.env, check=True)
    if os.environ.get("ORVA_E2E_SHOTS"):
        time.sleep(2)
        subprocess.run(["import", "-window", platform,
                        os.path.join(os.environ["ORVA_E2E_SHOTS"], "spelling.png")], env=run.env)
    wait_for("the misspelt words to be underlined", lambda: red_pixels(run, platform, box) > 20,
             limit=10, step=0.5)


SCENARIOS["engine_spelling"] = scenario_engine_spelling


UPLOAD_PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Envoi (test)</title></head>
<body style="margin:0">
<input id="file" type="file" style="position:absolute;left:0;top:0;width:400px;height:100px">
<script>
'use strict';
const input = document.getElementById('file');
input.addEventListener('change', async () => {
  const file = input.files[0];
  const text = file ? await file.text() : '';
  fetch('/report/upload/?' + new URLSearchParams({name: file ? file.name : '', text}));
});
window.addEventListener('load', () => fetch('/report/upload-loaded/?ready=1'));
</script></body></html>
"""


def mount_namespace(pid):
    return os.readlink("/proc/%d/ns/mnt" % pid)


def scenario_engine_sandbox(run):
    """Every web process in a mount namespace of its own; the launcher and a file upload through
    the file chooser still work."""
    run.set_up(server=True)
    run.write_page("/agenda/upload/", UPLOAD_PAGE)
    upload = os.path.join(run.work, "pièce jointe.txt")
    with open(upload, "w") as f:
        f.write("contenu de la pièce")
    app = run.launch()
    # The launcher page (local scheme) draws and answers inside the sandbox.
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    open_by_deep_link(run, app, "/agenda/upload/")
    run.report("upload-loaded")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))

    processes = wait_for("two web processes", lambda: len(web_processes(app)) >= 2 and
                         web_processes(app))
    namespaces = [mount_namespace(pid) for pid in processes]
    check(mount_namespace(app.pid) not in namespaces,
          "a web process shares the application's mount namespace: %r" % namespaces)
    check(len(set(namespaces)) == len(namespaces),
          "web processes share a mount namespace: %r" % namespaces)
    with open(os.path.join(run.work, "app-2.log"), errors="replace") as f:
        check("bac à sable" not in f.read(), "the application reports a sandbox problem")

    # A file chosen through the file chooser reaches the page.
    before = set(run.xdotool("search", "--onlyvisible", "--name", "."))
    menu_bar = run.windows()[platform][1] - PLATFORM_SIZE[1]
    subprocess.run(["xdotool", "windowfocus", "--sync", platform], env=run.env, check=True)
    subprocess.run(["xdotool", "mousemove", "--window", platform, "100", str(menu_bar + 50),
                    "click", "1"], env=run.env, check=True)
    chooser = wait_for("the file chooser", lambda: (sorted(
        set(run.xdotool("search", "--onlyvisible", "--name", ".")) - before) or [None])[0])
    subprocess.run(["xdotool", "windowfocus", "--sync", chooser], env=run.env, check=True)
    time.sleep(0.5)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+l"], env=run.env, check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "type", "--delay", "20", upload], env=run.env, check=True)
    time.sleep(1.0)  # the chooser's location field completes as it is typed into
    if os.environ.get("ORVA_E2E_SHOTS"):
        subprocess.run(["import", "-window", "root",
                        os.path.join(os.environ["ORVA_E2E_SHOTS"], "chooser.png")], env=run.env)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "Return"], env=run.env, check=True)
    got = run.report("upload")
    check(got == {"name": "pièce jointe.txt", "text": "contenu de la pièce"}, "upload: %r" % got)


SCENARIOS["engine_sandbox"] = scenario_engine_sandbox
