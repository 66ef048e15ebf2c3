#!/usr/bin/env python3
"""End-to-end runs of the real orva-agenda under Xvfb (Python 3 standard library and xdotool; the
local page is read through WebKit's remote inspector).

  e2e.py build --source DIR --tree DIR      configure and build the test build of the application
                                             (trusting a throw-away CA made under DIR/ca)
  e2e.py prepare --source DIR --tree DIR --releases DIR --build-dir DIR
                                            two signed releases (1.0.0 and 1.0.1) made with
                                             packaging/make-release, a throw-away key and the
                                             test CA, in one release build tree
  e2e.py list                               the scenario names, one a line
  e2e.py run SCENARIO --tree DIR [--releases DIR]
                                            run one scenario against that build

Scenarios live in the scenarios_*.py files beside this one, each with a SCENARIOS table; each runs
inside its own D-Bus session bus (the caller wraps it in dbus-run-session) with its own Xvfb
server, and cleans all of it up (see harness.py).
"""

import argparse
import glob
import importlib
import os
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)  # the harness and scenario files, also when loaded by the benchmarks

from harness import Failure, Run, Skip, build, prepare_releases  # noqa: E402

# The exit status of a skipped scenario (CTest's SKIP_RETURN_CODE).
SKIPPED = 77


def all_scenarios():
    found = {}
    for path in sorted(glob.glob(os.path.join(HERE, "scenarios_*.py"))):
        module = importlib.import_module(os.path.splitext(os.path.basename(path))[0])
        for name, function in module.SCENARIOS.items():
            if name in found:
                raise SystemExit("scenario %s defined twice" % name)
            found[name] = function
    return found




def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = parser.add_subparsers(dest="command", required=True)
    b = sub.add_parser("build")
    b.add_argument("--source", required=True)
    b.add_argument("--tree", required=True)
    p = sub.add_parser("prepare")
    p.add_argument("--source", required=True)
    p.add_argument("--tree", required=True)
    p.add_argument("--releases", required=True)
    p.add_argument("--build-dir", required=True)
    sub.add_parser("list")
    scenarios = all_scenarios()
    r = sub.add_parser("run")
    r.add_argument("scenario", choices=sorted(scenarios))
    r.add_argument("--tree", required=True)
    r.add_argument("--releases", default=None)
    args = parser.parse_args()
    if args.command == "build":
        build(args.source, args.tree)
        return 0
    if args.command == "prepare":
        try:
            prepare_releases(args.source, args.tree, args.releases, args.build_dir)
        except Skip as reason:
            print("e2e prepare: SKIPPED: %s" % reason)
            return SKIPPED
        except Failure as failure:
            print("e2e prepare: FAILED: %s" % failure)
            return 1
        return 0
    if args.command == "list":
        print("\n".join(sorted(scenarios)))
        return 0
    run = Run(args.tree, args.releases)
    started = time.monotonic()
    try:
        scenarios[args.scenario](run)
    except Skip as reason:
        print("e2e %s: SKIPPED: %s" % (args.scenario, reason))
        return SKIPPED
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
    drawing = ("compositing off" if run.env.get("WEBKIT_DISABLE_COMPOSITING_MODE") == "1"
               else "the application's own choice")
    print("[ summary ] e2e %s: passed in %.1f s (software drawing, %s)"
          % (args.scenario, time.monotonic() - started, drawing))
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
