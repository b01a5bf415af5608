#!/usr/bin/env python3
"""A router's FTP server on loopback: runs nothing, but answers every uploaded
"<name>.auto.rsc" with "<name>.auto.log" holding the text given by --log
(read from the file named by --log-file at the moment of the upload, when
given). With --upload-log it notes every received file's name; with --cut-after
N it keeps the first N bytes of every upload (of the file --cut-only names, when given) and drops the data connection, as
a line cut half-way does. With --state it keeps what the router would hold
(routeros_state.py): a script answered as run to its end is applied as
RouterOS applies it; one answered otherwise is taken as refused at its first
line (or not run yet) and changes nothing; a queue file received whole is
noted by its digest, whatever the script's fate. A script answered as run is
run as RouterOS runs it: line by line, stopping at the first line the router
refuses with the lines before it applied, and the log says which; a log text
given that names a failing "line N" applies the lines before it.

--fault-file names a file read at each script's upload that makes the router
fail as a real one may: "refuse N" (the Nth line refused, the lines before
it applied), "lost" (the script runs whole, its log never comes), "unrun"
(nothing runs, no log), "cut N" (the upload's data connection drops after N
bytes; the router runs the whole lines it got). Empty: no fault.
Prints "PORT <n>" once it listens."""
import argparse
import errno
import json
import os
import re
import shutil
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import routeros_state  # noqa: E402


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
    ap.add_argument("--cut-only", default="", help="cut only the upload of this file name")
    ap.add_argument("--state", default="", help="file that keeps what the router holds (JSON)")
    ap.add_argument("--fault-file", default="", help="file naming how the next script fails")
    args = ap.parse_args()

    auth = DummyAuthorizer()
    auth.add_user(args.user, args.password, args.root, perm="elr" if args.read_only else "elradfmw")

    queue_files = ("config.queuesD.rsc", "config.queuesN.rsc")

    def fault():
        """The fault the next script meets: (kind, number)."""
        if not args.fault_file or not os.path.exists(args.fault_file):
            return "", 0
        with open(args.fault_file) as f:
            words = f.read().split()
        if not words:
            return "", 0
        return words[0], int(words[1]) if len(words) > 1 else 0

    def keep(name, data, text, cut=False):
        """What the router holds after receiving the file; written before the log, which the sender
        waits for. Returns the log the script leaves (None: no log)."""
        router = routeros_state.Router()
        if os.path.exists(args.state):
            with open(args.state) as f:
                router = routeros_state.Router(json.load(f))
        log = text
        if name in queue_files:
            router.files[name] = routeros_state.digest(data)
        else:
            kind, number = fault()
            script = routeros_state.decoded(data)
            if cut:
                router.script(script, whole_lines_only=True)
                log = None
            elif kind == "refuse":
                log = router.script(script, refuse_at=number)
            elif kind == "lost":
                router.script(script)
                log = None
            elif kind == "unrun":
                log = None
            elif "executed successfully" in text:
                log = router.script(script)
                log = text if log == routeros_state.SUCCESS else log
            else:
                # A log given by the test: the lines before the one it names ran.
                at = re.search(r"\bline (\d+)", text)
                if at:
                    router.script(script, refuse_at=int(at.group(1)))
        with open(args.state + ".part", "w") as f:
            json.dump(router.dump(), f, ensure_ascii=False)
        os.replace(args.state + ".part", args.state)
        return log

    class Handler(FTPHandler):
        def on_file_received(self, file):
            name = os.path.basename(file)
            if args.upload_log:
                with open(args.upload_log, "a") as f:
                    f.write(name + "\n")
                # What arrived, kept beside the log: the sender may remove the file after.
                shutil.copyfile(file, args.upload_log + "-" + name)
            script = name.endswith(".auto.rsc")
            text = args.log
            if script and args.log_file and os.path.exists(args.log_file):
                with open(args.log_file, "rb") as f:
                    text = f.read().decode("latin-1")
            if args.state and (script or name in queue_files):
                with open(file, "rb") as f:
                    text = keep(name, f.read(), text)
            if script and text is not None:
                with open(file[: -len(".rsc")] + ".log", "wb") as f:
                    f.write(text.encode("latin-1"))

        def on_incomplete_file_received(self, file):
            # A cut script: RouterOS runs what it got, up to the last whole line.
            name = os.path.basename(file)
            if args.state and name.endswith(".auto.rsc") and os.path.exists(file):
                with open(file, "rb") as f:
                    keep(name, f.read(), "", cut=True)

    class CutFile:
        """A file being uploaded that takes only the first cut_after bytes."""

        def __init__(self, f, cut_after):
            self._f = f
            self.name = f.name
            self._written = 0
            self._cut_after = cut_after

        @property
        def closed(self):
            return self._f.closed

        def write(self, data):
            keep = max(self._cut_after - self._written, 0)
            self._f.write(data[:keep])
            self._written += len(data)
            if self._written >= self._cut_after:
                raise OSError(errno.ECONNRESET, "transfer cut")
            return len(data)

        def close(self):
            self._f.close()

        def __getattr__(self, name):
            return getattr(self._f, name)

    class CutFS(AbstractedFS):
        def open(self, filename, mode):
            f = super().open(filename, mode)
            if "w" not in mode and "a" not in mode:
                return f
            kind, number = fault()
            if kind == "cut" and filename.endswith(".auto.rsc"):
                return CutFile(f, number)
            if args.cut_after <= 0 or (args.cut_only and os.path.basename(filename) != args.cut_only):
                return f
            return CutFile(f, args.cut_after)

    if args.cut_after > 0 or args.fault_file:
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
