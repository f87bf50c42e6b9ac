#!/usr/bin/python3
"""A patch server on 127.0.0.1 that misbehaves on purpose, chosen by the first path segment:

  /404/...   404 with a page        /500/...   500 with a page
  /html/...  200 with an HTML page  /stall/... sends 10 of 100 bytes, then nothing
  /cut/...   version.txt: 20 bytes, cut after 10 the first time; ranges are served

It prints its port on standard output, then serves until killed. Each body byte it sends is
counted; GET /bytes answers the count."""
import http.server
import re
import socketserver
import sys
import threading
import time

VERSION = b"CompressionGameData\n"  # 20 bytes
lock = threading.Lock()
served = 0
cut_once = set()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, total=None, extra=()):
        global served
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if total is None else total))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()
        with lock:
            served += len(body)

    def do_GET(self):
        kind = self.path.lstrip("/").split("/", 1)[0]
        if self.path == "/bytes":
            self.send_body(200, str(served).encode())
        elif kind == "404":
            self.send_body(404, b"<html><body>404 Not Found</body></html>")
        elif kind == "500":
            self.send_body(500, b"<html><body>500 Internal Server Error</body></html>")
        elif kind == "html":
            self.send_body(200, b"<!DOCTYPE html><html><body>parked</body></html>")
        elif kind == "stall":
            self.send_body(200, b"0123456789", total=100)
            time.sleep(3600)
        elif kind == "cut":
            match = re.match(r"bytes=(\d+)-", self.headers.get("Range", ""))
            if match:
                start = int(match.group(1))
                self.send_body(206, VERSION[start:], extra=[
                    ("Content-Range", "bytes %d-%d/%d" % (start, len(VERSION) - 1, len(VERSION)))])
            elif self.path not in cut_once:
                cut_once.add(self.path)
                self.send_body(200, VERSION[:10], total=len(VERSION))
                self.close_connection = True
            else:
                self.send_body(200, VERSION)
        else:
            self.send_body(404, b"")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
