#!/usr/bin/env python3
"""Writes gzip-compressed tar archives for the update client's tests, hostile ones included.

usage: update_fixtures.py KIND OUT.tar.gz [OUTSIDE]

OUTSIDE is an absolute directory the hostile archives aim at (it must stay untouched).
Every archive has the top-level directory "top/" and a harmless file "top/ok.txt" first.
"""
import io
import sys
import tarfile


def add_file(tar, name, data=b"x", mode=0o644):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = mode
    tar.addfile(info, io.BytesIO(data))


def add_dir(tar, name, mode=0o755):
    info = tarfile.TarInfo(name)
    info.type = tarfile.DIRTYPE
    info.mode = mode
    tar.addfile(info)


def add_link(tar, name, target, hard=False):
    info = tarfile.TarInfo(name)
    info.type = tarfile.LNKTYPE if hard else tarfile.SYMTYPE
    info.linkname = target
    tar.addfile(info)


def add_special(tar, name, kind):
    info = tarfile.TarInfo(name)
    info.type = kind
    if kind in (tarfile.CHRTYPE, tarfile.BLKTYPE):
        info.devmajor, info.devminor = 1, 3
    tar.addfile(info)


def write(kind, tar, outside):
    add_dir(tar, "top/")
    add_file(tar, "top/ok.txt", b"ok")
    if kind == "dotdot":
        add_file(tar, "top/../../evil.txt")
    elif kind == "dotdot_inner":
        add_file(tar, "top/sub/../../../evil.txt")
    elif kind == "absolute":
        add_file(tar, outside + "/evil.txt")
    elif kind == "symlink_absolute_then_write":
        add_link(tar, "top/link", outside)
        add_file(tar, "top/link/evil.txt")
    elif kind == "symlink_tmp_then_write":
        add_link(tar, "top/link", "/tmp")
        add_file(tar, "top/link/orva-update-test-evil.txt")
    elif kind == "symlink_climbs":
        add_link(tar, "top/sub/link", "../../..")
    elif kind == "symlink_dotdot_after_name":
        add_dir(tar, "top/sub/")
        add_link(tar, "top/sub/link", "x/../../..")
    elif kind == "write_through_inner_symlink":
        add_dir(tar, "top/sub/")
        add_link(tar, "top/l", "sub")
        add_file(tar, "top/l/evil.txt")
    elif kind == "replace_dir_with_symlink":
        add_file(tar, "top/a/b/f.txt")
        add_link(tar, "top/a", "ok.txt")
    elif kind == "replace_symlink_with_file":
        add_link(tar, "top/l", "ok.txt")
        add_file(tar, "top/l", b"through the link")
    elif kind == "hardlink_outside":
        add_link(tar, "top/hl", "top/../../outside.txt", hard=True)
    elif kind == "hardlink_absolute":
        add_link(tar, "top/hl", outside + "/sentinel.txt", hard=True)
    elif kind == "hardlink_to_symlink":
        add_link(tar, "top/a/b/l", "../..")
        add_link(tar, "top/h", "top/a/b/l", hard=True)
    elif kind == "fifo":
        add_special(tar, "top/fifo", tarfile.FIFOTYPE)
    elif kind == "char_device":
        add_special(tar, "top/null", tarfile.CHRTYPE)
    elif kind == "block_device":
        add_special(tar, "top/disk", tarfile.BLKTYPE)
    elif kind == "good_links":
        add_dir(tar, "top/bin/")
        add_file(tar, "top/bin/tool", b"#!/bin/sh\n", mode=0o6777)
        add_dir(tar, "top/shared/", mode=0o1777)
        add_link(tar, "top/lib/current", "../bin")
        add_link(tar, "top/tool-link", "bin/tool")
        add_link(tar, "top/tool-hard", "top/bin/tool", hard=True)
    elif kind.startswith("entries_"):
        for i in range(int(kind[len("entries_"):])):
            add_file(tar, "top/f%d" % i)
    elif kind.startswith("bytes_"):
        add_file(tar, "top/big.bin", b"\0" * int(kind[len("bytes_"):]))
    else:
        raise SystemExit("unknown kind: " + kind)


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    kind, out = sys.argv[1], sys.argv[2]
    outside = sys.argv[3] if len(sys.argv) > 3 else "/tmp/orva-outside"
    with tarfile.open(out, "w:gz", format=tarfile.PAX_FORMAT) as tar:
        write(kind, tar, outside)


if __name__ == "__main__":
    main()
