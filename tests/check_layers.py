#!/usr/bin/env python3
"""Fails, naming file and line, when a source of src/ includes a header of a folder it may not.

Folders, lowest first: base <- url <- core <- shell <- desktop <- gtk; net <- update; probe over
core and net; cli over core, net, probe and update. The transport (net) knows nothing of the
application: not even core. A folder may include its own headers and those of the folders below it. The
folders under the toolkit layer include no toolkit, network, archive or crypto header either.
"""

import os
import re
import sys

ALLOWED = {
    "base": {"base"},
    "url": {"base", "url"},
    "core": {"base", "url", "core"},
    "shell": {"base", "url", "core", "shell"},
    "desktop": {"base", "url", "core", "shell", "desktop"},
    "net": {"base", "url", "net"},
    "probe": {"base", "url", "core", "net", "probe"},
    "update": {"base", "url", "core", "net", "update"},
    "gtk": {"base", "url", "core", "shell", "desktop", "net", "probe", "update", "gtk"},
    "cli": {"base", "url", "core", "net", "probe", "update", "cli"},
}
NO_SYSTEM_LIBRARIES = {"base", "url", "core", "shell", "desktop"}
SYSTEM_LIBRARY = re.compile(
    r"#\s*include\s*[<\"](gtk|gdk|glib|gio|webkit|libsoup|curl|archive|sodium|openssl)[/.]")
LOCAL_INCLUDE = re.compile(r'#\s*include\s*"([^"/]+)/[^"]*"')


def main(src):
    faults = []
    for folder in sorted(os.listdir(src)):
        root = os.path.join(src, folder)
        if not os.path.isdir(root):
            continue
        if folder not in ALLOWED:
            faults.append("%s: folder without a layer rule" % root)
            continue
        for directory, _, names in os.walk(root):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp", ".c", ".in")):
                    continue
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8") as f:
                    for number, line in enumerate(f, 1):
                        included = LOCAL_INCLUDE.match(line.strip())
                        if included and included.group(1) in ALLOWED \
                                and included.group(1) not in ALLOWED[folder]:
                            faults.append("%s:%d: %s may not include %s" % (
                                path, number, folder, line.strip()))
                        if folder in NO_SYSTEM_LIBRARIES and SYSTEM_LIBRARY.match(line.strip()):
                            faults.append("%s:%d: %s may not include a system library: %s" % (
                                path, number, folder, line.strip()))
    for fault in faults:
        print(fault)
    print("layers: %s" % ("ok" if not faults else "%d wrong includes" % len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else
                  os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")))
