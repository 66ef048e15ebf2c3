"""What the end-to-end scenarios share: the test build, the loopback platform site, WebKit's
remote inspector and one run of the real application under Xvfb with its own D-Bus session bus,
a fresh XDG_CONFIG_HOME, a loopback HTTPS "platform" server and a recorder in place of xdg-open.
WebKit draws in software here: compositing is turned off (WEBKIT_DISABLE_COMPOSITING_MODE=1).
Scenarios may add pages to the site while the run goes on: `run.write_page(path, html)`.
"""

import argparse
import base64
import glob
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse


HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(HERE, "..", "support")
# Page sizes (the web view below the menu bar). Windows are found by their width: their height
# adds the menu bar's.
LOCAL_SIZE = (980, 680)
PLATFORM_SIZE = (1200, 800)
TITLE = "ORVA Agenda"


class Failure(Exception):
    pass


class Skip(Exception):
    """Raised by a scenario that cannot run on this build; the driver reports it as skipped."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, limit=20.0, step=0.1):
    """Polls `probe` until it returns a true value; fails after `limit` seconds."""
    deadline = time.monotonic() + limit
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(step)


# ---- build ---------------------------------------------------------------------------------

def descendants(pid):
    """The processes started by `pid`, and theirs (the web, network and sandbox processes)."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as f:
                    children.setdefault(int(f.read().rsplit(")", 1)[1].split()[1]), []).append(int(name))
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def web_processes(app):
    """The web processes of the application `app` (a Popen)."""
    found = []
    for pid in descendants(app.pid):
        try:
            with open("/proc/%d/comm" % pid) as f:
                if f.read().strip().startswith("WebKitWebProces"):
                    found.append(pid)
        except OSError:
            pass
    return found


def screenshot(run, name):
    """Saves the whole screen as PNG under $ORVA_E2E_SHOTS (when set) and returns its path."""
    folder = os.environ.get("ORVA_E2E_SHOTS")
    if not folder:
        return None
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name + ".png")
    subprocess.run(["import", "-window", "root", path], env=run.env, check=False,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


def make_ca(ca_dir):
    stamp = os.path.join(ca_dir, "ca.pem")
    script = os.path.join(SUPPORT, "make_test_ca.sh")
    # The certificates last two days: renew them after one, and when the script that makes them
    # has changed since (a name added to the server's certificate).
    if (not os.path.exists(stamp) or time.time() - os.path.getmtime(stamp) > 86400
            or os.path.getmtime(script) > os.path.getmtime(stamp)):
        subprocess.run(["sh", os.path.join(SUPPORT, "make_test_ca.sh"), ca_dir], check=True)


def build(source, tree):
    ca_dir = os.path.join(tree, "ca")
    make_ca(ca_dir)
    subprocess.run(["cmake", "-S", source, "-B", tree, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=Release", "-DORVA_WERROR=ON", "-DORVA_BUILD_TESTS=OFF",
                    "-DORVA_TEST_TRUST_CA_FILE=" + os.path.join(ca_dir, "ca.pem"),
                    "-DORVA_TEST_ENGINE=ON"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", tree, "--target", "orva_agenda", "orva-agenda-cli",
                    "-j", str(os.cpu_count() or 2)], check=True)


# The releases of the update scenarios: an installed 1.0.0 replaces itself with 1.0.1.
RELEASES = [("1.0.0", "Première version."),
            ("1.0.1", "  Agenda plus rapide.\nCorrection de l'affichage des audiences.\n")]
# Where the manifests made at preparation say the archives are; the scenarios put the loopback
# server's port in.
RELEASE_BASE_URL = "https://127.0.0.1/releases/"


def release_arch():
    machine = os.uname().machine
    return {"amd64": "x86_64", "AMD64": "x86_64", "arm64": "aarch64", "ARM64": "aarch64"}.get(
        machine, machine)


def release_archive(releases, version):
    return os.path.join(releases, version, "orva-agenda-%s-linux-%s.tar.gz" % (version, release_arch()))


# The apt repository's throw-away signing key, by the name gpg knows it by.
APT_KEY_NAME = "ORVA Agenda test packages <packages@example.org>"


def release_repository(releases, version=None):
    """The apt repository make-release adds every release to, RELEASES/apt, or with `version`
    the copy of it kept just after that release was added (what apt saw then)."""
    return os.path.join(releases, "apt" if version is None else "apt-" + version)


def release_repository_key(releases):
    """The repository's public key, as the keyring a `.sources` file names with Signed-By."""
    return os.path.join(releases, "apt-key.gpg")


def make_repository_key(releases):
    """Makes the repository's signing key in RELEASES/gnupg (once: the first prepare; no
    passphrase, no expiry) and exports its public key. Returns the GnuPG home and the key's
    fingerprint."""
    home = os.path.join(releases, "gnupg")
    gpg = ["gpg", "--batch", "--quiet", "--homedir", home]

    def fingerprint():
        listed = subprocess.run(gpg + ["--with-colons", "--list-secret-keys", APT_KEY_NAME],
                                capture_output=True, text=True)
        return next((line.split(":")[9] for line in listed.stdout.splitlines()
                     if line.startswith("fpr:")), None)

    if not os.path.isdir(home) or fingerprint() is None:
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home, mode=0o700)
        subprocess.run(gpg + ["--passphrase", "", "--quick-generate-key", APT_KEY_NAME, "ed25519",
                              "sign", "never"], check=True, stderr=subprocess.DEVNULL)
    key = fingerprint()
    check(key, "no repository key in " + home)
    with open(release_repository_key(releases), "wb") as f:
        subprocess.run(gpg + ["--export", key], check=True, stdout=f)
    return home, key


def prepare_releases(source, tree, releases, build_dir):
    """Builds the releases of RELEASES with packaging/make-release into RELEASES/VERSION, signed
    with a throw-away minisign key kept in RELEASES/key (made once), trusting the test CA of the
    e2e tree. Every version shares `build_dir`, so each build after the first is incremental.
    Their Debian packages go into one apt repository, RELEASES/apt, signed with a throw-away
    gpg key kept in RELEASES/gnupg (made once); after each release a copy of the repository is
    kept as RELEASES/apt-VERSION."""
    if shutil.which("minisign") is None:
        raise Skip("minisign is not installed")
    for tool in ("gpg", "apt-ftparchive"):
        if shutil.which(tool) is None:
            raise Skip(tool + " is not installed (scripts/setup installs it)")
    make_ca(os.path.join(tree, "ca"))
    key_dir = os.path.join(releases, "key")
    public, secret = os.path.join(key_dir, "release.pub"), os.path.join(key_dir, "release.key")
    if not (os.path.exists(public) and os.path.exists(secret)):
        shutil.rmtree(key_dir, ignore_errors=True)
        os.makedirs(key_dir)
        subprocess.run(["minisign", "-G", "-W", "-p", public, "-s", secret], check=True,
                       stdout=subprocess.DEVNULL)
    gnupg, apt_key = make_repository_key(releases)
    # The repository holds this preparation's releases only: a 1.0.1 left by an earlier one
    # would be in the copy taken after 1.0.0.
    for version in [None] + [version for version, _ in RELEASES]:
        shutil.rmtree(release_repository(releases, version), ignore_errors=True)
    env = dict(os.environ, ORVA_RELEASE_JOBS=str(os.cpu_count() or 2))
    try:
        for version, notes in RELEASES:
            started = time.monotonic()
            out = os.path.join(releases, version)
            log = os.path.join(releases, "make-release-%s.log" % version)
            with open(log, "w") as f:
                status = subprocess.run(
                    [os.path.join(source, "packaging", "make-release"), version,
                     "--pubkey-file", public, "--secret-key", secret, "--out", out,
                     "--base-url", RELEASE_BASE_URL, "--notes", notes, "--build-dir", build_dir,
                     "--test-trust-ca", os.path.abspath(os.path.join(tree, "ca", "ca.pem")),
                     "--apt-repo", release_repository(releases), "--gpg-key", apt_key,
                     "--gpg-homedir", gnupg],
                    env=env, stdout=f, stderr=subprocess.STDOUT).returncode
            if status != 0:
                with open(log, errors="replace") as f:
                    print(f.read()[-4000:])
                raise Failure("make-release %s failed (exit %d)" % (version, status))
            shutil.copytree(release_repository(releases), release_repository(releases, version),
                            symlinks=True)
            print("[ summary ] release %s made in %.0f s" % (version, time.monotonic() - started))
    finally:
        # gpg started an agent for that home; it would outlive the preparation.
        subprocess.run(["gpgconf", "--homedir", gnupg, "--kill", "gpg-agent"], check=False,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ---- the platform site ----------------------------------------------------------------------

PAGE = """<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Agenda (test)</title></head>
<body>
<div class="orva-app__menu-panel"><a href="/agenda/profil/">Profil</a><a href="/logout/">Déconnexion</a></div>
<a id="external" href="https://external.example/page?x=1">Lien externe</a>
<script>
'use strict';
const params = new URLSearchParams(location.search);
const report = (name, data) => fetch('/report/' + name + '/?' + new URLSearchParams(data));
window.addEventListener('load', () => setTimeout(async () => {
  const link = document.getElementById('orva-desktop-server');
  const handlers = window.webkit && window.webkit.messageHandlers;
  await report('loaded', {
    path: location.pathname, search: location.search, size: innerWidth + 'x' + innerHeight,
    shell: JSON.stringify(window.ORVADesktopShell === undefined ? null : window.ORVADesktopShell),
    frozen: String(Object.isFrozen(window.ORVADesktopShell)),
    link: link ? link.getAttribute('href') : '', link_text: link ? link.textContent : '',
    in_panel: String(!!link && link.parentElement.classList.contains('orva-app__menu-panel')),
    bridge: String(!!window.orvaBridge || !!(handlers && handlers.orvaBridge)),
    history: String(history.length),
  });
  const action = params.get('do');
  if (action === 'settings') link.click();
  if (action === 'external') {
    document.getElementById('external').click();
    setTimeout(() => report('still-here', {path: location.pathname}), 1500);
  }
  if (action === 'frame') {
    const frame = document.createElement('iframe');
    frame.src = '/agenda/frame/?do=escape';
    document.body.appendChild(frame);
  }
  if (action === 'escape') {
    location.href = 'https://external.example/from-frame';
    setTimeout(() => { location.href = '/__orva_desktop_server_settings__'; }, 400);
    setTimeout(() => report('frame-done', {path: location.pathname}), 1200);
  }
}, 0));
</script>
</body></html>
"""


def write_site(site):
    os.makedirs(os.path.join(site, "mobile", "setup"))
    with open(os.path.join(site, "mobile", "setup", "index.json"), "w") as f:
        json.dump({"service": "orva-web", "reachable": True, "backend_reachable": True}, f)
    for page in ["agenda", "agenda/notes", "agenda/frame"]:
        os.makedirs(os.path.join(site, page), exist_ok=True)
        with open(os.path.join(site, page, "index.html"), "w") as f:
            f.write(PAGE)


# ---- WebKit's remote inspector, to read a page from outside ----------------------------------

class Inspector:
    """A minimal WebSocket client of WebKit's remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER),
    evaluating expressions in the first page it lists."""

    def __init__(self, port):
        self.port = port
        self.sock = None
        self.target = None
        self.next_id = 1
        self.events = []  # page events received while waiting for a reply

    @staticmethod
    def free_port():
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            return s.getsockname()[1]

    def connect(self, path="/socket/1/1/WebPage"):
        def attempt():
            try:
                sock = socket.create_connection(("127.0.0.1", self.port), timeout=5)
            except OSError:
                return None
            key = base64.b64encode(os.urandom(16)).decode()
            sock.sendall(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                          "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\n"
                          "Sec-WebSocket-Version: 13\r\n\r\n" % (path, self.port, key)).encode())
            head = b""
            while b"\r\n\r\n" not in head:
                chunk = sock.recv(1)
                if not chunk:
                    break
                head += chunk
            if b" 101 " not in head.split(b"\r\n", 1)[0]:
                sock.close()
                return None
            return sock
        self.sock = wait_for("the remote inspector", attempt, 20, 0.2)
        created = self.receive_until(lambda m: m.get("method") == "Target.targetCreated")
        self.target = created["params"]["targetInfo"]["targetId"]

    def send(self, message):
        data = json.dumps(message).encode()
        mask = os.urandom(4)
        if len(data) < 126:
            header = bytes([0x81, 0x80 | len(data)])
        else:
            header = bytes([0x81, 0x80 | 126]) + struct.pack(">H", len(data))
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))

    def exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise Failure("the remote inspector closed the connection")
            data += chunk
        return data

    def receive(self):
        _, second = self.exact(2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack(">H", self.exact(2))[0]
        elif length == 127:
            length = struct.unpack(">Q", self.exact(8))[0]
        return json.loads(self.exact(length).decode())

    def receive_until(self, accept):
        while True:
            message = self.receive()
            if accept(message):
                return message

    def page_message(self):
        message = self.receive_until(lambda m: m.get("method") == "Target.dispatchMessageFromTarget")
        return json.loads(message["params"]["message"])

    def next_event(self, method):
        """The next event `method` of the page (other events before it are dropped)."""
        while True:
            inner = self.events.pop(0) if self.events else self.page_message()
            if inner.get("method") == method:
                return inner

    def call(self, method, params):
        """Sends one inspector command to the page and returns its result."""
        self.next_id += 1
        wanted = self.next_id
        inner = {"id": wanted, "method": method, "params": params}
        self.send({"id": 0, "method": "Target.sendMessageToTarget",
                   "params": {"targetId": self.target, "message": json.dumps(inner)}})
        while True:
            reply = self.page_message()
            if reply.get("id") == wanted:
                return reply["result"]
            if "method" in reply:
                self.events.append(reply)

    def evaluate(self, expression):
        """The value of `expression`, a promise awaited. Returns (value, rejected)."""
        result = self.call("Runtime.evaluate", {"expression": "Promise.resolve(%s)" % expression})
        check("objectId" in result.get("result", {}), "evaluation failed: %r" % result)
        result = self.call("Runtime.awaitPromise", {"promiseObjectId": result["result"]["objectId"],
                                                    "returnByValue": True})
        return result["result"].get("value"), bool(result.get("wasThrown"))

    def close(self):
        if self.sock:
            self.sock.close()


# ---- one run --------------------------------------------------------------------------------

class Run:
    def __init__(self, tree, releases=None):
        self.tree = tree
        self.releases = releases
        self.app = os.path.join(tree, "src", "gtk", "orva-agenda")
        self.work = tempfile.mkdtemp(prefix="orva-e2e-")
        self.processes = []
        self.env = dict(os.environ)
        self.config = os.path.join(self.work, "config")
        self.settings_dir = os.path.join(self.config, "org.orva.agenda.desktop")
        self.requests = os.path.join(self.work, "requests.log")
        self.opened = os.path.join(self.work, "opened.log")
        self.port = None

    # -- set-up --
    def start_display(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24",
                                 "-nolisten", "tcp"], pass_fds=[write_fd],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(xvfb)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        check(number, "Xvfb did not start")
        self.env["DISPLAY"] = ":" + number
        self.env.pop("WAYLAND_DISPLAY", None)

    def start_platform(self):
        site = os.path.join(self.work, "site")
        write_site(site)
        ca = os.path.join(self.tree, "ca")
        server = subprocess.Popen(
            [sys.executable, os.path.join(SUPPORT, "https_test_server.py"), "--mode", "site",
             "--site-dir", site, "--cert", os.path.join(ca, "server.pem"),
             "--key", os.path.join(ca, "server.key"), "--request-log", self.requests],
            stdout=subprocess.PIPE, text=True)
        self.processes.append(server)
        self.port = int(server.stdout.readline())
        open(self.requests, "a").close()

    def start_window_manager(self):
        """Openbox on the run's display, as a desktop has a window manager: it gives a window
        the focus when it is mapped, which a bare X server never does."""
        if shutil.which("openbox") is None:
            raise Skip("openbox is not installed")
        self.processes.append(subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                               stderr=subprocess.DEVNULL))
        wait_for("the window manager", lambda: subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
            text=True).stdout.count("window id") > 0 or None)

    def install_recorder(self):
        bin_dir = os.path.join(self.work, "bin")
        os.makedirs(bin_dir)
        recorder = os.path.join(bin_dir, "xdg-open")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\t%%s\\n" "$#" "$1" >> "%s"\n' % self.opened)
            # The engine's compositing switch as the opened program sees it.
            f.write('printf "%%s\\n" "${WEBKIT_DISABLE_COMPOSITING_MODE-(unset)}" >> "%s.env"\n'
                    % self.opened)
        os.chmod(recorder, 0o755)
        self.env["PATH"] = bin_dir + os.pathsep + self.env.get("PATH", "")

    def set_up(self, server=False):
        self.env.update({"XDG_CONFIG_HOME": self.config, "XDG_CACHE_HOME": os.path.join(self.work, "cache"),
                         "XDG_DATA_HOME": os.path.join(self.work, "data"),
                         "WEBKIT_DISABLE_COMPOSITING_MODE": "1", "NO_AT_BRIDGE": "1", "GDK_BACKEND": "x11"})
        self.env.pop("ORVA_APP_URL", None)
        # Should the application ever run here under AddressSanitizer, the toolkit's own
        # allocations held until exit are not ours to report.
        self.env["ASAN_OPTIONS"] = ":".join(filter(None, [self.env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        os.makedirs(self.settings_dir)
        self.start_display()
        self.install_recorder()
        if server:
            self.start_platform()
            self.write_server_settings(self.server_url(), auto_open=False)

    def tear_down(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    # -- helpers --
    def version(self):
        """The version the test build reports (its generated version header)."""
        with open(os.path.join(self.tree, "src", "core", "public", "core", "version.h")) as f:
            return re.search(r'#define ORVA_APP_VERSION "([^"]*)"', f.read()).group(1)

    def write_page(self, path, html):
        """Writes `html` as the page served at `path` ("/agenda/x/" gives agenda/x/index.html)."""
        folder = os.path.join(self.work, "site", path.strip("/"))
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "index.html"), "w") as f:
            f.write(html)

    def server_url(self):
        return "https://127.0.0.1:%d/" % self.port

    def write_settings(self, settings):
        with open(os.path.join(self.settings_dir, "desktop-settings.json"), "w") as f:
            json.dump(settings, f)

    def write_server_settings(self, url, auto_open):
        """Settings holding the one server `url`, active, never checked, with the automatic
        opening as `auto_open` says and the platform window at PLATFORM_SIZE."""
        self.write_settings({"version": 1, "active": url, "auto_open": auto_open,
                             "servers": [{"url": url, "label": "Test", "last_ok": 0,
                                          "last_latency_ms": 0, "last_opened": 0}],
                             "window": {"width": PLATFORM_SIZE[0], "height": PLATFORM_SIZE[1],
                                        "maximized": False, "zoom": 1.0}})

    def read_settings(self):
        with open(os.path.join(self.settings_dir, "desktop-settings.json")) as f:
            return json.load(f)

    def launch(self, *arguments):
        log = open(os.path.join(self.work, "app-%d.log" % len(self.processes)), "w")
        process = subprocess.Popen([self.app, *arguments], env=self.env, stdout=log,
                                   stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def xdotool(self, *arguments):
        result = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True, text=True)
        return result.stdout.split()

    def windows(self):
        """Visible windows whose title ends with "ORVA Agenda" (the bare title, or a page title
        followed by it): {window id: (width, height)}."""
        found = {}
        for wid in self.xdotool("search", "--onlyvisible", "--name", "%s$" % TITLE):
            geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=self.env,
                                      capture_output=True, text=True).stdout
            values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
            if "WIDTH" in values:
                found[wid] = (int(values["WIDTH"]), int(values["HEIGHT"]))
        return found

    def window_of_size(self, size):
        """The visible window showing a page of `size` under a menu bar, if any."""
        return next((wid for wid, (width, height) in self.windows().items()
                     if width == size[0] and size[1] < height < size[1] + 60), None)

    def key(self, wid, keys):
        subprocess.run(["xdotool", "windowfocus", "--sync", wid], env=self.env, check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", keys], env=self.env, check=True)

    def requests_seen(self):
        with open(self.requests, encoding="latin-1", newline="") as f:
            return [block.split("\r\n", 1)[0] for block in f.read().split("\r\n--\r\n") if block.strip()]

    def paths_seen(self):
        return [line.split(" ")[1] for line in self.requests_seen() if " " in line]

    def request_paths(self):
        """The paths requested, without their queries."""
        return [p.split("?", 1)[0] for p in self.paths_seen()]

    def report(self, name, count=1, timeout=30):
        """The query of the count-th report `name` sent by a platform page, once it arrives."""
        def find():
            found = [urllib.parse.parse_qs(urllib.parse.urlsplit(p).query)
                     for p in self.paths_seen() if p.startswith("/report/%s/" % name)]
            return found[count - 1] if len(found) >= count else None
        return {k: v[0] for k, v in wait_for("report " + name, find, timeout).items()}

    def app_lines(self, prefix):
        """The lines the application's runs wrote beginning with `prefix` (the test build's
        traces on standard error), in order, without the prefix."""
        lines = []
        for path in sorted(glob.glob(os.path.join(self.work, "app-*.log"))):
            with open(path, errors="replace") as f:
                lines += [line.strip()[len(prefix):] for line in f if line.startswith(prefix)]
        return lines

    def opened_urls(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return [line.rstrip("\n").split("\t", 1) for line in f if line.strip()]

    def opened_compositing_switches(self):
        """For each xdg-open call, in order: the compositing switch in its environment, or
        "(unset)"."""
        if not os.path.exists(self.opened + ".env"):
            return []
        with open(self.opened + ".env") as f:
            return [line.rstrip("\n") for line in f if line.strip()]


