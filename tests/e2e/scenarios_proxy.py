"""Company networks: the launcher's check, the platform's pages and the update check take the
proxy of the desktop's settings. The platform is reached as agenda.test, a name only the test
proxy (tests/support/connect_proxy.py) resolves: only traffic through it can succeed."""

import json
import os
import subprocess
import sys

from harness import PLATFORM_SIZE, SUPPORT, check, wait_for

NAME = "agenda.test"


def start_proxy(run, *arguments):
    """Starts the loopback CONNECT proxy; returns its port and the path of its log."""
    log = os.path.join(run.work, "proxy-%d.log" % len(run.processes))
    open(log, "w").close()
    proxy = subprocess.Popen(
        [sys.executable, os.path.join(SUPPORT, "connect_proxy.py"), "--host", NAME + "=127.0.0.1",
         "--log", log, *arguments], stdout=subprocess.PIPE, text=True)
    run.processes.append(proxy)
    return int(proxy.stdout.readline()), log


def proxy_log(log):
    with open(log) as f:
        return [line.rstrip("\n") for line in f]


def named_url(run):
    return "https://%s:%d/" % (NAME, run.port)


def cli(run, *arguments):
    return subprocess.run([os.path.join(run.tree, "src", "cli", "orva-agenda-cli"), *arguments],
                          env=run.env, capture_output=True, text=True, timeout=60)


def open_platform_through_proxy(run, log):
    """The launcher's check of agenda.test is healthy, so the platform window opens on its own, and
    its page loads: both only possible through the proxy."""
    url = named_url(run)
    run.write_server_settings(url, auto_open=True)
    run.launch()
    wait_for("the platform window", lambda: run.window_of_size(PLATFORM_SIZE), 40)
    run.report("loaded")
    check("/mobile/setup/" in run.request_paths(), "the check did not reach the server")
    tunnel = "CONNECT %s:%d 200" % (NAME, run.port)
    check(proxy_log(log).count(tunnel) >= 2,
          "the check and the page did not both go through the proxy: %s" % proxy_log(log))


def check_cli_through_proxy(run, port, log):
    before = len(proxy_log(log))
    # The command-line probe trusts the built-in public roots only, not the test authority: its
    # TLS handshake fails, but the tunnel and the proxy it names show the way it took.
    probe = cli(run, "probe", named_url(run))
    check("proxy: 127.0.0.1:%d" % port in probe.stderr, "the proxy used is not shown: " + probe.stderr)
    # The update service is asked through the same proxy: its request reaches the server.
    cli(run, "check-update", named_url(run) + "updates/manifest.json", "--current-version", "1.0.0")
    check("/updates/manifest.json" in run.request_paths(),
          "the update check did not reach its service: %s" % run.request_paths())
    check(len(proxy_log(log)) >= before + 2, "the probe and the update check bypassed the proxy")


def scenario_proxy_from_environment(run):
    """With https_proxy set, the launcher's check, the platform page and the update check all go
    through the proxy; a proxy asking for credentials gives the diagnostic naming it; with no
    proxy set, nothing goes through one."""
    run.set_up(server=True)
    port, log = start_proxy(run)
    run.env["https_proxy"] = "http://127.0.0.1:%d" % port
    open_platform_through_proxy(run, log)
    check_cli_through_proxy(run, port, log)
    print("proxy log (https_proxy):\n  " + "\n  ".join(proxy_log(log)))

    refusing, refusing_log = start_proxy(run, "--refuse-all")
    run.env["https_proxy"] = "http://127.0.0.1:%d" % refusing
    answer = cli(run, "probe", named_url(run))
    message = json.loads(answer.stdout)["message"]
    check(answer.returncode == 1 and message ==
          "Connexion impossible via le proxy 127.0.0.1:%d : authentification demandée. "
          "Vérifiez les réglages de proxy du poste." % refusing, "diagnostic of a 407: " + message)
    check(proxy_log(refusing_log) == ["CONNECT %s:%d 407" % (NAME, run.port)],
          "the refusing proxy saw: %s" % proxy_log(refusing_log))

    del run.env["https_proxy"]
    before = proxy_log(log)
    direct = cli(run, "probe", run.server_url())
    check("proxy: none (direct connection)" in direct.stderr,
          "the direct probe: %s %s" % (direct.stdout, direct.stderr))
    check(cli(run, "probe", named_url(run)).returncode == 1, "agenda.test answered without proxy")
    check(proxy_log(log) == before, "a request went through a proxy nobody set")


def scenario_proxy_from_gnome_settings(run):
    """With the proxy set in GNOME's settings only (no variable), the same requests take it."""
    run.set_up(server=True)
    port, log = start_proxy(run)
    for variable in ["http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                     "ALL_PROXY", "no_proxy", "NO_PROXY"]:
        run.env.pop(variable, None)
    keyfile = os.path.join(run.config, "glib-2.0", "settings", "keyfile")
    os.makedirs(os.path.dirname(keyfile), exist_ok=True)
    with open(keyfile, "w") as f:
        f.write("[system/proxy]\nmode='manual'\n\n"
                "[system/proxy/https]\nhost='127.0.0.1'\nport=%d\n" % port)
    run.env.update({"GSETTINGS_BACKEND": "keyfile", "XDG_CURRENT_DESKTOP": "GNOME"})
    open_platform_through_proxy(run, log)
    check_cli_through_proxy(run, port, log)
    print("proxy log (GNOME settings):\n  " + "\n  ".join(proxy_log(log)))


SCENARIOS = {
    "proxy_from_environment": scenario_proxy_from_environment,
    "proxy_from_gnome_settings": scenario_proxy_from_gnome_settings,
}
