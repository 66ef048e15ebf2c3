"""Pages behind a server or a proxy that asks for credentials: the engine's own dialog, in French
under a French locale, in the platform window, in a pop-up, for a download and for a proxy. The
credentials typed into it reach the server, a wrong password is asked for again, and cancelling
leaves the server's own answer on screen. The test build writes what each dialog shows to
standard error ("auth-dialog: TEXT | TEXT … [window label]")."""

import base64
import os
import subprocess
import time
import urllib.parse

from harness import LOCAL_SIZE, PAGE, PLATFORM_SIZE, Skip, check, screenshot, wait_for
from scenarios_downloads import (EXPORT_PAGE, POPUP_OPENER_PAGE, REPORT_TEXT, START, SUCCESS,
                                 click_page, files_in, new_alerts, read, set_up_downloads,
                                 write_file)
from scenarios_proxy import NAME, named_url, proxy_log, start_proxy

FRENCH = "fr_FR.UTF-8"
# What the engine's dialog says in French, whatever asks.
FRENCH_TEXTS = ["Authentification requise", "Identifiant", "Mot de passe", "Annuler",
                "Authentifier"]
# What it must not say: its English texts, and an offer to keep the password.
UNWANTED_TEXTS = ["Authentication Required", "Username", "Password", "Cancel", "Authenticate",
                  "Se souvenir du mot de passe", "Remember password"]


def french_locale(run):
    """Runs the application under the French locale; skips where this machine has none."""
    names = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    if not any(name.lower().replace("-", "") == "fr_fr.utf8" for name in names):
        raise Skip("no %s locale here (scripts/setup makes it)" % FRENCH)
    run.env.pop("LANGUAGE", None)
    run.env["LANG"] = run.env["LC_ALL"] = FRENCH


def protect(run, path, credentials, realm):
    """Makes the server ask for `credentials` ("user:password") in `realm` for the file at `path`
    of the site ("/a/" is a/index.html)."""
    full = os.path.join(run.work, "site", path.strip("/"))
    if path.endswith("/"):
        full = os.path.join(full, "index.html")
    with open(full + ".auth", "w", encoding="utf-8") as f:
        f.write("%s\n%s\n" % (credentials, realm))


def labelled(run, prefix, label):
    suffix = " [%s]" % label
    return [line[: -len(suffix)] for line in run.app_lines(prefix) if line.endswith(suffix)]


def asked(run, label):
    """The engine's requests for credentials in the window `label` so far: "server", "proxy",
    followed by ", again" when the credentials given before were refused."""
    return labelled(run, "authenticate: ", label)


def dialog(run, label, count):
    """The texts of the count-th credential dialog of the window `label`, once it is shown."""
    wait_for("credential dialog %d in %s" % (count, label),
             lambda: len(labelled(run, "auth-dialog: ", label)) >= count, 30)
    return labelled(run, "auth-dialog: ", label)[count - 1].split(" | ")


def check_dialog(texts, host, realm, what):
    """The dialog is the engine's, in French, names who asks, and offers to keep nothing."""
    wanted = FRENCH_TEXTS + ["Authentification requise par " + host,
                             "Le site dit : \u201c%s\u201d" % realm]
    check(all(text in texts for text in wanted) and not set(texts) & set(UNWANTED_TEXTS),
          "%s: the dialog said %r" % (what, texts))


def open_page(run, app, path):
    """Navigates the platform window to `path` with a deep link (a second launch)."""
    second = run.launch("orva-agenda://open?path=" + urllib.parse.quote(path, safe=""))
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    check(app.poll() is None, "the first instance ended")


def answer(run, wid, *actions):
    """Types into the dialog of window `wid` as a user does: ("type", TEXT) or ("key", KEY)."""
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=run.env, check=True)
    time.sleep(0.3)
    for kind, value in actions:
        command = ["type", "--delay", "40", value] if kind == "type" else ["key", value]
        subprocess.run(["xdotool", *command], env=run.env, check=True)


def log_in(run, wid, credentials):
    user, password = credentials.split(":", 1)
    answer(run, wid, ("type", user), ("key", "Tab"), ("type", password), ("key", "Return"))


def cancel(run, wid):
    """"Annuler", reached from the name field with the keyboard (Escape does nothing there)."""
    answer(run, wid, ("key", "Tab"), ("key", "Tab"), ("key", "space"))


def requests_with(run, path, credentials):
    """The requests of `path` that carried the Basic `credentials` ("user:password")."""
    expected = "authorization: basic " + base64.b64encode(credentials.encode()).decode().lower()
    with open(run.requests, encoding="latin-1", newline="") as f:
        heads = [block for block in f.read().split("\r\n--\r\n") if block.strip()]
    return [head for head in heads if head.split(" ")[1].split("?")[0] == path
            and expected in head.lower().split("\r\n")]


def loads_of(run, path):
    query = "path=" + urllib.parse.quote(path, safe="")
    return [p for p in run.paths_seen() if p.startswith("/report/loaded/?" + query + "&")]


def window_name(run, wid):
    return subprocess.run(["xdotool", "getwindowname", wid], env=run.env, capture_output=True,
                          text=True).stdout.strip()


def start(run):
    """The application under the French locale, on its launcher, with the platform's server."""
    run.set_up(server=True)
    french_locale(run)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))
    return app


def scenario_auth_platform_window(run):
    """A platform page behind Basic authentication: the engine's dialog in French in the platform
    window; a wrong password is asked for again, the right one loads the page and holds for the
    rest of the run; "Annuler" on another realm leaves the server's 401 page in the window."""
    app = start(run)
    host = "127.0.0.1:%d" % run.port
    run.write_page("/agenda/protegee/", PAGE)
    protect(run, "/agenda/protegee/", "marie:s3cret", "Greffe ORVA")
    run.write_page("/agenda/archives/", PAGE)
    protect(run, "/agenda/archives/", "paul:archives", "Archives du greffe")
    open_page(run, app, "/agenda/protegee/")
    wid = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    check_dialog(dialog(run, "main", 1), host, "Greffe ORVA", "the platform window")
    screenshot(run, "auth-dialog-platform")

    log_in(run, wid, "marie:faux")
    check_dialog(dialog(run, "main", 2), host, "Greffe ORVA", "a wrong password")
    check(asked(run, "main") == ["server", "server, again"], "asked: %r" % asked(run, "main"))
    check(requests_with(run, "/agenda/protegee/", "marie:faux") and
          not loads_of(run, "/agenda/protegee/"), "the wrong password: %r" % run.paths_seen())

    log_in(run, wid, "marie:s3cret")
    run.report("loaded")
    check(loads_of(run, "/agenda/protegee/"), "the page: %r" % run.paths_seen())
    check(requests_with(run, "/agenda/protegee/", "marie:s3cret"), "no authorised request")

    # "Annuler": the page the server sent with its 401 is shown, and nothing asks again.
    open_page(run, app, "/agenda/archives/")
    check_dialog(dialog(run, "main", 3), host, "Archives du greffe", "another realm")
    cancel(run, wid)
    wait_for("the server's 401 page",
             lambda: window_name(run, wid) == "401 Authorization Required \u2014 ORVA Agenda", 10)
    screenshot(run, "auth-cancelled")
    time.sleep(1.0)
    check(len(asked(run, "main")) == 3 and not loads_of(run, "/agenda/archives/"),
          "after Annuler: asked %r, requests %r" % (asked(run, "main"), run.paths_seen()))

    # The credentials given hold until the application ends: the page comes without a question.
    open_page(run, app, "/agenda/protegee/")
    wait_for("the page again", lambda: len(loads_of(run, "/agenda/protegee/")) >= 2, 20)
    check(len(asked(run, "main")) == 3, "asked again: %r" % asked(run, "main"))
    check(app.poll() is None, "the application ended")


def scenario_auth_popup(run):
    """A pop-up of the platform page opening a protected page: the dialog is in the pop-up, in
    French, and its credentials load the pop-up's page."""
    app = start(run)
    run.write_page("/agenda/ouvrir/", POPUP_OPENER_PAGE)
    run.write_page("/agenda/fiche/", PAGE)
    protect(run, "/agenda/fiche/", "lea:f1che", "Fiches d'audience")
    open_page(run, app, "/agenda/ouvrir/?open=" + urllib.parse.quote("/agenda/fiche/", safe=""))
    run.report("opener-ready")
    main = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    click_page(run, main)
    check_dialog(dialog(run, "popup-1", 1), "127.0.0.1:%d" % run.port, "Fiches d'audience",
                 "the pop-up")
    popup = wait_for("the pop-up window", lambda: next(
        (wid for wid in run.windows() if wid != main), None))
    screenshot(run, "auth-dialog-popup")
    check(asked(run, "main") == [], "the platform window asked: %r" % asked(run, "main"))
    log_in(run, popup, "lea:f1che")
    check(run.report("loaded")["path"] == "/agenda/fiche/", "the pop-up's page")
    check(requests_with(run, "/agenda/fiche/", "lea:f1che"), "no authorised request")
    check(asked(run, "popup-1") == ["server"], "asked: %r" % asked(run, "popup-1"))
    check(app.poll() is None, "the application ended")


def scenario_auth_download(run):
    """Protected files the platform page links to: an attachment (its navigation asks) and a
    link with the download attribute (the download itself asks). The dialog shows over the page,
    in French; with the credentials the file is saved whole, with its notices."""
    app = start(run)
    downloads = set_up_downloads(run)
    run.write_page("/agenda/exports/", EXPORT_PAGE)
    write_file(run, "/media/pieces/releve.txt", REPORT_TEXT,
               ["Content-Type: text/plain; charset=utf-8",
                'Content-Disposition: attachment; filename="releve.txt"'])
    protect(run, "/media/pieces/releve.txt", "jean:r3leve", "Pieces du dossier")
    write_file(run, "/media/bordereaux/b-12.txt", REPORT_TEXT,
               ["Content-Type: text/plain; charset=utf-8"])
    protect(run, "/media/bordereaux/b-12.txt", "jean:b0rdereau", "Bordereaux")
    host = "127.0.0.1:%d" % run.port
    steps = [("/media/pieces/releve.txt", "", "releve.txt", "jean:r3leve", "Pieces du dossier"),
             ("/media/bordereaux/b-12.txt", "&download=bordereau.txt", "bordereau.txt",
              "jean:b0rdereau", "Bordereaux")]
    for number, (path, extra, name, credentials, realm) in enumerate(steps, 1):
        open_page(run, app, "/agenda/exports/?href=" + path + extra)
        run.report("ready", number)
        wid = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
        click_page(run, wid)
        check_dialog(dialog(run, "main", number), host, realm, name)
        if number == 1:
            screenshot(run, "auth-dialog-download")
        log_in(run, wid, credentials)
        check(new_alerts(run, 2 * (number - 1), 2) == [("main", "info", START % name),
                                                        ("main", "success", SUCCESS % name)],
              "notices of %s" % name)
        check(read(os.path.join(downloads, name)) == REPORT_TEXT, "%s differs" % name)
        check(requests_with(run, path, credentials), "no authorised request of " + path)
        check(run.report("still-here", number)["path"] == "/agenda/exports/", "the page moved")
    check(files_in(downloads) == ["bordereau.txt", "releve.txt"],
          "downloads: %r" % files_in(downloads))
    check(asked(run, "main") == ["server", "server"], "asked: %r" % asked(run, "main"))
    check(app.poll() is None, "the application ended")


def scenario_auth_proxy(run):
    """A proxy asking for credentials that the desktop's settings do not hold: the launcher's
    check says so; the platform window opened anyway (a link) gets the engine's dialog for the
    proxy, in French, and its page through the proxy once the credentials are typed."""
    run.set_up(server=True)
    french_locale(run)
    port, log = start_proxy(run, "--require-auth", "agent:pr0xy")
    run.env["https_proxy"] = "http://127.0.0.1:%d" % port
    url = named_url(run)
    run.write_server_settings(url, auto_open=True)
    app = run.launch()
    wait_for("the launcher", lambda: run.window_of_size(LOCAL_SIZE))
    tunnel = "CONNECT %s:%d" % (NAME, run.port)
    wait_for("the launcher's check refused", lambda: tunnel + " 407" in proxy_log(log), 20)
    time.sleep(1.0)
    check(run.window_of_size(PLATFORM_SIZE) is None, "the platform opened after a refused check")

    open_page(run, app, "/agenda/")
    wid = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    check_dialog(dialog(run, "main", 1), "127.0.0.1:%d" % port, "ORVA test proxy", "the proxy")
    check(asked(run, "main") == ["proxy"], "asked: %r" % asked(run, "main"))
    screenshot(run, "auth-dialog-proxy")
    log_in(run, wid, "agent:pr0xy")
    check(run.report("loaded")["path"] == "/agenda/", "the page through the proxy")
    check(proxy_log(log)[-1] == tunnel + " 200", "the proxy saw: %r" % proxy_log(log))
    check(app.poll() is None, "the application ended")


SCENARIOS = {
    "auth_platform_window": scenario_auth_platform_window,
    "auth_popup": scenario_auth_popup,
    "auth_download": scenario_auth_download,
    "auth_proxy": scenario_auth_proxy,
}
