#!/usr/bin/env python3
"""Loopback HTTP CONNECT proxy for transport tests (Python 3 standard library only).

Listens on 127.0.0.1 only, on an ephemeral port that it prints on the first line of its standard
output (--port N: that port instead). Each CONNECT host:port request opens a tunnel to the target;
names given with --host NAME=ADDRESS resolve to ADDRESS here and nowhere else, so a client that
reaches such a name went through this proxy. Every request is appended to the --log file as one
line "CONNECT host:port STATUS".

--require-auth USER:PASSWORD answers 407 with a Proxy-Authenticate challenge unless the request
carries those Basic credentials; --refuse-all answers 407 to everything.
"""

import argparse
import base64
import socket
import sys
import threading

MAX_HEAD = 16 * 1024


def read_head(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk:
            return None
        data += chunk
        if len(data) > MAX_HEAD:
            return None
    head, _, rest = data.partition(b"\r\n\r\n")
    return head.decode("latin-1").split("\r\n"), rest


def pump(source, destination):
    try:
        while True:
            chunk = source.recv(65536)
            if not chunk:
                break
            destination.sendall(chunk)
    except OSError:
        pass
    finally:
        for s in (source, destination):
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


class Proxy:
    def __init__(self, args):
        self.hosts = dict(entry.split("=", 1) for entry in args.host)
        self.log_path = args.log
        self.credentials = args.require_auth
        self.refuse_all = args.refuse_all
        self.lock = threading.Lock()

    def log(self, line):
        if self.log_path:
            with self.lock, open(self.log_path, "a", encoding="utf-8") as f:
                f.write(line + "\n")

    def allowed(self, headers):
        if self.refuse_all:
            return False
        if not self.credentials:
            return True
        expected = "Basic " + base64.b64encode(self.credentials.encode()).decode()
        return any(h.lower().startswith("proxy-authorization:")
                   and h.split(":", 1)[1].strip() == expected for h in headers)

    def answer(self, client, status, reason, extra=""):
        # Said so: the connection closes after a refusal, and a client answering a 407 opens a
        # new one rather than sending its credentials on this one.
        client.sendall(("HTTP/1.1 %d %s\r\n%sContent-Length: 0\r\nConnection: close\r\n\r\n"
                        % (status, reason, extra)).encode("latin-1"))

    def serve(self, client):
        try:
            parsed = read_head(client)
            if parsed is None:
                return
            lines, rest = parsed
            parts = lines[0].split(" ")
            if len(parts) != 3 or parts[0] != "CONNECT":
                self.log("%s 405" % lines[0])
                self.answer(client, 405, "Method Not Allowed")
                return
            target = parts[1]
            host, _, port = target.rpartition(":")
            if not self.allowed(lines[1:]):
                self.log("CONNECT %s 407" % target)
                self.answer(client, 407, "Proxy Authentication Required",
                            'Proxy-Authenticate: Basic realm="ORVA test proxy"\r\n')
                return
            try:
                upstream = socket.create_connection(
                    (self.hosts.get(host.strip("[]"), host.strip("[]")), int(port)), timeout=10)
            except (OSError, ValueError):
                self.log("CONNECT %s 502" % target)
                self.answer(client, 502, "Bad Gateway")
                return
            upstream.settimeout(None)
            self.log("CONNECT %s 200" % target)
            client.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            if rest:
                upstream.sendall(rest)
            other = threading.Thread(target=pump, args=(upstream, client), daemon=True)
            other.start()
            pump(client, upstream)
            other.join()
            upstream.close()
        except OSError:
            pass
        finally:
            client.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--host", action="append", default=[])
    parser.add_argument("--log", default=None)
    parser.add_argument("--require-auth", default=None)
    parser.add_argument("--refuse-all", action="store_true")
    args = parser.parse_args()
    proxy = Proxy(args)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=proxy.serve, args=(client,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
