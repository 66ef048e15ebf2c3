#!/usr/bin/env python3
"""Median latency of run_probe beside curl with equivalent settings, against the loopback HTTPS
test server of tests/support.

Each run opens a new connection with a full TLS handshake and fetches the discovery document;
the probe and curl take turns so that both see the same machine load. Both trust only the
throw-away test CA, send the same User-Agent and Accept headers, follow no redirect and have a
10 s limit. The probe's time runs from the run_probe call to its callback (client set-up and
JSON reading included); curl's is its own time_total for the second of two transfers in one
process (process start-up and the TLS library's first-use set-up excluded, as for the probe).

Run after a build (ORVA_BUILD_BENCH is on by default):
    cmake --build build --target bench_probe
    python3 bench/probe/run.py --driver build/bench/bench_probe [--runs 30]
Prints both medians in milliseconds and their ratio; the target is a ratio of at most 1.10.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SUPPORT = os.path.join(ROOT, "tests", "support")
BODY = '{"service":"orva-web","reachable":true,"backend_reachable":true}'


def start_server(pki):
    server = subprocess.Popen(
        [sys.executable, os.path.join(SUPPORT, "https_test_server.py"),
         "--cert", os.path.join(pki, "server.pem"), "--key", os.path.join(pki, "server.key"),
         "--body", BODY],
        stdout=subprocess.PIPE, text=True)
    port = int(server.stdout.readline())
    return server, port


def curl_once(url, ca):
    # Two transfers in one curl process, the second measured: the first pays the process's
    # one-time TLS library set-up, which run_probe does not pay on every call either. The server
    # closes every connection and session reuse is off, so the second transfer opens a new
    # connection with a full handshake.
    out = subprocess.run(
        ["curl", "-sS", "--no-sessionid", "--cacert", ca, "--max-time", "10",
         "-H", "Accept: application/json", "-A", "ORVA-Agenda-Desktop/1.0.0",
         "-w", "%{http_code} %{num_connects} %{time_total}\\n",
         "-o", "/dev/null", url, "-o", "/dev/null", url],
        check=True, capture_output=True, text=True).stdout.split("\n")
    status, connects, total = out[1].split()
    if status != "200" or connects != "1":
        raise SystemExit("curl: status %s, %s new connections" % (status, connects))
    return float(total) * 1000.0


def main():
    parser = argparse.ArgumentParser(description="run_probe versus curl")
    parser.add_argument("--driver", default=os.path.join(ROOT, "build", "bench", "bench_probe"))
    parser.add_argument("--runs", type=int, default=30)
    args = parser.parse_args()
    if args.runs < 30:
        parser.error("--runs must be at least 30")
    if not os.access(args.driver, os.X_OK):
        parser.error("no driver at %s (cmake --build build --target bench_probe)" % args.driver)

    pki = tempfile.mkdtemp(prefix="orva-bench-")
    server = None
    driver = None
    try:
        subprocess.run(["sh", os.path.join(SUPPORT, "make_test_ca.sh"), pki], check=True)
        server, port = start_server(pki)
        address = "https://127.0.0.1:%d/" % port
        ca = os.path.join(pki, "ca.pem")
        driver = subprocess.Popen([args.driver, address, ca], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)

        def probe_once():
            driver.stdin.write("go\n")
            driver.stdin.flush()
            line = driver.stdout.readline()
            if not line:
                raise SystemExit("the probe driver failed")
            return int(line) / 1000.0

        # One warm-up each: first-use costs (library initialisation, page faults) are not
        # what is compared.
        probe_once()
        curl_once(address + "mobile/setup/", ca)
        probe_ms, curl_ms = [], []
        for _ in range(args.runs):
            probe_ms.append(probe_once())
            curl_ms.append(curl_once(address + "mobile/setup/", ca))
            time.sleep(0.01)

        probe_median = statistics.median(probe_ms)
        curl_median = statistics.median(curl_ms)
        print("runs: %d each (new connection and TLS handshake every time)" % args.runs)
        print("run_probe median: %.3f ms" % probe_median)
        print("curl median:      %.3f ms" % curl_median)
        print("ratio run_probe/curl: %.3f (target <= 1.10)" % (probe_median / curl_median))
    finally:
        if driver:
            driver.stdin.close()
            driver.wait()
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(pki, ignore_errors=True)


if __name__ == "__main__":
    main()
