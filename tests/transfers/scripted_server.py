#!/usr/bin/python3
"""An HTTP server on 127.0.0.1 whose answers to a file change from one request to the next, for
retry and resume tests. Usage: scripted_server.py PORT ROOT REQUEST_LOG

The path names a file below ROOT (repeated slashes count as one); the start of the file's
name after its "_" chooses the script:
  flaky     1st request: 404 with a page starting "<!DOCTYPE"; 2nd: 200 with such a page; then
            the file
  cut       1st: announces the whole file, sends half of it and closes; later requests get
            what their Range asks for (206)
  norange   1st as cut; later requests get the whole file (200), ranges ignored
  anything else: the file.
Each request is appended to REQUEST_LOG as "<path without query> <Range header or ->"."""
import http.server
import os
import re
import socketserver
import sys
import threading

port, root, log_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
lock = threading.Lock()
seen = {}
PAGE = b"<!DOCTYPE html><html><body>not here</body></html>"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, length=None, extra=()):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        byte_range = self.headers.get("Range")
        with lock:
            count = seen.get(path, 0) + 1
            seen[path] = count
            with open(log_path, "a") as log:
                log.write("%s %s\n" % (path, byte_range or "-"))
        name = re.sub("/+", "/", path).lstrip("/")
        base = name.rsplit("/", 1)[-1].lstrip("_")
        kind = next((k for k in ("flaky", "cut", "norange") if base.startswith(k)), "plain")
        try:
            with open(os.path.join(root, name), "rb") as f:
                data = f.read()
        except OSError:
            self.answer(404, PAGE)
            return
        if kind == "flaky" and count == 1:
            self.answer(404, PAGE)
        elif kind == "flaky" and count == 2:
            self.answer(200, PAGE)
        elif kind in ("cut", "norange") and count == 1:
            self.answer(200, data[: len(data) // 2], length=len(data))
            self.close_connection = True
        elif kind == "cut" and byte_range:
            start = int(re.match(r"bytes=(\d+)-", byte_range).group(1))
            self.answer(206, data[start:], extra=[
                ("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))])
        else:
            self.answer(200, data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


Server(("127.0.0.1", port), Handler).serve_forever()
