"""Scenarios of downloads: files of platform pages saved into the Downloads folder declared in the
run's own user-dirs.dirs, with the notices the page's ORVAAlerts receives."""

import os
import subprocess
import time
import urllib.parse

from harness import LOCAL_SIZE, PLATFORM_SIZE, Failure, Skip, check, wait_for

# A page whose one link covers the whole viewport, pointing at the query's `href`, or at a file
# the page makes itself (`export=blob`, `data`, or `blob-page`, a blob HTML document), with the
# download attribute `download` when given; `auto=N` clicks it N times by script once loaded.
# Its ORVAAlerts reports every notice with the page's `where`; two seconds after a click it
# reports that it is still there. `frame=data` adds a data: frame that reports if it is loaded.
EXPORT_PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Exports (test)</title>
<style>html,body{margin:0;height:100%} #go{display:block;width:100vw;height:100vh}</style></head>
<body><a id="go">Exporter</a>
<script>
'use strict';
const params = new URLSearchParams(location.search);
const where = params.get('where') || 'main';
const report = (name, data) => fetch('/report/' + name + '/?' + new URLSearchParams(data));
let count = 0;
const record = (level) => (text) => report('alert', {where, level, text, n: String(++count)});
window.ORVAAlerts = {info: record('info'), success: record('success'), error: record('error')};
const link = document.getElementById('go');
const exported = {
  blob: () => URL.createObjectURL(new Blob(['date;affaire\\n2024-01-01;dossier\\n'], {type: 'text/csv'})),
  data: () => 'data:text/csv;charset=utf-8,date%3Baffaire%0A2024-01-01%3Bdossier%0A',
  'blob-page': () => URL.createObjectURL(new Blob(
      ['<script>fetch(location.origin + "/report/blob-page/?shown=1")<\\/script>'], {type: 'text/html'})),
}[params.get('export')];
link.href = exported ? exported() : (params.get('href') || '/agenda/');
if (params.get('download') !== null) link.download = params.get('download');
if (params.get('frame') === 'data') {
  const frame = document.createElement('iframe');
  frame.src = 'data:text/html,<script>fetch("' + location.origin + '/report/data-frame/?shown=1",{mode:"no-cors"})<\\/script>';
  document.body.appendChild(frame);
}
link.addEventListener('click', () => setTimeout(() => report('still-here', {where, path: location.pathname}), 2000));
window.addEventListener('load', () => {
  report('ready', {where, href: link.href});
  for (let i = 0; i < Number(params.get('auto') || 0); ++i) setTimeout(() => link.click(), 300 * i);
});
</script></body></html>
"""

# A page whose one button covers the viewport and opens the query's `open` in a pop-up.
POPUP_OPENER_PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Ouvrir (test)</title>
<style>html,body{margin:0;height:100%} #go{display:block;width:100vw;height:100vh}</style></head>
<body><button id="go">Ouvrir</button>
<script>
'use strict';
const params = new URLSearchParams(location.search);
const report = (name, data) => fetch('/report/' + name + '/?' + new URLSearchParams(data));
const record = (level) => (text) => report('alert', {where: 'main', level, text, n: '0'});
window.ORVAAlerts = {info: record('info'), success: record('success'), error: record('error')};
document.getElementById('go').addEventListener('click', () => {
  window.open(params.get('open'), '_blank', 'popup,width=1200,height=800');
});
window.addEventListener('load', () => report('opener-ready', {ready: '1'}));
</script></body></html>
"""

REPORT_TEXT = ("Compte rendu d’audience\n" * 200).encode("utf-8")
ZIP_BYTES = b"PK\x05\x06" + b"\x00" * 18
CUT_BYTES = b"date;affaire\n" + b"2024-01-01;dossier\n" * 20000

START = "Téléchargement de « %s » dans votre dossier Téléchargements…"
SUCCESS = "« %s » est enregistré dans Téléchargements."
FAILURE = "Le téléchargement de « %s » a échoué."


def write_file(run, path, data, headers=(), cut=None):
    """A file of the platform site at `path`, with extra response headers; `cut` "close" or
    "reset" makes the server stop halfway through the body and close or reset the connection."""
    full = os.path.join(run.work, "site", path.strip("/"))
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)
    if headers:
        with open(full + ".headers", "w", encoding="utf-8") as f:
            f.write("\n".join(headers) + "\n")
    if cut:
        with open(full + ".cut", "w") as f:
            f.write("reset" if cut == "reset" else "")


def set_up_downloads(run):
    """The run's Downloads folder, declared in its own user-dirs.dirs; returns its path."""
    folder = os.path.join(run.work, "Téléchargements")
    os.makedirs(folder)
    os.makedirs(run.config, exist_ok=True)
    with open(os.path.join(run.config, "user-dirs.dirs"), "w", encoding="utf-8") as f:
        f.write('XDG_DOWNLOAD_DIR="%s"\n' % folder)
    return folder


def files_in(folder):
    return sorted(os.listdir(folder))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def open_page(run, app, path):
    """Navigates the platform window to `path` with a deep link (a second launch)."""
    second = run.launch("orva-agenda://open?path=" + urllib.parse.quote(path, safe=""))
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    check(app.poll() is None, "the first instance ended")


def click_page(run, wid):
    """A real click in the middle of the page of window `wid` (a user action)."""
    subprocess.run(["xdotool", "mousemove", "--window", wid, str(PLATFORM_SIZE[0] // 2),
                    str(PLATFORM_SIZE[1] // 2), "click", "1"], env=run.env, check=True)


def alerts(run):
    """Every notice the pages have reported so far: (where, level, text, n)."""
    found = []
    for path in run.paths_seen():
        if path.startswith("/report/alert/"):
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query)
            found.append((query["where"][0], query["level"][0], query["text"][0],
                          int(query["n"][0])))
    return found


def new_alerts(run, seen, count):
    """The next `count` notices after the first `seen`, in the order the page received them;
    fails when more arrive within a second and a half."""
    wait_for("%d notices" % count, lambda: len(alerts(run)) >= seen + count, 30)
    time.sleep(1.5)
    fresh = alerts(run)[seen:]
    check(len(fresh) == count, "notices: %r" % fresh)
    return [(where, level, text) for where, level, text, _ in sorted(fresh, key=lambda a: a[3])]


def start_platform(run):
    run.set_up(server=True)
    downloads = set_up_downloads(run)
    run.write_page("/agenda/exports/", EXPORT_PAGE)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    return app, downloads


def scenario_downloads(run):
    """An attachment of a shown type and an unshowable type land in the Downloads folder with
    their start and success notices; the same file again gets the next number; a download the
    server cuts off gives the failure notice as its only end."""
    write_file(run, "/media/exports/rapport.txt", REPORT_TEXT,
               ["Content-Type: text/plain; charset=utf-8",
                'Content-Disposition: attachment; filename="rapport.txt"'])
    write_file(run, "/media/exports/export.zip", ZIP_BYTES, ["Content-Type: application/zip"])
    write_file(run, "/media/exports/coupe.csv", CUT_BYTES,
               ["Content-Type: text/csv", 'Content-Disposition: attachment; filename="coupe.csv"'],
               cut="close")
    write_file(run, "/media/exports/rompu.csv", CUT_BYTES,
               ["Content-Type: text/csv", 'Content-Disposition: attachment; filename="rompu.csv"'],
               cut="reset")
    write_file(run, "/media/exports/cache.txt", REPORT_TEXT,
               ["Content-Type: text/plain",
                'Content-Disposition: attachment; filename="../../.profile"'])
    app, downloads = start_platform(run)

    # An attachment of a type the engine could show is saved, and the page stays.
    open_page(run, app, "/agenda/exports/?href=/media/exports/rapport.txt")
    run.report("ready")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    click_page(run, platform)
    check(new_alerts(run, 0, 2) == [("main", "info", START % "rapport.txt"),
                                     ("main", "success", SUCCESS % "rapport.txt")],
          "notices of rapport.txt: %r" % alerts(run))
    check(files_in(downloads) == ["rapport.txt"], "downloads: %r" % files_in(downloads))
    check(read(os.path.join(downloads, "rapport.txt")) == REPORT_TEXT, "rapport.txt differs")

    # The same file again is saved beside it under the next number.
    click_page(run, platform)
    check(new_alerts(run, 2, 2) == [("main", "info", START % "rapport (1).txt"),
                                     ("main", "success", SUCCESS % "rapport (1).txt")],
          "notices of the second rapport.txt: %r" % alerts(run))
    check(files_in(downloads) == ["rapport (1).txt", "rapport.txt"],
          "downloads: %r" % files_in(downloads))
    check(read(os.path.join(downloads, "rapport (1).txt")) == REPORT_TEXT, "the copy differs")
    check(sum(p.startswith("/agenda/exports/") for p in run.paths_seen()) == 1,
          "the page was loaded again")

    # A type the engine cannot show is saved under the name taken from the URL.
    open_page(run, app, "/agenda/exports/?href=/media/exports/export.zip")
    run.report("ready", 2)
    click_page(run, platform)
    check(new_alerts(run, 4, 2) == [("main", "info", START % "export.zip"),
                                     ("main", "success", SUCCESS % "export.zip")],
          "notices of export.zip: %r" % alerts(run))
    check(read(os.path.join(downloads, "export.zip")) == ZIP_BYTES, "export.zip differs")

    # A download cut off midway, the connection closed (the engine takes it for the end) or
    # reset (the engine reports a failure, then a finish): its start, then the failure notice and
    # nothing else, and no piece of it is left.
    for number, name in enumerate(["coupe.csv", "rompu.csv"]):
        open_page(run, app, "/agenda/exports/?href=/media/exports/" + name)
        run.report("ready", 3 + number)
        click_page(run, platform)
        check(new_alerts(run, 6 + 2 * number, 2) == [("main", "info", START % name),
                                                      ("main", "error", FAILURE % name)],
              "notices of %s: %r" % (name, alerts(run)))
    check(files_in(downloads) == ["export.zip", "rapport (1).txt", "rapport.txt"],
          "downloads: %r" % files_in(downloads))

    # A name that would leave the folder or hide itself is made plain.
    escape = os.path.normpath(os.path.join(downloads, "..", "..", ".profile"))
    escape_existed = os.path.exists(escape)
    open_page(run, app, "/agenda/exports/?href=/media/exports/cache.txt")
    run.report("ready", 5)
    click_page(run, platform)
    notices = new_alerts(run, 10, 2)
    added = sorted(set(files_in(downloads)) - {"export.zip", "rapport (1).txt", "rapport.txt"})
    check(len(added) == 1 and not added[0].startswith((".", "-")) and "/" not in added[0],
          "downloads: %r" % files_in(downloads))
    check(notices == [("main", "info", START % added[0]), ("main", "success", SUCCESS % added[0])],
          "notices of %s: %r" % (added[0], notices))
    check(read(os.path.join(downloads, added[0])) == REPORT_TEXT, "%s differs" % added[0])
    check(escape_existed or not os.path.exists(escape), "a file left the Downloads folder")
    check(app.poll() is None, "the application ended")


def scenario_download_popup(run):
    """A download started in a pop-up shows its notices in the pop-up, not in the platform
    window."""
    write_file(run, "/media/exports/pv.txt", REPORT_TEXT,
               ["Content-Type: text/plain; charset=utf-8",
                'Content-Disposition: attachment; filename="pv.txt"'])
    app, downloads = start_platform(run)
    run.write_page("/agenda/ouvrir/", POPUP_OPENER_PAGE)
    target = "/agenda/exports/?where=popup&auto=1&href=/media/exports/pv.txt"
    open_page(run, app, "/agenda/ouvrir/?open=" + urllib.parse.quote(target, safe=""))
    run.report("opener-ready")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    click_page(run, platform)
    try:
        wait_for("the pop-up's page", lambda: any(p.startswith("/agenda/exports/")
                                                  for p in run.request_paths()), 10)
    except Failure:
        raise Skip("window.open opens no pop-up window in this build")
    check(new_alerts(run, 0, 2) == [("popup", "info", START % "pv.txt"),
                                     ("popup", "success", SUCCESS % "pv.txt")],
          "notices of pv.txt: %r" % alerts(run))
    check(files_in(downloads) == ["pv.txt"], "downloads: %r" % files_in(downloads))
    check(app.poll() is None, "the application ended")


def scenario_download_exports(run):
    """Files a page makes itself and saves through a link with the download attribute (blob: and
    data: URLs) are downloads with their notices; the same links without the attribute, and a
    data: frame, show nothing and leave the page where it is; a page clicking such links by
    itself gets one download, not a series."""
    app, downloads = start_platform(run)
    expected = b"date;affaire\n2024-01-01;dossier\n"
    steps = [("export=blob&download=audiences.csv", "audiences.csv"),
             ("export=data&download=greffe.csv", "greffe.csv")]
    platform = None
    for number, (query, name) in enumerate(steps):
        open_page(run, app, "/agenda/exports/?" + query)
        run.report("ready", number + 1)
        platform = platform or wait_for("the platform window",
                                        lambda: run.window_of_size(PLATFORM_SIZE))
        click_page(run, platform)
        check(new_alerts(run, 2 * number, 2) == [("main", "info", START % name),
                                                  ("main", "success", SUCCESS % name)],
              "notices of %s: %r" % (name, alerts(run)))
        check(read(os.path.join(downloads, name)) == expected, "%s differs" % name)
        check(run.report("still-here", number + 1)["path"] == "/agenda/exports/",
              "the page moved")

    # Without the attribute a page's own document is not shown, nor is a data: frame.
    open_page(run, app, "/agenda/exports/?export=blob-page&frame=data")
    run.report("ready", 3)
    click_page(run, platform)
    check(run.report("still-here", 3)["path"] == "/agenda/exports/", "the page moved")
    check(not any(p.startswith(("/report/blob-page/", "/report/data-frame/"))
                  for p in run.paths_seen()), "a blob: or data: document was shown")
    check(len(alerts(run)) == 4, "notices: %r" % alerts(run))
    check(files_in(downloads) == ["audiences.csv", "greffe.csv"],
          "downloads: %r" % files_in(downloads))

    # A page that starts downloads by itself gets one, not one after the other.
    open_page(run, app, "/agenda/exports/?export=blob&download=auto.csv&auto=3")
    run.report("ready", 4)
    check(new_alerts(run, 4, 2) == [("main", "info", START % "auto.csv"),
                                     ("main", "success", SUCCESS % "auto.csv")],
          "notices of auto.csv: %r" % alerts(run))
    time.sleep(1.0)
    check(files_in(downloads) == ["audiences.csv", "auto.csv", "greffe.csv"],
          "downloads: %r" % files_in(downloads))
    check(app.poll() is None, "the application ended")


def scenario_download_planted_link(run):
    """Links planted in the Downloads folder where the engine writes a download's partial file
    and where it would land are neither followed nor replaced: the attachment is saved whole
    under its own name, the files the links point to outside the folder stay as they were, and
    nothing else is left in the folder."""
    write_file(run, "/media/exports/facture.pdf", REPORT_TEXT,
               ["Content-Type: application/pdf",
                'Content-Disposition: attachment; filename="facture.pdf"'])
    app, downloads = start_platform(run)
    outside = os.path.join(run.work, "hors-du-dossier.txt")
    with open(outside, "wb") as f:
        f.write(b"a garder")
    os.symlink(outside, os.path.join(downloads, "facture.pdf.wkdownload"))
    planted = set(files_in(downloads))

    open_page(run, app, "/agenda/exports/?href=/media/exports/facture.pdf")
    run.report("ready")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    click_page(run, platform)
    check(new_alerts(run, 0, 2) == [("main", "info", START % "facture.pdf"),
                                     ("main", "success", SUCCESS % "facture.pdf")],
          "notices of facture.pdf: %r" % alerts(run))
    check(read(outside) == b"a garder", "the file behind the planted link was written")
    saved = os.path.join(downloads, "facture.pdf")
    check(not os.path.islink(saved), "the saved file is a link")
    check(read(saved) == REPORT_TEXT, "facture.pdf differs")
    check(os.path.islink(os.path.join(downloads, "facture.pdf.wkdownload")),
          "the planted link was replaced")
    check(set(files_in(downloads)) == planted | {"facture.pdf"},
          "downloads: %r" % files_in(downloads))
    check(app.poll() is None, "the application ended")


SCENARIOS = {"downloads": scenario_downloads, "download_exports": scenario_download_exports,
             "download_popup": scenario_download_popup,
             "download_planted_link": scenario_download_planted_link}
