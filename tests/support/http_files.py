#!/usr/bin/env python3
"""A static web server on loopback for a folder of files. A file "<name>.redirect"
makes "<name>" answer 302 with the address the file holds; a file "<name>.hang"
makes "<name>" read the request and never answer; a file "<name>.trickle" makes
"<name>" answer one byte every 0.1 s for as long as the client listens; a folder answers with its
index.html without a redirect. A POST to "<name>" is recorded as one JSON line
(path, decoded query, user agent, content type, body) appended to
"<name>.posted" and answered with the file "<name>". Prints "PORT <n>" once it
listens. With --tls-cert and --tls-key it speaks HTTPS."""
import argparse
import functools
import http.server
import json
import os
import ssl
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def setup(self):
        if hasattr(self.request, "do_handshake"):
            self.request.do_handshake()
        super().setup()

    def send_head(self):
        if os.path.isfile(self.translate_path(self.path) + ".hang"):
            while True:
                time.sleep(60)
        if os.path.isfile(self.translate_path(self.path) + ".trickle"):
            self.send_response(200)
            self.send_header("Content-Length", "1000000")
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                return None
        target = self.translate_path(self.path) + ".redirect"
        if os.path.isfile(target):
            with open(target) as f:
                location = f.read().strip()
            self.send_response(302)
            self.send_header("Location", location)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        # A folder answers with its index.html at once: a redirect to the same
        # path with "/" would be a redirect to plain http.
        if os.path.isdir(self.translate_path(self.path)) and not self.path.endswith("/"):
            self.path += "/"
        return super().send_head()

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        url = urllib.parse.urlsplit(self.path)
        target = self.translate_path(url.path)
        record = {
            "path": url.path,
            "query": dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True)),
            "user_agent": self.headers.get("User-Agent"),
            "content_type": self.headers.get("Content-Type"),
            "body": body.decode("utf-8", "replace"),
        }
        with open(target + ".posted", "a", encoding="utf-8") as f:
            f.write(json.dumps(record, ensure_ascii=False) + "\n")
        if not os.path.isfile(target):
            self.send_error(404)
            return
        with open(target, "rb") as f:
            answer = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    def log_message(self, *args):
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--directory", required=True)
    ap.add_argument("--tls-cert")
    ap.add_argument("--tls-key")
    args = ap.parse_args()
    handler = functools.partial(Handler, directory=args.directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    if args.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.tls_cert, args.tls_key)
        # The handshake in the request's thread, so a silent client blocks no other.
        server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
