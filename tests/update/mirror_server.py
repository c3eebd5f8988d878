#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A static web server for the updater's tests: serves a folder over HTTP or HTTPS, honours
single byte ranges, ETag and If-Modified-Since, and logs every request with its range.
--stall-after N stops sending a full velmora.vdb after N bytes (and says so in the log),
so that a test can kill the server in the middle of a download. --not-modified answers
every request with 304, asked or not, as a broken cache in front of a mirror may."""

import argparse
import email.utils
import hashlib
import http.server
import os
import re
import socketserver
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def log(self, status, extra=""):
        with open(self.server.options.log, "a") as log:
            log.write("%s %s range=%s status=%d%s\n" % (
                self.command, self.path, self.headers.get("Range", "-"), status, extra))

    def do_HEAD(self):
        self.serve(False)

    def do_GET(self):
        self.serve(True)

    def serve(self, body):
        options = self.server.options
        path = os.path.join(options.root, self.path.split("?")[0].lstrip("/"))
        if not os.path.isfile(path):
            self.log(404)
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        stat = os.stat(path)
        etag = '"%s"' % hashlib.sha1(("%d-%d" % (stat.st_mtime_ns, stat.st_size)).encode()).hexdigest()
        modified = email.utils.formatdate(stat.st_mtime, usegmt=True)
        if options.not_modified or self.headers.get("If-None-Match") == etag or (
                "If-None-Match" not in self.headers and
                self.headers.get("If-Modified-Since") == modified):
            self.log(304)
            self.send_response(304)
            self.send_header("ETag", etag)
            self.end_headers()
            return
        size = stat.st_size
        start, end, status = 0, size - 1, 200
        wanted = self.headers.get("Range")
        if wanted:
            match = re.fullmatch(r"bytes=(\d*)-(\d*)", wanted.strip())
            if not match or (match.group(1) == "" and match.group(2) == ""):
                self.log(416)
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if match.group(1) == "":
                start = max(0, size - int(match.group(2)))
            else:
                start = int(match.group(1))
                if match.group(2):
                    end = min(end, int(match.group(2)))
            if start >= size:
                self.log(416)
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % size)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            status = 206
        self.log(status)
        self.send_response(status)
        self.send_header("Content-Length", str(end - start + 1))
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        self.send_header("Accept-Ranges", "bytes")
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end, size))
        self.end_headers()
        if not body:
            return
        with open(path, "rb") as source:
            source.seek(start)
            left = end - start + 1
            stall = options.stall_after if (os.path.basename(path) == "velmora.vdb" and
                                            status == 200) else None
            sent = 0
            while left > 0:
                chunk = source.read(min(65536, left, stall - sent if stall else 65536))
                if not chunk:
                    break
                self.wfile.write(chunk)
                sent += len(chunk)
                left -= len(chunk)
                if stall and sent >= stall:
                    self.wfile.flush()
                    with open(options.log, "a") as log:
                        log.write("stalled after %d\n" % sent)
                    while True:
                        time.sleep(60)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--stall-after", type=int)
    parser.add_argument("--not-modified", action="store_true")
    options = parser.parse_args()
    server = Server(("127.0.0.1", options.port), Handler)
    server.options = options
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(options.port_file + ".new", "w") as out:
        out.write(str(server.server_address[1]))
    os.rename(options.port_file + ".new", options.port_file)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
