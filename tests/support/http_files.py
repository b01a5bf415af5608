#!/usr/bin/env python3
"""A static web server on loopback for a folder of files. A file "<name>.redirect"
makes "<name>" answer 302 with the address the file holds; a folder answers
with its index.html without a redirect. Prints "PORT <n>"
once it listens."""
import argparse
import functools
import http.server
import os


class Handler(http.server.SimpleHTTPRequestHandler):
    def send_head(self):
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

    def log_message(self, *args):
        pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--directory", required=True)
    args = ap.parse_args()
    handler = functools.partial(Handler, directory=args.directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
