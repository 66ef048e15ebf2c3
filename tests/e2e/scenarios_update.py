"""Scenarios of self-update: a 1.0.0 bundle made by packaging/make-release and unpacked into a
folder of the run, a loopback HTTPS update service (the platform server of the run) answering the
check of /api/v1/apps/updates/agenda/linux/ARCH/1.0.0/ with the manifest make-release wrote for
1.0.1, and serving the signed 1.0.1 archive. The releases come from `e2e.py prepare`."""

import base64
import hashlib
import json
import os
import shutil
import stat
import subprocess
import tempfile
import time
import urllib.parse

from harness import (LOCAL_SIZE, PLATFORM_SIZE, Failure, Inspector, Skip, check, descendants,
                     release_arch, release_archive, screenshot, wait_for)

INSTALLED = "1.0.0"
NEWER = "1.0.1"
BANNER = """(() => {
  const banners = document.querySelectorAll('#orva-update-banner');
  if (banners.length === 0) return null;
  const b = banners[0];
  return JSON.stringify({count: banners.length, role: b.getAttribute('role'),
    title: b.querySelector('strong').textContent, text: b.querySelector('strong + div').textContent,
    buttons: Array.from(b.querySelectorAll('button'), (x) => x.textContent)});
})()"""
OFFER_TEXT = ("Version 1.0.1 disponible (vous utilisez la 1.0.0).\nAgenda plus rapide.\n"
              "Correction de l'affichage des audiences.\nVos documents et vos réglages sont conservés.")


def check_path(version):
    return "/api/v1/apps/updates/agenda/linux/%s/%s/" % (release_arch(), version)


def install_release(run):
    """Unpacks the 1.0.0 archive into the run's own folder, as an administrator would; the run
    starts that bundle's program. Returns the bundle's path."""
    archive = release_archive(run.releases or "", INSTALLED)
    if not run.releases or not os.path.exists(archive):
        raise Skip("no releases: run `e2e.py prepare` first (the e2e_prepare_releases test)")
    folder = os.path.join(run.work, "opt")
    os.makedirs(folder)
    subprocess.run(["tar", "-xzf", archive, "-C", folder], check=True)
    bundle = os.path.join(folder, "orva-agenda")
    run.app = os.path.join(bundle, "bin", "orva-agenda")
    return bundle


def publish(run, manifest_version, archive_bytes=None, signature=None):
    """The update service of the run's server: the 1.0.1 manifest made by make-release, with
    the version it announces set to `manifest_version` and its archive URL on this server, and
    the archive (its bytes replaced by `archive_bytes`, its signature by `signature`, the Base64
    of a .minisig file, when given)."""
    source = release_archive(run.releases, NEWER)
    with open(os.path.join(os.path.dirname(source), "manifest.json"), encoding="utf-8") as f:
        manifest = json.load(f)
    manifest["version"] = manifest_version
    for entry in manifest["platforms"].values():
        parts = urllib.parse.urlsplit(entry["url"])
        entry["url"] = urllib.parse.urlunsplit(parts._replace(netloc="127.0.0.1:%d" % run.port))
        check(parts.path == "/releases/" + os.path.basename(source), "manifest URL %r" % entry["url"])
        if signature is not None:
            entry["signature"] = signature
    folder = os.path.join(run.work, "site", check_path(INSTALLED).strip("/"))
    os.makedirs(folder)
    with open(os.path.join(folder, "index.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, ensure_ascii=False)
    target = os.path.join(run.work, "site", "releases", os.path.basename(source))
    os.makedirs(os.path.dirname(target))
    if archive_bytes is None:
        shutil.copyfile(source, target)
    else:
        with open(target, "wb") as f:
            f.write(archive_bytes)
    return "/releases/" + os.path.basename(source)


def tree_state(bundle):
    """Every entry of the bundle: path, type and permissions, and the content's digest."""
    state = {}
    for directory, names, files in os.walk(bundle):
        for name in names + files:
            path = os.path.join(directory, name)
            info = os.lstat(path)
            digest = ""
            if stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            elif stat.S_ISLNK(info.st_mode):
                digest = os.readlink(path)
            state[os.path.relpath(path, bundle)] = (info.st_mode, digest)
    return state


# What the launcher records itself each time it probes the active server.
PROBE_FIELDS = ("last_ok", "last_latency_ms")


def settings_kept(run):
    """The settings file, members in their order, without the fields a probe writes."""
    with open(os.path.join(run.settings_dir, "desktop-settings.json"), encoding="utf-8") as f:
        settings = json.load(f, object_pairs_hook=lambda pairs: pairs)
    return [(key, [[(k, v) for k, v in server if k not in PROBE_FIELDS] for server in value]
             if key == "servers" else value) for key, value in settings]


def start_with_platform(run):
    """Starts the installed program on the platform page (a launch deep link), with WebKit's
    inspector; returns the process, the inspector, the platform window and when it started."""
    inspector = Inspector(Inspector.free_port())
    run.env["WEBKIT_INSPECTOR_HTTP_SERVER"] = "127.0.0.1:%d" % inspector.port
    started = time.monotonic()
    app = run.launch("orva-agenda://open?path=%2Fagenda%2F")
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE), 30)
    run.report("loaded")
    return app, inspector, platform, started


def wait_for_check(run, started):
    """Waits for the automatic check's request; checks that it came 8 s after the start."""
    wait_for("the automatic update check", lambda: check_path(INSTALLED) in run.paths_seen(), 30)
    elapsed = time.monotonic() - started
    check(elapsed >= 7.5, "the automatic check came %.1f s after the start" % elapsed)


def banner_in(inspector):
    value, _ = inspector.evaluate(BANNER)
    return json.loads(value) if value else None


def process_state(pid):
    """The state letter of a process ("R", "S", "Z", ...), or None when there is none."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0]
    except (OSError, IndexError):
        return None


def launcher_version(inspector):
    """The version line of the launcher page, once its script has filled it in."""
    try:
        value, _ = inspector.evaluate("document.querySelector('[data-version]').textContent")
    except (Failure, KeyError):  # the page is still loading
        return None
    return value if value and value != "v—" else None


def local_state(inspector):
    value, rejected = inspector.evaluate(
        "window.orvaBridge.invoke('desktop_state', {}).then((s) => JSON.stringify(s))")
    check(not rejected, "desktop_state rejected: %r" % value)
    return json.loads(value)


def click(run, wid, x, y):
    """A click of the first mouse button at (x, y) of the window's page (below its menu bar)."""
    menu_bar = run.windows()[wid][1] - PLATFORM_SIZE[1]
    subprocess.run(["xdotool", "mousemove", "--window", wid, "--sync", str(int(x)),
                    str(int(menu_bar + y)), "click", "1"], env=run.env, check=True)


def scenario_update_install(run):
    """The installed 1.0.0 finds 1.0.1 by its automatic check, shows the banner in the platform
    page; "Mettre à jour" downloads, verifies and installs the signed archive in place of the
    bundle, and the same process restarts as 1.0.1 from the bundle; the settings file is the same
    before the click and after the restart (but for the fields each probe of the launcher writes,
    last_ok and last_latency_ms)."""
    run.set_up(server=True)
    bundle = install_release(run)
    archive_path = publish(run, NEWER)
    app, inspector, platform, started = start_with_platform(run)
    try:
        inspector.connect("/socket/1/2/WebPage")
        wait_for_check(run, started)
        banner = wait_for("the update banner", lambda: banner_in(inspector), 20, 0.3)
        check(banner == {"count": 1, "role": "alertdialog", "title": "Mise à jour de ORVA Agenda",
                         "text": OFFER_TEXT, "buttons": ["Plus tard", "Mettre à jour"]},
              "banner: %r" % banner)
        screenshot(run, "update-offered")
        before = settings_kept(run)
        helpers = descendants(app.pid)
        check(helpers, "no web process found")
        value, _ = inspector.evaluate(
            "JSON.stringify(document.querySelectorAll('#orva-update-banner button')[1]"
            ".getBoundingClientRect())")
        rect = json.loads(value)
        click(run, platform, rect["x"] + rect["width"] / 2, rect["y"] + rect["height"] / 2)
    finally:
        inspector.close()

    # The process ends its windows and starts the new program in its place: same process, a
    # new local window, the platform window gone.
    wait_for("the archive download", lambda: archive_path in run.paths_seen(), 30)
    wait_for("the platform window to go", lambda: run.window_of_size(PLATFORM_SIZE) is None, 30)
    wait_for("the local window of the new version", lambda: run.window_of_size(LOCAL_SIZE), 30)
    check(app.poll() is None, "the application ended instead of restarting: %r" % app.returncode)
    check(os.readlink("/proc/%d/exe" % app.pid) == os.path.realpath(run.app),
          "the process runs %r" % os.readlink("/proc/%d/exe" % app.pid))
    check(os.listdir(os.path.dirname(bundle)) == ["orva-agenda"],
          "left beside the bundle: %r" % os.listdir(os.path.dirname(bundle)))
    # The web processes of the old version ended before the new one started.
    running = [pid for pid in helpers if process_state(pid) not in (None, "Z", "X")]
    check(not running, "processes of the old version still run: %r" % running)

    inspector = Inspector(inspector.port)
    inspector.connect()
    try:
        shown = wait_for("the launcher's version", lambda: launcher_version(inspector), 20, 0.3)
        check(shown == "v1.0.1 · Linux", "launcher version: %r" % shown)
        check(local_state(inspector)["version"] == NEWER, "desktop_state is not 1.0.1")
    finally:
        inspector.close()
    time.sleep(1.0)  # a write on its way would land now
    check(settings_kept(run) == before, "the settings file changed:\n%r\n%r"
          % (before, settings_kept(run)))
    # The restarted program's own automatic check asks for the next version.
    wait_for("the new version's check", lambda: check_path(NEWER) in run.paths_seen(), 30)
    check(app.poll() is None, "the restarted application ended")


def scenario_update_tampered_archive(run):
    """An archive changed after signing: the installation fails with the failure banner, the
    application keeps running as 1.0.0 and the bundle on disk is untouched."""
    run.set_up(server=True)
    with open(release_archive(run.releases, NEWER), "rb") as f:
        data = bytearray(f.read())
    data[len(data) // 2] ^= 0x01
    port = refused_before_the_swap(run, bytes(data), None, "The signature verification failed",
                                   shot="update-failed")
    inspector = Inspector(port)
    inspector.connect()
    try:
        check(local_state(inspector)["version"] == INSTALLED, "no longer 1.0.0")
    finally:
        inspector.close()


def resigned_release(run, comment, change_bundle=None):
    """The 1.0.1 archive, unpacked, changed by `change_bundle(bundle)` when given, packed again,
    and signed with the releases' key under the trusted comment `comment`: (archive bytes,
    Base64 of the signature file)."""
    key = os.path.join(run.releases, "key", "release.key")
    with tempfile.TemporaryDirectory(dir=run.work) as folder:
        archive = os.path.join(folder, "release.tar.gz")
        if change_bundle is None:
            shutil.copyfile(release_archive(run.releases, NEWER), archive)
        else:
            subprocess.run(["tar", "-xzf", release_archive(run.releases, NEWER), "-C", folder],
                           check=True)
            change_bundle(os.path.join(folder, "orva-agenda"))
            subprocess.run(["tar", "-C", folder, "-czf", archive, "orva-agenda"], check=True)
        subprocess.run(["minisign", "-S", "-s", key, "-m", archive, "-x", archive + ".minisig",
                        "-t", comment], check=True, stdout=subprocess.DEVNULL)
        with open(archive, "rb") as f:
            data = f.read()
        with open(archive + ".minisig", "rb") as f:
            return data, base64.b64encode(f.read()).decode()


def other_machine():
    """A processor other than this one: (its name, its ELF machine number)."""
    return ("x86_64", 62) if release_arch() == "aarch64" else ("aarch64", 183)


def set_elf_machine(program, machine):
    with open(program, "r+b") as f:
        f.seek(18)
        f.write(machine.to_bytes(2, "little"))


def refused_before_the_swap(run, archive_bytes, signature, reason, shot=None):
    """The installed 1.0.0 is offered 1.0.1 as `archive_bytes` signed by `signature`; the click
    on "Mettre à jour" downloads it once and ends with the failure banner giving `reason`; the
    application keeps running as 1.0.0 and the bundle, and the folder holding it, are as they
    were."""
    bundle = install_release(run)
    archive_path = publish(run, NEWER, archive_bytes, signature)
    before = tree_state(bundle)
    app, inspector, platform, started = start_with_platform(run)
    try:
        inspector.connect("/socket/1/2/WebPage")
        wait_for_check(run, started)
        wait_for("the update banner", lambda: banner_in(inspector), 20, 0.3)
        value, _ = inspector.evaluate(
            "JSON.stringify(document.querySelectorAll('#orva-update-banner button')[1]"
            ".getBoundingClientRect())")
        rect = json.loads(value)
        click(run, platform, rect["x"] + rect["width"] / 2, rect["y"] + rect["height"] / 2)
        wait_for("the archive download", lambda: archive_path in run.paths_seen(), 30)
        failed = {"count": 1, "role": "alertdialog", "title": "ORVA Agenda",
                  "text": "La mise à jour n'a pas pu être installée : " + reason +
                          "\nL'application actuelle reste en place.",
                  "buttons": ["Fermer"]}
        banner = wait_for("the failure banner",
                          lambda: (lambda b: b if b and b["title"] == "ORVA Agenda" else None)(
                              banner_in(inspector)), 30, 0.3)
        check(banner == failed, "banner: %r" % banner)
        if shot:
            screenshot(run, shot)
        check(run.request_paths().count(archive_path) == 1, "requests: %r" % run.paths_seen())
    finally:
        inspector.close()
    check(app.poll() is None, "the application ended")
    check(run.window_of_size(PLATFORM_SIZE) == platform, "the platform window went away")
    check(tree_state(bundle) == before, "the bundle changed")
    check(os.listdir(os.path.dirname(bundle)) == ["orva-agenda"],
          "left beside the bundle: %r" % os.listdir(os.path.dirname(bundle)))
    return inspector.port


def scenario_update_signed_for_another_processor(run):
    """A correctly signed 1.0.1 whose trusted comment names another processor is refused."""
    run.set_up(server=True)
    name, _ = other_machine()
    data, signature = resigned_release(
        run, "version:%s\tplatform:linux\tarch:%s" % (NEWER, name))
    refused_before_the_swap(run, data, signature,
                            "cette mise à jour est faite pour linux-%s, pas pour cet ordinateur "
                            "(linux-%s)." % (name, release_arch()))


def scenario_update_program_for_another_processor(run):
    """A 1.0.1 signed for this machine whose bin/orva-agenda is built for another processor is
    refused before the swap: the previous bundle stays and keeps running."""
    run.set_up(server=True)
    name, machine = other_machine()
    data, signature = resigned_release(
        run, "version:%s\tplatform:linux\tarch:%s" % (NEWER, release_arch()),
        lambda bundle: set_elf_machine(os.path.join(bundle, "bin", "orva-agenda"), machine))
    refused_before_the_swap(run, data, signature,
                            "le programme de cette mise à jour est fait pour un processeur %s, pas "
                            "pour celui de cet ordinateur (%s)." % (name, release_arch()))


def scenario_update_signed_without_platform(run):
    """A 1.0.1 signed with its version only, as releases were before the platform was signed,
    is refused by a build that requires signed versions."""
    run.set_up(server=True)
    data, signature = resigned_release(run, "version:" + NEWER)
    refused_before_the_swap(run, data, signature,
                            "la signature de cette mise à jour ne dit pas pour quel système et "
                            "quel processeur elle a été faite.")


# A platform page that, once the update banner is in it, navigates by itself to the install
# route every 200 ms, 15 times, and reports when it is done.
UNASKED_INSTALL_PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Agenda (test)</title></head>
<body><p>Agenda</p>
<script>
'use strict';
const report = (name, data) => fetch('/report/' + name + '/?' + new URLSearchParams(data));
const waiting = setInterval(() => {
  if (!document.getElementById('orva-update-banner')) return;
  clearInterval(waiting);
  let count = 0;
  const timer = setInterval(() => {
    if (count === 15) {
      clearInterval(timer);
      report('pushed', {count: count});
      return;
    }
    location.href = '/__orva_update__/install';
    count += 1;
  }, 200);
}, 100);
report('loaded', {ready: 1});
</script>
</body></html>
"""


def scenario_update_install_route_without_click(run):
    """A platform page sending itself to the install route while an update is offered installs
    nothing: no download, the offer's banner stays; the user's click on "Mettre à jour" then
    installs."""
    run.set_up(server=True)
    run.write_page("/agenda/", UNASKED_INSTALL_PAGE)
    bundle = install_release(run)
    archive_path = publish(run, NEWER)
    before = tree_state(bundle)
    app, inspector, platform, started = start_with_platform(run)
    try:
        inspector.connect("/socket/1/2/WebPage")
        wait_for_check(run, started)
        wait_for("the update banner", lambda: banner_in(inspector), 20, 0.3)
        check(run.report("pushed")["count"] == "15", "the page did not push 15 times")
        time.sleep(2.0)  # an installation on its way would have asked for the archive by now
        check(archive_path not in run.paths_seen(), "the archive was downloaded without a click")
        check("/__orva_update__/install" not in run.request_paths(),
              "the server saw the install route")
        banner = banner_in(inspector)
        check(banner is not None and banner["buttons"] == ["Plus tard", "Mettre à jour"],
              "banner: %r" % banner)
        check(tree_state(bundle) == before, "the bundle changed")
        check(app.poll() is None, "the application ended")

        value, _ = inspector.evaluate(
            "JSON.stringify(document.querySelectorAll('#orva-update-banner button')[1]"
            ".getBoundingClientRect())")
        rect = json.loads(value)
        click(run, platform, rect["x"] + rect["width"] / 2, rect["y"] + rect["height"] / 2)
    finally:
        inspector.close()
    wait_for("the archive download after the click", lambda: archive_path in run.paths_seen(), 30)
    wait_for("the local window of the new version", lambda: run.window_of_size(LOCAL_SIZE), 30)
    check(run.request_paths().count(archive_path) == 1, "requests: %r" % run.paths_seen())


def scenario_update_menu_up_to_date(run):
    """Nothing newer: the automatic check stays silent; "Rechercher une mise à jour…" in the menu
    asks again and shows "ORVA Agenda est à jour." in the launcher, the window in front."""
    run.set_up(server=True)
    install_release(run)
    publish(run, INSTALLED)
    inspector = Inspector(Inspector.free_port())
    run.env["WEBKIT_INSPECTOR_HTTP_SERVER"] = "127.0.0.1:%d" % inspector.port
    started = time.monotonic()
    app = run.launch()
    local = wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE), 30)
    inspector.connect()
    try:
        wait_for_check(run, started)
        time.sleep(1.5)
        check(banner_in(inspector) is None, "the automatic check showed a banner")

        menu_bar = run.windows()[local][1] - LOCAL_SIZE[1]
        subprocess.run(["xdotool", "windowfocus", "--sync", local], env=run.env, check=True)
        subprocess.run(["xdotool", "mousemove", "--window", local, "--sync", "40",
                        str(menu_bar // 2), "click", "1"], env=run.env, check=True)
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "Down", "Down", "Return"], env=run.env, check=True)
        wait_for("the second check",
                 lambda: run.paths_seen().count(check_path(INSTALLED)) == 2, 30)
        banner = wait_for("the banner", lambda: banner_in(inspector), 20, 0.3)
        check(banner == {"count": 1, "role": "alertdialog", "title": "ORVA Agenda",
                         "text": "ORVA Agenda est à jour.", "buttons": ["Fermer"]},
              "banner: %r" % banner)
        screenshot(run, "update-up-to-date")
    finally:
        inspector.close()
    check(app.poll() is None, "the application ended")


SCENARIOS = {"update_install": scenario_update_install,
             "update_tampered_archive": scenario_update_tampered_archive,
             "update_menu_up_to_date": scenario_update_menu_up_to_date,
             "update_signed_for_another_processor": scenario_update_signed_for_another_processor,
             "update_program_for_another_processor": scenario_update_program_for_another_processor,
             "update_signed_without_platform": scenario_update_signed_without_platform,
             "update_install_route_without_click": scenario_update_install_route_without_click}
