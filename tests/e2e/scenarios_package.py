"""Scenario of the Debian package and its apt repository, with the real apt, as root. The
repository comes from `e2e.py prepare` (make-release adds 1.0.0, then 1.0.1, signed with a
throw-away gpg key; a copy is kept after each) and is served over loopback HTTP. apt reads only
what the run gives it: a `.sources` file naming that key with Signed-By, its own lists, caches
and settings, none of the machine's sources or apt settings. The package itself goes where it
always goes (/opt/orva-agenda, /usr/bin, /usr/share): the scenario purges it whatever happens,
and does not start when orva-agenda is already on the machine."""

import glob
import http.server
import os
import shutil
import subprocess
import tempfile
import threading
import time

from harness import (Inspector, Skip, check, release_repository, release_repository_key,
                     screenshot, wait_for)
from scenarios_integration import DESKTOP_ID, LINK, Pid, platform_window_pid, xdg_open
from scenarios_update import INSTALLED, NEWER, banner_in, check_path, publish, tree_state

PACKAGE = "orva-agenda"
BUNDLE = "/opt/orva-agenda"
PROGRAM = BUNDLE + "/bin/orva-agenda"
DESKTOP_ENTRY = "/usr/share/applications/" + DESKTOP_ID
MIME_CACHE = "/usr/share/applications/mimeinfo.cache"
MANAGED_TEXT = ("Version 1.0.1 disponible (vous utilisez la 1.0.0).\nAgenda plus rapide.\n"
                "Correction de l'affichage des audiences.\n"
                "Installez-la avec le gestionnaire de logiciels de votre système.")
# apt reads its settings files before its command line: this file, named by APT_CONFIG, keeps
# the machine's out (/etc/apt/apt.conf.d with the hooks it runs after each update, and the pins
# of /etc/apt/preferences).
APT_CONF = """Dir::Etc::main "/dev/null";
Dir::Etc::parts "{folder}/apt.conf.d";
Dir::Etc::preferences "{folder}/preferences";
Dir::Etc::preferencesparts "{folder}/preferences.d";
"""
SOURCES = """Types: deb
URIs: {url}
Suites: stable
Components: main
Signed-By: {key}
"""
# The lines of apt's output worth keeping in the run's log.
APT_PROGRESS = ("Get:", "Unpacking ", "Setting up ", "Processing triggers ", "Removing ",
                "Purging ")


def step(text):
    print("-- " + text, flush=True)


class RepositoryHandler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, request, address, server):
        super().__init__(request, address, server, directory=server.folder)

    def log_request(self, code="-", size="-"):
        self.server.requests.append((self.path, int(code)))

    def log_message(self, format, *arguments):
        pass


class Repository(http.server.ThreadingHTTPServer):
    """The repository's folder over loopback HTTP on a free port, as a web server publishes it;
    setting `folder` publishes another state of it. `requests` holds (path, status) pairs."""

    def __init__(self, folder):
        super().__init__(("127.0.0.1", 0), RepositoryHandler)
        self.folder = folder
        self.requests = []
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def url(self):
        return "http://127.0.0.1:%d/" % self.server_address[1]

    def served(self, path):
        return (path, 200) in self.requests

    def stop(self):
        self.shutdown()
        self.server_close()


class Apt:
    """apt-get limited to the run's folder: its sources file, its key, its lists, caches and
    settings; only dpkg's database and the installed files are the machine's."""

    def __init__(self, key, url):
        self.folder = tempfile.mkdtemp(prefix="orva-apt-")
        # apt fetches as the _apt user, who must read the key and write the lists and caches.
        os.chmod(self.folder, 0o755)
        for sub in ("apt.conf.d", "preferences.d", "lists/partial", "cache/archives/partial"):
            os.makedirs(os.path.join(self.folder, sub))
        self.key = os.path.join(self.folder, "orva-agenda.gpg")
        shutil.copyfile(key, self.key)
        os.chmod(self.key, 0o644)
        self.sources = os.path.join(self.folder, "orva-agenda.sources")
        with open(self.sources, "w") as f:
            f.write(SOURCES.format(url=url, key=self.key))
        with open(os.path.join(self.folder, "apt.conf"), "w") as f:
            f.write(APT_CONF.format(folder=self.folder))
        self.env = {name: value for name, value in os.environ.items()
                    if not name.lower().endswith("_proxy")}
        self.env.update({"APT_CONFIG": os.path.join(self.folder, "apt.conf"),
                         "DEBIAN_FRONTEND": "noninteractive"})

    def options(self):
        return ["-o", "Dir::Etc::sourcelist=" + self.sources, "-o", "Dir::Etc::sourceparts=-",
                "-o", "Dir::State::Lists=" + os.path.join(self.folder, "lists"),
                "-o", "Dir::State::extended_states=" + os.path.join(self.folder, "extended_states"),
                "-o", "Dir::Cache=" + os.path.join(self.folder, "cache"),
                "-o", "Acquire::Languages=none", "-o", "Acquire::http::Proxy::127.0.0.1=DIRECT",
                # Another apt or dpkg of the machine may hold dpkg's lock for a while.
                "-o", "DPkg::Lock::Timeout=300"]

    def get(self, *arguments):
        """Runs apt-get with `arguments`; fails with its output unless it succeeds."""
        command = ["apt-get", "-q", *self.options(), *arguments]
        result = subprocess.run(command, env=self.env, capture_output=True, text=True)
        output = result.stdout + result.stderr
        for line in output.splitlines():
            if line.startswith(APT_PROGRESS):
                print("     " + line, flush=True)
        check(result.returncode == 0, "apt-get %s: exit %d\n%s"
              % (" ".join(arguments), result.returncode, output[-3000:]))
        check(not [line for line in output.splitlines() if line.startswith(("W:", "E:"))],
              "apt-get %s warned:\n%s" % (" ".join(arguments), output[-3000:]))
        return output

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def package_state():
    """"VERSION STATE" of the package as dpkg records it, or None when dpkg does not know it."""
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Version} ${db:Status-Status}", PACKAGE],
                            capture_output=True, text=True)
    state = result.stdout.strip()
    return state if result.returncode == 0 and not state.endswith(" not-installed") else None


def program_version(program):
    result = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=20)
    return result.stdout.strip()


def scheme_handlers():
    """The desktop entries the system's desktop database gives for orva-agenda:// links."""
    try:
        with open(MIME_CACHE) as f:
            for line in f:
                if line.startswith("x-scheme-handler/orva-agenda="):
                    return [name for name in line.strip().split("=", 1)[1].split(";") if name]
    except FileNotFoundError:
        pass
    return []


def package_files():
    """What dpkg lists as the package's: (files and links, folders)."""
    listed = subprocess.run(["dpkg", "-L", PACKAGE], capture_output=True, text=True,
                            check=True).stdout.splitlines()
    listed = [os.path.normpath(path) for path in listed if path.startswith("/")]
    files = [path for path in listed if os.path.islink(path) or not os.path.isdir(path)]
    return files, [path for path in listed if path not in files]


def folders_in(deb):
    """The folders a package file holds, as absolute paths."""
    listing = subprocess.run(["dpkg-deb", "--contents", deb], capture_output=True, text=True,
                             check=True).stdout
    return {os.path.normpath("/" + line.split()[5]) for line in listing.splitlines()
            if line.startswith("d")}


def end(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()


def purge_left_package(apt):
    """Takes the package off the machine when the scenario stopped before doing it, and the
    bundle's folder when something left it (it was not there before the run)."""
    if package_state() is not None:
        step("purging the package left installed")
        subprocess.run(["apt-get", "-q", "-y", *apt.options(), "purge", PACKAGE], env=apt.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if package_state() is not None:
        subprocess.run(["dpkg", "--purge", PACKAGE], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    if package_state() is not None:
        print("e2e: %s is still installed: %s" % (PACKAGE, package_state()))
    elif os.path.lexists(BUNDLE):
        step("removing the %s left behind" % BUNDLE)
        shutil.rmtree(BUNDLE, ignore_errors=True)


def scenario_update_apt_package(run):
    """apt installs 1.0.0 from the signed repository: the bundle in /opt/orva-agenda, its programs
    in /usr/bin, a valid desktop entry that the desktop database names for orva-agenda:// links.
    xdg-open starts the installed program on the linked page; its automatic check finds 1.0.1
    and shows the banner of an installation managed by the system ("Fermer" only), and nothing
    is downloaded or changed. Once 1.0.1 is in the repository, apt upgrades to it; the purge
    leaves none of the package's files and no /opt/orva-agenda."""
    if os.geteuid() != 0:
        raise Skip("installs a package: needs root")
    for tool in ("apt-get", "dpkg", "dpkg-query"):
        if shutil.which(tool) is None:
            raise Skip(tool + " is not installed")
    first, last = (release_repository(run.releases or "", v) for v in (INSTALLED, NEWER))
    if not (run.releases and os.path.isdir(first) and os.path.isdir(last)):
        raise Skip("no apt repository: run `e2e.py prepare` first (the e2e_prepare_releases test)")
    for tool in ("xdg-open", "xdg-mime", "desktop-file-validate"):
        check(shutil.which(tool), tool + " is missing (scripts/setup installs it)")
    check(package_state() is None, "%s is already installed (%s): this scenario installs and "
          "purges it; remove it first" % (PACKAGE, package_state()))
    check(not os.path.lexists(BUNDLE), BUNDLE + " exists: this scenario installs a package there")

    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True,
                          check=True).stdout.strip()
    pool = "pool/main/o/orva-agenda/orva-agenda_%s_" + arch + ".deb"
    # The folders that are the machine's: the purge must leave them, and take every other one.
    machine_folders = {path for folder, version in ((first, INSTALLED), (last, NEWER))
                       for path in folders_in(os.path.join(folder, pool % version))
                       if os.path.isdir(path)}

    run.set_up(server=True)
    archive_path = publish(run, NEWER)
    repository = Repository(first)
    apt = Apt(release_repository_key(run.releases), repository.url())
    inspector, opener, app = None, None, None
    try:
        step("apt-get update: the repository at %s holds 1.0.0" % repository.url())
        apt.get("update")
        check(repository.served("/dists/stable/InRelease"), "requests: %r" % repository.requests)
        check(glob.glob(os.path.join(apt.folder, "lists", "*_dists_stable_InRelease")),
              "apt kept no signed index: %r" % os.listdir(os.path.join(apt.folder, "lists")))
        step("apt-get install orva-agenda")
        apt.get("install", "-y", PACKAGE)
        check(repository.served("/" + pool % INSTALLED), "requests: %r" % repository.requests)
        check(package_state() == "1.0.0 installed", "dpkg: %r" % package_state())
        check(os.access(PROGRAM, os.X_OK), PROGRAM + " is missing")
        check(os.path.isfile(BUNDLE + "/share/orva-agenda/installed-by-package"),
              "the bundle has no package mark")
        for name in ("orva-agenda", "orva-agenda-cli"):
            found = shutil.which(name, path=run.env["PATH"])
            check(found == "/usr/bin/" + name, "%s on the PATH: %r" % (name, found))
            check(os.path.realpath(found) == os.path.join(BUNDLE, "bin", name),
                  "%s leads to %r" % (found, os.path.realpath(found)))
        check(program_version("orva-agenda") == INSTALLED, "--version: %r"
              % program_version("orva-agenda"))
        validated = subprocess.run(["desktop-file-validate", DESKTOP_ENTRY], capture_output=True,
                                   text=True)
        check(validated.returncode == 0, "desktop-file-validate: %s" % validated.stdout)
        check(DESKTOP_ID in scheme_handlers(), "%s names %r for orva-agenda://"
              % (MIME_CACHE, scheme_handlers()))
        handler = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/orva-agenda"],
                                 env=run.env, capture_output=True, text=True).stdout.strip()
        check(handler == DESKTOP_ID, "xdg-mime's handler: %r" % handler)

        step("orva-agenda-cli check-update: the package's route")
        endpoint = (run.server_url() +
                    "api/v1/apps/updates/agenda/{{target}}/{{arch}}/{{current_version}}/")
        answer = subprocess.run(["orva-agenda-cli", "check-update", endpoint], env=run.env,
                                capture_output=True, text=True, timeout=60)
        lines = answer.stdout.splitlines()
        check(answer.returncode == 0 and lines[:2] == [
            "updates: managed by the system's package manager (this bundle was installed by a "
            "package)", "version: " + NEWER], "check-update: %r %r" % (lines, answer.stderr))
        checks_before = run.paths_seen().count(check_path(INSTALLED))

        step("xdg-open %s: the installed program starts on that page" % LINK)
        installed = tree_state(BUNDLE)
        run.env.pop("XDG_CURRENT_DESKTOP", None)  # xdg-open's own reading of the entries
        inspector = Inspector(Inspector.free_port())
        run.env["WEBKIT_INSPECTOR_HTTP_SERVER"] = "127.0.0.1:%d" % inspector.port
        opener = xdg_open(run, LINK)
        loaded = run.report("loaded")
        check(loaded["path"] == "/agenda/notes/", "page shown at start: %r" % loaded)
        _, pid = platform_window_pid(run)
        app = Pid(pid)
        check(os.readlink("/proc/%d/exe" % pid) == PROGRAM,
              "started %r" % os.readlink("/proc/%d/exe" % pid))
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            argv = f.read().split(b"\0")
        check(argv[1].decode() == LINK, "started as %r" % argv)

        step("the automatic check finds 1.0.1: the banner of a managed installation")
        inspector.connect("/socket/1/2/WebPage")
        wait_for("the automatic update check",
                 lambda: run.paths_seen().count(check_path(INSTALLED)) > checks_before, 30)
        banner = wait_for("the update banner", lambda: banner_in(inspector), 20, 0.3)
        check(banner == {"count": 1, "role": "alertdialog", "title": "Mise à jour de ORVA Agenda",
                         "text": MANAGED_TEXT, "buttons": ["Fermer"]}, "banner: %r" % banner)
        shot = screenshot(run, "update-managed-by-package")
        if shot:
            step("screenshot: " + shot)
        time.sleep(2.0)  # an installation on its way would have asked for the archive by now
        check(archive_path not in run.request_paths(), "the archive was downloaded")
        check(tree_state(BUNDLE) == installed, "the installed bundle changed")
        check(app.poll() is None, "the application ended")
        inspector.close()
        end(app)
        end(opener)
        wait_for("the windows to close", lambda: not run.windows(), 20)

        step("1.0.1 published: apt-get update, apt-get install --only-upgrade orva-agenda")
        repository.folder = last
        apt.get("update")
        apt.get("install", "-y", "--only-upgrade", PACKAGE)
        check(repository.served("/" + pool % NEWER), "requests: %r" % repository.requests)
        check(package_state() == "1.0.1 installed", "dpkg: %r" % package_state())
        check(program_version(PROGRAM) == NEWER, "--version: %r" % program_version(PROGRAM))

        step("apt-get purge orva-agenda")
        files, folders = package_files()
        check(PROGRAM in files and "/usr/bin/orva-agenda" in files and BUNDLE in folders,
              "dpkg -L: %r %r" % (files, folders))
        missing = [path for path in files if not os.path.lexists(path)]
        check(not missing, "installed files missing: %r" % missing)
        apt.get("purge", "-y", PACKAGE)
        check(package_state() is None, "dpkg still knows the package: %r" % package_state())
        folders = [path for path in folders if path not in machine_folders]
        left = [path for path in files + folders if os.path.lexists(path)]
        check(not left, "left after the purge: %r" % left)
        check(not os.path.lexists(BUNDLE), BUNDLE + " is still there")
        check(DESKTOP_ID not in scheme_handlers(), "%s still names %s" % (MIME_CACHE, DESKTOP_ID))
        step("%d files and %d folders of the package gone" % (len(files), len(folders)))
    finally:
        if inspector:
            inspector.close()
        end(app)
        end(opener)
        repository.stop()
        purge_left_package(apt)
        apt.remove()


SCENARIOS = {"update_apt_package": scenario_update_apt_package}
