#!/usr/bin/env python3
"""End-to-end runs of the real orva-agenda under Xvfb (Python 3 standard library and xdotool; the
local page is read through WebKit's remote inspector).

  e2e.py build --source DIR --tree DIR      configure and build the test build of the application
                                             (trusting a throw-away CA made under DIR/ca)
  e2e.py run SCENARIO --tree DIR            run one scenario against that build

Each scenario starts its own Xvfb server (-displayfd) and runs inside its own D-Bus session bus
(the caller wraps it in dbus-run-session), with a fresh XDG_CONFIG_HOME, a loopback HTTPS
"platform" server and a recorder in place of xdg-open, and cleans all of it up. WebKit draws in
software here: compositing is turned off (WEBKIT_DISABLE_COMPOSITING_MODE=1).
"""

import argparse
import base64
import json
import os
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

def make_ca(ca_dir):
    stamp = os.path.join(ca_dir, "ca.pem")
    # The certificates last two days: renew them after one.
    if not os.path.exists(stamp) or time.time() - os.path.getmtime(stamp) > 86400:
        subprocess.run(["sh", os.path.join(SUPPORT, "make_test_ca.sh"), ca_dir], check=True)


def build(source, tree):
    ca_dir = os.path.join(tree, "ca")
    make_ca(ca_dir)
    subprocess.run(["cmake", "-S", source, "-B", tree, "-G", "Ninja",
                    "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DORVA_BUILD_TESTS=OFF",
                    "-DORVA_TEST_TRUST_CA_FILE=" + os.path.join(ca_dir, "ca.pem")],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", tree, "--target", "orva_agenda",
                    "-j", str(os.cpu_count() or 2)], check=True)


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
    def __init__(self, tree):
        self.tree = tree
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

    def install_recorder(self):
        bin_dir = os.path.join(self.work, "bin")
        os.makedirs(bin_dir)
        recorder = os.path.join(bin_dir, "xdg-open")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\t%%s\\n" "$#" "$1" >> "%s"\n' % self.opened)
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
            self.write_settings({"version": 1, "active": self.server_url(), "auto_open": False,
                                 "servers": [{"url": self.server_url(), "label": "Test",
                                              "last_ok": 0, "last_latency_ms": 0, "last_opened": 0}],
                                 "window": {"width": PLATFORM_SIZE[0], "height": PLATFORM_SIZE[1],
                                            "maximized": False, "zoom": 1.0}})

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
    def server_url(self):
        return "https://127.0.0.1:%d/" % self.port

    def write_settings(self, settings):
        with open(os.path.join(self.settings_dir, "desktop-settings.json"), "w") as f:
            json.dump(settings, f)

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
        """Visible windows titled "ORVA Agenda": {window id: (width, height)}."""
        found = {}
        for wid in self.xdotool("search", "--onlyvisible", "--name", "^%s$" % TITLE):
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

    def report(self, name, count=1):
        """The query of the count-th report `name` sent by a platform page, once it arrives."""
        def find():
            found = [urllib.parse.parse_qs(urllib.parse.urlsplit(p).query)
                     for p in self.paths_seen() if p.startswith("/report/%s/" % name)]
            return found[count - 1] if len(found) >= count else None
        return {k: v[0] for k, v in wait_for("report " + name, find, 30).items()}

    def opened_urls(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as f:
            return [line.rstrip("\n").split("\t", 1) for line in f if line.strip()]


# ---- scenarios ------------------------------------------------------------------------------

def scenario_first_start(run):
    """First start: only the local window, 980 × 680; a second launch adds no window and no
    process; closing the local window with no platform window ends the process."""
    run.set_up()
    inspector = Inspector(Inspector.free_port())
    run.env["WEBKIT_INSPECTOR_HTTP_SERVER"] = "127.0.0.1:%d" % inspector.port
    app = run.launch()
    windows = wait_for("the local window", run.windows)
    time.sleep(1.0)  # nothing else may appear
    windows = run.windows()
    check(len(windows) == 1 and run.window_of_size(LOCAL_SIZE), "windows: %r" % windows)

    # The local page has the script bridge and nothing of the platform pages' script.
    inspector.connect()
    try:
        value, _ = inspector.evaluate("[location.href, innerWidth, innerHeight, typeof window.ORVADesktopShell,"
                                      " typeof window.orvaBridge, !!document.getElementById('orva-desktop-server')]")
        check(value == ["orva-local://launcher/index.html", 980, 680, "undefined", "object", False],
              "local page: %r" % value)
        value, rejected = inspector.evaluate("window.orvaBridge.invoke('desktop_state', {})"
                                             ".then((state) => JSON.stringify(state))")
        check(not rejected and json.loads(value) == {
            "active": "", "auto_open": True, "servers": [], "version": "1.0.0", "os": "Linux",
            "platform_open": False}, "desktop_state: %r" % value)
        value, rejected = inspector.evaluate("window.orvaBridge.invoke('no_such_command', {})"
                                             ".then(() => 'resolved', (error) => [typeof error, error])")
        check(value == ["string", "Commande inconnue."], "unknown command: %r" % value)
        # The embedded files come with the content security policy; other paths are a 404.
        inspector.call("Network.enable", {})
        inspector.call("Page.reload", {})
        answers = {}

        def collect(names):
            while not set(names) <= set(answers):
                response = inspector.next_event("Network.responseReceived")["params"]["response"]
                headers = {k.lower(): v for k, v in response.get("headers", {}).items()}
                answers[response["url"].rsplit("/", 1)[-1]] = (response["status"],
                                                               headers.get("content-security-policy"))
        collect(["index.html", "styles.css"])
        inspector.evaluate("(() => { const i = new Image(); i.src = 'nothing.png'; "
                           "document.body.appendChild(i); return 0; })()")
        collect(["nothing.png"])
        policy = ("default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; "
                  "script-src 'self' 'unsafe-inline'")
        check(answers["index.html"] == (200, policy) and answers["styles.css"] == (200, policy)
              and answers["nothing.png"][0] == 404, "local scheme answers: %r" % answers)
    finally:
        inspector.close()

    second = run.launch()
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    time.sleep(0.5)
    check(len(run.windows()) == 1, "a second launch opened a window: %r" % run.windows())
    check(app.poll() is None, "the first instance ended")

    wid = next(iter(run.windows()))
    run.key(wid, "ctrl+w")
    wait_for("the process to end", lambda: app.poll() is not None, 20)
    check(app.returncode == 0, "exit status %r" % app.returncode)
    check(not os.path.exists(os.path.join(run.settings_dir, "desktop-settings.json")),
          "nothing is written at quit")


def open_platform_by_deep_link(run, app, path):
    second = run.launch("orva-agenda://open?path=" + urllib.parse.quote(path, safe=""))
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    check(app.poll() is None, "the first instance ended")


def scenario_platform(run):
    """Deep link, injected script, reserved route, external link, sub-frame, menu accelerator and
    closing of the platform window."""
    run.set_up(server=True)
    app = run.launch()
    wait_for("the local window", lambda: run.window_of_size(LOCAL_SIZE))

    # A second launch with a deep link opens the platform window there, with orva_app=agenda.
    open_platform_by_deep_link(run, app, "/agenda/notes/")
    loaded = run.report("loaded")
    check(loaded["path"] == "/agenda/notes/" and loaded["search"] == "?orva_app=agenda"
          and loaded["size"] == "%dx%d" % PLATFORM_SIZE, "first platform page: %r" % loaded)
    platform = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE))
    wait_for("the local window to hide", lambda: run.window_of_size(LOCAL_SIZE) is None)
    check(len(run.windows()) == 1, "windows: %r" % run.windows())

    # The platform page has the shell object and the connection link; no script bridge.
    check(json.loads(loaded["shell"]) == {"version": "1.0.0", "os": "linux",
                                          "settingsRoute": "/__orva_desktop_server_settings__"},
          "ORVADesktopShell: %r" % loaded["shell"])
    check(loaded["frozen"] == "true", "ORVADesktopShell is not frozen")
    check(loaded["link"] == "/__orva_desktop_server_settings__" and loaded["in_panel"] == "true"
          and loaded["link_text"] == "Connexion serveur…", "connection link: %r" % loaded)
    check(loaded["bridge"] == "false", "a platform page reaches the script bridge")

    # The settings route: the local window comes forward, the server never sees the request.
    open_platform_by_deep_link(run, app, "/agenda/?do=settings")
    run.report("loaded", 2)
    wait_for("the local window to come back", lambda: run.window_of_size(LOCAL_SIZE))
    check("/__orva_desktop_server_settings__" not in run.request_paths(),
          "the server saw the settings route")
    check(run.window_of_size(PLATFORM_SIZE), "the platform window went away")

    # An external link reaches the desktop's opener, once, as its single argument.
    open_platform_by_deep_link(run, app, "/agenda/?do=external")
    run.report("loaded", 3)
    wait_for("the external URL", run.opened_urls)
    check(run.opened_urls() == [["1", "https://external.example/page?x=1"]],
          "opened: %r" % run.opened_urls())
    check(run.report("still-here")["path"] == "/agenda/", "the platform page moved")

    # A sub-frame that leaves the policy is refused silently: nothing opens, no local window.
    platform_local = run.window_of_size(LOCAL_SIZE)
    run.key(platform_local, "ctrl+w")  # hide the local window again (the platform window is open)
    wait_for("the local window to hide", lambda: run.window_of_size(LOCAL_SIZE) is None)
    open_platform_by_deep_link(run, app, "/agenda/?do=frame")
    run.report("frame-done")
    check(len(run.opened_urls()) == 1, "a sub-frame reached the desktop: %r" % run.opened_urls())
    check(run.window_of_size(LOCAL_SIZE) is None, "a sub-frame showed the local window")
    check("/__orva_desktop_server_settings__" not in run.request_paths(),
          "a refused sub-frame navigation reached the server")

    # Ctrl+Shift+N navigates the platform window to the notes page.
    before = run.paths_seen().count("/agenda/notes/")
    run.key(platform, "ctrl+shift+n")
    wait_for("the notes page", lambda: run.paths_seen().count("/agenda/notes/") > before)

    # Closing the platform window stores its geometry and brings the local window back.
    menu_bar = run.windows()[platform][1] - PLATFORM_SIZE[1]
    subprocess.run(["xdotool", "windowsize", "--sync", platform, "1100", "760"], env=run.env)
    wait_for("the resize", lambda: run.windows().get(platform) == (1100, 760))
    run.key(platform, "ctrl+w")
    wait_for("the local window to come back", lambda: run.window_of_size(LOCAL_SIZE))
    wait_for("the platform window to close", lambda: platform not in run.windows())
    window = run.read_settings()["window"]
    check((window["width"], window["height"], window["maximized"]) == (1100, 760 - menu_bar, False),
          "stored geometry: %r" % window)
    check(app.poll() is None, "the application ended with the platform window")


SCENARIOS = {"first_start": scenario_first_start, "platform": scenario_platform}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    b = sub.add_parser("build")
    b.add_argument("--source", required=True)
    b.add_argument("--tree", required=True)
    r = sub.add_parser("run")
    r.add_argument("scenario", choices=sorted(SCENARIOS))
    r.add_argument("--tree", required=True)
    args = parser.parse_args()
    if args.command == "build":
        build(args.source, args.tree)
        return 0
    run = Run(args.tree)
    started = time.monotonic()
    try:
        SCENARIOS[args.scenario](run)
    except Failure as failure:
        print("e2e %s: FAILED: %s" % (args.scenario, failure))
        print("windows: %r" % run.windows())
        print("requests: %r" % (run.paths_seen() if run.port else []))
        print("opened: %r" % run.opened_urls())
        for name in sorted(os.listdir(run.work)):
            if name.startswith("app-"):
                with open(os.path.join(run.work, name), errors="replace") as f:
                    print("---- %s\n%s" % (name, f.read()[-3000:]))
        return 1
    finally:
        run.tear_down()
    print("[ summary ] e2e %s: passed in %.1f s (software drawing, compositing off)"
          % (args.scenario, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
