#!/usr/bin/env python3
"""Loopback HTTPS server for transport tests (Python 3 standard library only).

Listens on 127.0.0.1 only, on an ephemeral port that it prints on the first line of its
standard output, then serves every connection the same way until it is terminated.

Modes (--mode):
  answer        read the request head, wait --delay-ms, send --status with the body and close
  close         complete the TLS handshake, then close at once without reading or answering
  hang          complete the TLS handshake, read the request, never answer
  no-handshake  accept the TCP connection, never start TLS
  stall-body    send the status line, headers and half the body, then never send the rest
  site          serve the files of --site-dir by path ("/a/" gives a/index.html or a/index.json,
                by extension text/html or application/json), 404 for anything else. Beside a
                file F, F.headers adds its lines as response headers (a Content-Type line
                replaces the one chosen by extension), and F.cut makes the answer stop after
                half the body although Content-Length promised more: the connection is then
                closed, or reset when F.cut holds the word "reset"; F.trickle holding "N MS"
                sends the body N bytes at a time, MS milliseconds apart; F.auth holding
                "USER:PASSWORD" on its first line (and a realm on its second) answers 401 with a
                Basic challenge, and a small HTML page saying so, to a request without those
                credentials

--port N listens on that port instead of an ephemeral one (to come back where a stopped server
was).

Body: --body TEXT, or --body-file PATH, or --json-string-bytes N (a JSON string of exactly N
bytes: a quote, N-2 letters, a quote). --redirect-to PATH answers 302 to every other path.
--request-log PATH appends each request head (request line and headers) followed by a line
holding only "--".
"""

import argparse
import socket
import ssl
import struct
import sys
import threading
import time

REASONS = {200: "OK", 204: "No Content", 301: "Moved Permanently", 302: "Found",
           401: "Unauthorized", 404: "Not Found", 500: "Internal Server Error",
           503: "Service Unavailable"}


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None
        data += chunk
        if len(data) > 65536:
            return None
    return data.split(b"\r\n\r\n", 1)[0].decode("latin-1")


def block_forever(conn):
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass
    # The peer went away; keep the socket open a while so that nothing is sent either.
    time.sleep(3600)


def respond(conn, args, body, log_lock):
    head = read_head(conn)
    if head is None:
        return
    if args.request_log:
        with log_lock, open(args.request_log, "a", encoding="latin-1") as log:
            log.write(head + "\r\n--\r\n")
    if args.mode == "hang":
        block_forever(conn)
        return
    path = head.split(" ")[1] if " " in head else "/"
    status, extra, payload = args.status, list(args.header), body
    cut_short = False
    trickle = None
    if args.mode == "site":
        status, extra, payload, cut_short, trickle = site_answer(args.site_dir, path,
                                                                 head.split("\r\n")[1:])
    if args.redirect_to and path != args.redirect_to:
        status, extra, payload = 302, ["Location: " + args.redirect_to], b"moved"
    if args.delay_ms:
        time.sleep(args.delay_ms / 1000.0)
    content_type = args.content_type
    for header in list(extra):
        if header.startswith("Content-Type: "):
            extra.remove(header)
            content_type = header[len("Content-Type: "):]
    lines = ["HTTP/1.1 %d %s" % (status, REASONS.get(status, "Status")),
             "Content-Type: " + content_type,
             "Content-Length: %d" % len(payload),
             "Connection: close"] + extra
    conn.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
    if args.mode == "stall-body":
        conn.sendall(payload[: len(payload) // 2])
        block_forever(conn)
        return
    if cut_short:
        conn.sendall(payload[: len(payload) // 2])
        if cut_short == "reset":
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        return  # the caller closes the connection
    if trickle:
        size, pause = trickle
        for start in range(0, len(payload), size):
            conn.sendall(payload[start:start + size])
            time.sleep(pause / 1000.0)
        return
    conn.sendall(payload)


UNAUTHORIZED_PAGE = (b"<!doctype html><html><head><title>401 Authorization Required</title></head>"
                     b"<body><h1>401 Authorization Required</h1></body></html>")


def authorised(auth_file, headers):
    """Whether `headers` carry the Basic credentials of `auth_file`; also returns its realm."""
    import base64
    with open(auth_file, encoding="utf-8") as f:
        lines = [line.rstrip("\r\n") for line in f] + ["", ""]
    expected = "Basic " + base64.b64encode(lines[0].encode("utf-8")).decode("ascii")
    given = any(h.lower().startswith("authorization:") and h.split(":", 1)[1].strip() == expected
                for h in headers)
    return given, lines[1] or "ORVA"


def site_answer(site_dir, path, headers=()):
    """Status, extra headers, body, whether to cut the body short (False, True, or "reset") and
    how to trickle it (None, or bytes and milliseconds), for a GET of `path` with the request
    header lines `headers` in site mode."""
    import os.path
    from urllib.parse import unquote
    # Percent-escapes name the file as written on disk ("my%20app" is "my app"); what they
    # decode to is checked like the rest, so no escape leaves the site directory.
    parts = [unquote(p, errors="strict") for p in path.split("?", 1)[0].split("/") if p]
    if any(p in (".", "..") or "\\" in p or "/" in p or "\0" in p for p in parts):
        return 404, [], b"not found", False, None
    base = os.path.join(site_dir, *parts)
    candidates = [base] if not path.split("?", 1)[0].endswith("/") else []
    candidates += [os.path.join(base, "index.html"), os.path.join(base, "index.json")]
    for candidate in candidates:
        if os.path.isfile(candidate):
            if os.path.isfile(candidate + ".auth"):
                given, realm = authorised(candidate + ".auth", headers)
                if not given:
                    return (401, ["Content-Type: text/html; charset=utf-8",
                                  'WWW-Authenticate: Basic realm="%s"' % realm],
                            UNAUTHORIZED_PAGE, False, None)
            kind = "application/json" if candidate.endswith(".json") else "text/html; charset=utf-8"
            extra = ["Content-Type: " + kind]
            if os.path.isfile(candidate + ".headers"):
                with open(candidate + ".headers", encoding="utf-8") as f:
                    extra += [line.rstrip("\r\n") for line in f if line.strip()]
            cut = False
            if os.path.isfile(candidate + ".cut"):
                with open(candidate + ".cut") as f:
                    cut = "reset" if f.read().strip() == "reset" else True
            trickle = None
            if os.path.isfile(candidate + ".trickle"):
                with open(candidate + ".trickle") as f:
                    size, pause = f.read().split()
                    trickle = (int(size), int(pause))
            with open(candidate, "rb") as f:
                return 200, extra, f.read(), cut, trickle
    return 404, [], b"not found", False, None


def serve(raw, context, args, body, log_lock):
    try:
        if args.mode == "no-handshake":
            block_forever(raw)
            return
        conn = context.wrap_socket(raw, server_side=True)
    except (ssl.SSLError, OSError):
        raw.close()
        return  # e.g. the client refused our certificate
    try:
        if args.mode == "close":
            conn.close()
            return
        respond(conn, args, body, log_lock)
    except (ssl.SSLError, OSError):
        pass
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--mode", default="answer",
                        choices=["answer", "close", "hang", "no-handshake", "stall-body", "site"])
    parser.add_argument("--site-dir", default=None)
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--body", default=None)
    parser.add_argument("--body-file", default=None)
    parser.add_argument("--json-string-bytes", type=int, default=None)
    parser.add_argument("--content-type", default="application/json")
    parser.add_argument("--header", action="append", default=[])
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--redirect-to", default=None)
    parser.add_argument("--request-log", default=None)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    if args.body_file:
        with open(args.body_file, "rb") as f:
            body = f.read()
    elif args.json_string_bytes is not None:
        body = b'"' + b"a" * (args.json_string_bytes - 2) + b'"'
    else:
        body = (args.body or "").encode("utf-8")

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)

    log_lock = threading.Lock()
    while True:
        raw, _ = listener.accept()
        threading.Thread(target=serve, args=(raw, context, args, body, log_lock),
                         daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
