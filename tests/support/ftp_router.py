#!/usr/bin/env python3
"""A router's FTP server on loopback: runs nothing, but answers every uploaded
"<name>.auto.rsc" with "<name>.auto.log" holding the text given by --log
(read from the file named by --log-file at the moment of the upload, when
given). With --upload-log it notes every received file's name; with --cut-after
N it keeps the first N bytes of every upload and drops the data connection, as
a line cut half-way does. Prints "PORT <n>" once it listens."""
import argparse
import errno
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--log", default="")
    ap.add_argument("--log-file", default="")
    ap.add_argument("--read-only", action="store_true", help="refuse every upload and delete")
    ap.add_argument("--upload-log", default="", help="file that gets the name of every upload, in order")
    ap.add_argument("--cut-after", type=int, default=0, help="bytes of an upload kept before the cut")
    args = ap.parse_args()

    auth = DummyAuthorizer()
    auth.add_user(args.user, args.password, args.root, perm="elr" if args.read_only else "elradfmw")

    class Handler(FTPHandler):
        def on_file_received(self, file):
            if args.upload_log:
                with open(args.upload_log, "a") as f:
                    f.write(os.path.basename(file) + "\n")
            if file.endswith(".auto.rsc"):
                text = args.log
                if args.log_file and os.path.exists(args.log_file):
                    with open(args.log_file, "rb") as f:
                        text = f.read().decode("latin-1")
                with open(file[: -len(".rsc")] + ".log", "wb") as f:
                    f.write(text.encode("latin-1"))

    class CutFile:
        """A file being uploaded that takes only the first cut_after bytes."""

        def __init__(self, f):
            self._f = f
            self.name = f.name
            self._written = 0

        @property
        def closed(self):
            return self._f.closed

        def write(self, data):
            keep = max(args.cut_after - self._written, 0)
            self._f.write(data[:keep])
            self._written += len(data)
            if self._written >= args.cut_after:
                raise OSError(errno.ECONNRESET, "transfer cut")
            return len(data)

        def close(self):
            self._f.close()

        def __getattr__(self, name):
            return getattr(self._f, name)

    class CutFS(AbstractedFS):
        def open(self, filename, mode):
            f = super().open(filename, mode)
            return CutFile(f) if "w" in mode or "a" in mode else f

    if args.cut_after > 0:
        Handler.abstracted_fs = CutFS
    Handler.authorizer = auth
    Handler.passive_ports = None
    Handler.masquerade_address = None
    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    import logging
    logging.basicConfig(level=logging.ERROR)
    main()
