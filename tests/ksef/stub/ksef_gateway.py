#!/usr/bin/env python3
"""A failing gateway in front of the KSeF stand-in, as a proxy or a load balancer fails.

    ksef_gateway.py --target PORT      prints "PORT <n>"; ends when its standard input closes

Every request is passed to the stand-in on 127.0.0.1:PORT and its answer back; addresses of the
stand-in in the answers (part uploads) are rewritten to the gateway's, so every request of a flow
passes here. Requests are counted from the last plan; the planned one fails in one way:

  taken-502, taken-503, taken-504   the stand-in served it; the gateway answers with its own HTML page
  refused-502                       the gateway answers with its page; the stand-in never sees it
  reset                             the stand-in served it; the connection is reset, no answer
  timeout                           the stand-in served it; the answer never comes (held "hold" seconds)
  cut                               the stand-in served it; the answer is cut in the middle of its body
  throttled                         a 429 with Retry-After: 1 of the gateway; the stand-in never sees it
  html-200                          the stand-in served it; a 200 with an HTML page comes back
  empty-200                         the stand-in served it; a 200 with no body comes back
  service-500                       the stand-in served it; a 500 with the service's own error body
  replayed-200                      the stand-in served it; the answer to the last request with the same
                                    key comes back instead (another invoice's, another session's), as a
                                    cache that keys its answers wrongly gives it
  forged-200                        the stand-in served it; a 200 with the plan's "body" comes back
  crlf-200                          the stand-in served it; its body comes back with CR LF after it and
                                    without its x-ms-meta-hash header (a rewriting proxy)
  doctype-200                       the stand-in served it; its body comes back with a DOCTYPE declaring
                                    an entity before the root, without its x-ms-meta-hash header
  rewritten-200                     the stand-in served it; its body comes back serialized anew by a
                                    proxy (the XML declaration's quotes changed, the same document),
                                    without its x-ms-meta-hash header
  twice                             the stand-in is passed the request twice (a proxy that retries);
                                    the answer to the second comes back (KSeF's "already closed" ...)

Control (not forwarded, not counted):
  POST /_gateway/plan  {"fail": n, "kind": "...", "hold": s, "body": {...}}   n counts from 1; 0 fails nothing
                       {"match": key, "occurrence": n, "kind": "..."}  the n-th request with the key
                       (and "times": m the m of them from the n-th on)
  GET  /_gateway/log   {"requests": ["POST /v2/sessions/online/{ref}/invoices", ...], "failed": "..."}
"""
import argparse
import http.client
import json
import os
import re
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

KINDS = ("taken-502", "taken-503", "taken-504", "refused-502", "reset", "timeout", "cut", "throttled",
         "html-200", "empty-200", "service-500", "replayed-200", "forged-200", "twice",
         "crlf-200", "doctype-200", "rewritten-200")

PAGE = (b"<!DOCTYPE html><html><head><title>%d %s</title></head><body><center><h1>%d %s</h1></center>"
        b"<hr><center>nginx</center></body></html>")
REASONS = {200: b"OK", 429: b"Too Many Requests", 502: b"Bad Gateway", 503: b"Service Temporarily Unavailable",
           504: b"Gateway Time-out"}


class Plan:
    def __init__(self):
        self.lock = threading.Lock()
        self.fail = 0
        self.match = ""
        self.occurrence = 1
        self.times = 1
        self.matched = 0
        self.kind = ""
        self.hold = 3.0
        self.body = b""
        # The last answer passed on for each key, whatever the plan.
        self.last = {}
        self.seen = []
        self.failed = ""

    def take(self, key):
        with self.lock:
            self.seen.append(key)
            if self.match and key == self.match:
                self.matched += 1
                if self.occurrence <= self.matched < self.occurrence + self.times:
                    self.failed = key
                    return self.kind
            if self.fail and len(self.seen) == self.fail:
                self.failed = key
                return self.kind
            return None


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "nginx"

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        self.dispatch("GET")

    def do_POST(self):
        self.dispatch("POST")

    def do_PUT(self):
        self.dispatch("PUT")

    def do_DELETE(self):
        self.dispatch("DELETE")

    def dispatch(self, method):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path.split("?", 1)[0]
        plan = self.server.plan
        if path.startswith("/_gateway/"):
            return self.control(method, path, body)
        key = "%s %s" % (method, re.sub(r"/\d{10}-\d{8}-[0-9A-F]{12}-[0-9A-F]{2}$", "/{ksef}",
                                        re.sub(r"/\d{8}-[A-Z0-9]{2}-[0-9A-F-]+", "/{ref}", path)))
        kind = plan.take(key)
        if kind == "refused-502":
            return self.page(502)
        if kind == "throttled":
            return self.page(429, {"Retry-After": "1"})
        status, headers, data = self.forward(method, body)
        if kind == "twice":
            status, headers, data = self.forward(method, body)
        with plan.lock:
            earlier = plan.last.get(key)
            plan.last[key] = (status, headers, data)
        if kind == "replayed-200" and earlier is not None:
            status, headers, data = earlier
        if kind in ("crlf-200", "doctype-200", "rewritten-200"):
            headers = [(k, v) for k, v in headers if k.lower() != "x-ms-meta-hash"]
            if kind == "rewritten-200":
                end = data.find(b"?>") if data.startswith(b"<?xml") else -1
                if end > 0:
                    data = data[:end].replace(b'"', b"'") + data[end:]
            elif kind == "crlf-200":
                data = data + b"\r\n"
            else:
                dtd = b'<!DOCTYPE Faktura [<!ENTITY firma "Dostawca">]>'
                end = data.find(b"?>") + 2 if data.startswith(b"<?xml") else 0
                data = data[:end] + dtd + data[end:]
        if kind == "forged-200":
            return self.answer(200, json.loads(plan.body))
        if kind in ("taken-502", "taken-503", "taken-504"):
            return self.page(int(kind[-3:]))
        if kind == "html-200":
            return self.page(200)
        if kind == "service-500":
            return self.answer(500, {"title": "Internal Server Error", "status": 500,
                                     "detail": "Wystąpił nieoczekiwany błąd serwera."})
        if kind == "empty-200":
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "reset":
            return self.reset()
        if kind == "timeout":
            time.sleep(plan.hold)
            return self.reset()
        self.send_response(status)
        for k, v in headers:
            if k.lower() not in ("content-length", "connection", "transfer-encoding", "server", "date"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if kind == "cut":
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            return self.reset()
        self.wfile.write(data)

    def forward(self, method, body):
        conn = http.client.HTTPConnection("127.0.0.1", self.server.target, timeout=120)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
        conn.request(method, self.path, body=body, headers=headers)
        r = conn.getresponse()
        data = r.read()
        conn.close()
        own = ("http://127.0.0.1:%d" % self.server.server_address[1]).encode()
        data = data.replace(("http://127.0.0.1:%d" % self.server.target).encode(), own)
        return r.status, r.getheaders(), data

    def page(self, status, extra=None):
        reason = REASONS.get(status, b"Error")
        data = PAGE % (status, reason, status, reason)
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def reset(self):
        self.close_connection = True
        try:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
        except OSError:
            pass

    def control(self, method, path, body):
        plan = self.server.plan
        if path == "/_gateway/plan" and method == "POST":
            p = json.loads(body or b"{}")
            if p.get("kind", "") not in KINDS + ("",):
                return self.answer(400, {"error": "unknown kind %s" % p.get("kind")})
            with plan.lock:
                plan.fail, plan.kind = int(p.get("fail", 0)), p.get("kind", "")
                plan.match = p.get("match", "")
                plan.occurrence, plan.matched = int(p.get("occurrence", 1)), 0
                plan.times = int(p.get("times", 1))
                plan.hold = float(p.get("hold", plan.hold))
                plan.body = json.dumps(p.get("body", {})).encode()
                plan.seen, plan.failed = [], ""
            return self.answer(200, {"kinds": list(KINDS)})
        if path == "/_gateway/log" and method == "GET":
            with plan.lock:
                return self.answer(200, {"requests": plan.seen, "failed": plan.failed})
        return self.answer(404, {"error": "unknown command"})

    def answer(self, status, obj):
        data = json.dumps(obj).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--target", type=int, required=True, help="port of the KSeF stand-in on 127.0.0.1")
    args = ap.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.target = args.target
    server.plan = Plan()
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=lambda: (sys.stdin.buffer.read(), os._exit(0)), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
