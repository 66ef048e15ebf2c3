"""Scenarios of the installed bundle on the desktop: orva-agenda:// links opened with the real
xdg-open once `orva-agenda-cli integrate` has registered the bundle, and a smoke run under a
headless Wayland compositor (weston)."""

import os
import shutil
import signal
import subprocess
import tempfile

from harness import PLATFORM_SIZE, Failure, check, wait_for

XDG_OPEN = "/usr/bin/xdg-open"  # the run's PATH holds a recorder under that name
LINK = "orva-agenda://open?path=/agenda/notes/"
DESKTOP_ID = "org.orva.agenda.desktop.desktop"


class Pid:
    """A process this run started indirectly (through xdg-open), known by its id, so that the
    run's tear-down ends it like the ones it launched itself."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        if self.returncode is None:
            try:
                with open("/proc/%d/stat" % self.pid) as f:
                    ended = f.read().rsplit(")", 1)[1].split()[0] == "Z"
            except OSError:
                ended = True
            if ended:
                self.returncode = -1
        return self.returncode

    def terminate(self):
        if self.poll() is None:
            os.kill(self.pid, signal.SIGTERM)

    def kill(self):
        if self.poll() is None:
            os.kill(self.pid, signal.SIGKILL)

    def wait(self, timeout):
        try:
            wait_for("process %d to end" % self.pid, lambda: self.poll() is not None, timeout)
        except Failure:
            raise subprocess.TimeoutExpired(str(self.pid), timeout)
        return self.returncode


def install_and_integrate(run, folder):
    """Installs the test build as a bundle in `folder` (under the run's work folder), registers
    it for the run's user and returns the path of its program."""
    bundle = os.path.join(run.work, folder)
    subprocess.run(["cmake", "--install", run.tree, "--prefix", bundle], check=True,
                   stdout=subprocess.DEVNULL)
    result = subprocess.run([os.path.join(bundle, "bin", "orva-agenda-cli"), "integrate"],
                            env=run.env, capture_output=True, text=True)
    check(result.returncode == 0, "integrate: %s" % result.stderr)
    answer = subprocess.run(["xdg-mime", "query", "default", "x-scheme-handler/orva-agenda"],
                            env=run.env, capture_output=True, text=True).stdout.strip()
    check(answer == DESKTOP_ID, "default handler: %r" % answer)
    return os.path.join(bundle, "bin", "orva-agenda")


def xdg_open(run, url):
    """The real xdg-open, as another application would run it."""
    return subprocess.Popen([XDG_OPEN, url], env=run.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def platform_window_pid(run):
    wid = wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE), 30)
    pid = run.xdotool("getwindowpid", wid)
    check(pid, "the platform window has no _NET_WM_PID")
    return wid, int(pid[0])


def wm_class(run, wid):
    out = subprocess.run(["xprop", "-id", wid, "WM_CLASS"], env=run.env, capture_output=True,
                         text=True).stdout
    return [part.strip().strip('"') for part in out.split("=", 1)[-1].split(",")]


def links_through_xdg_open(run, folder, desktop):
    """With the bundle integrated: a link opened while the application runs shows its page in
    that instance; with the application not running, the same link starts it on that page."""
    check(os.access(XDG_OPEN, os.X_OK), XDG_OPEN + " is missing (scripts/setup installs xdg-utils)")
    run.set_up(server=True)
    if desktop:
        run.env["XDG_CURRENT_DESKTOP"] = desktop
    else:
        run.env.pop("XDG_CURRENT_DESKTOP", None)
    run.app = install_and_integrate(run, folder)

    # Running: the link reaches the running instance, which opens its platform window there.
    app = run.launch()
    wait_for("the launcher's page", lambda: run.windows(), 30)
    opener = xdg_open(run, LINK)
    loaded = run.report("loaded")
    check(loaded["path"] == "/agenda/notes/", "page shown: %r" % loaded)
    check(opener.wait(30) == 0, "xdg-open failed: status %r" % opener.returncode)
    wid, pid = platform_window_pid(run)
    check(pid == app.pid and app.poll() is None, "the link did not reach the running instance")
    entry = os.path.join(run.env["XDG_DATA_HOME"], "applications", DESKTOP_ID)
    with open(entry) as f:
        startup_class = next(line.split("=", 1)[1].strip() for line in f
                             if line.startswith("StartupWMClass="))
    check(startup_class in wm_class(run, wid)[1:],
          "StartupWMClass=%s, the window's WM_CLASS is %r" % (startup_class, wm_class(run, wid)))
    app.terminate()
    check(app.wait(20) is not None, "the application did not end")
    wait_for("the windows to close", lambda: not run.windows())

    # Not running: xdg-open starts the bundle's program through the desktop entry.
    opener = xdg_open(run, LINK)
    run.processes.append(opener)
    loaded = run.report("loaded", 2)
    check(loaded["path"] == "/agenda/notes/", "page shown at start: %r" % loaded)
    wid, pid = platform_window_pid(run)
    started = Pid(pid)
    run.processes.append(started)
    with open("/proc/%d/cmdline" % pid, "rb") as f:
        argv = f.read().split(b"\0")
    check(argv[0].decode() == run.app and argv[1].decode() == LINK,
          "started as %r" % argv)


def scenario_xdg_open_generic(run):
    """xdg-open outside a known desktop (its own reading of the desktop entry); xdg-utils 1.1.3
    cannot read a quoted Exec= there, so this bundle's path has no space."""
    links_through_xdg_open(run, "orva-bundle", None)


def scenario_xdg_open_gnome(run):
    """xdg-open on GNOME (gio open: GLib reads the entry), bundle in a folder with a space."""
    links_through_xdg_open(run, "Mon Bundle", "GNOME")


def scenario_wayland_smoke(run):
    """Under weston's headless back end (GDK_BACKEND=wayland): the application starts, its
    launcher probes the active server and opens the platform page; a second launch with a deep
    link navigates the running instance."""
    check(shutil.which("weston"), "weston is missing (scripts/setup installs it)")
    run.set_up(server=True)
    settings = run.read_settings()
    settings["auto_open"] = True
    run.write_settings(settings)
    runtime = tempfile.mkdtemp(prefix="orva-wayland-", dir=run.work)
    os.chmod(runtime, 0o700)
    socket = "orva-wayland-0"
    weston = subprocess.Popen(["weston", "--backend=headless-backend.so", "--socket=" + socket,
                               "--idle-time=0", "--width=1600", "--height=1000"],
                              env=dict(run.env, XDG_RUNTIME_DIR=runtime),
                              stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)
    run.processes.append(weston)
    wait_for("weston's socket", lambda: os.path.exists(os.path.join(runtime, socket)), 20)
    run.env.pop("DISPLAY", None)
    run.env.update({"GDK_BACKEND": "wayland", "WAYLAND_DISPLAY": socket,
                    "XDG_RUNTIME_DIR": runtime})

    app = run.launch()
    wait_for("the launcher's probe",
             lambda: any(p.startswith("/mobile/setup/") for p in run.paths_seen()), 40)
    loaded = run.report("loaded")
    check(loaded["path"].startswith("/agenda"), "platform page: %r" % loaded)
    check(app.poll() is None, "the application ended")

    second = run.launch(LINK)
    check(second.wait(20) == 0, "the second launch did not end cleanly")
    loaded = run.report("loaded", 2)
    check(loaded["path"] == "/agenda/notes/", "deep link: %r" % loaded)
    check(app.poll() is None, "the first instance ended")
    check(weston.poll() is None, "weston ended")


SCENARIOS = {
    "xdg_open_generic": scenario_xdg_open_generic,
    "xdg_open_gnome": scenario_xdg_open_gnome,
    "wayland_smoke": scenario_wayland_smoke,
}
