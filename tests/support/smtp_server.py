#!/usr/bin/python3
"""Loopback SMTP server for the mail tests.

Accepts AUTH LOGIN/PLAIN with one fixed account, records every accepted
message as NNNN.eml (raw) and NNNN.json (decoded with Python's own e-mail
parser, so the tests do not check our MIME writer with our own reader), and
appends one line per login attempt to auth.log and one line per connection
and envelope command to session.log ("<connection> CONNECT|MAIL|RSET|QUIT"),
so a test can count connections and logins. The --drop-* options close the
connection once, at a chosen point, as a server that goes away does; --drop-at and
--refuse-at do so, or refuse (with --refusal's reply when given), at a stage of the
session, --cut-at closes it after the first line of a many-line success reply, and
--stall-at answers nothing there (greeting, ehlo, starttls, auth, mail, rcpt, data:
the command; end: after the message data). Prints "PORT <n>" once it listens on
127.0.0.1 (port 0 = any free port) and runs until stdin closes.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import ssl
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


STAGES = ["greeting", "ehlo", "starttls", "auth", "mail", "rcpt", "data", "end"]
REFUSALS = {
    "greeting": "554 5.3.2 Service not available",
    "ehlo": "550 5.7.1 Greeting refused",
    "starttls": "454 4.7.0 TLS not available now",
    "auth": "535 5.7.8 Authentication credentials invalid",
    "mail": "550 5.7.1 Sender refused",
    "rcpt": "550 5.1.1 Recipient refused",
    "data": "554 5.5.1 Transaction refused",
    "end": "554 5.6.0 Message refused",
}


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True)
    p.add_argument("--user", default="biuro")
    p.add_argument("--password", default="tajne")
    p.add_argument("--logins-allowed", type=int, default=-1,
                   help="refuse every login after this many good ones (-1 = no limit)")
    p.add_argument("--refuse-rcpt", action="append", default=[])
    p.add_argument("--refuse-data-to", action="append", default=[])
    p.add_argument("--no-auth", action="store_true", help="do not offer AUTH at all, not even over TLS")
    p.add_argument("--auth-required", action="store_true",
                   help="refuse MAIL FROM (530) until the client has logged in")
    p.add_argument("--no-8bitmime", action="store_true", help="do not list 8BITMIME after EHLO")
    p.add_argument("--auth-connections", type=int, default=0,
                   help="offer AUTH on the first N connections only (0 = on all)")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--starttls", action="store_true", help="offer STARTTLS (AUTH offered before it too)")
    p.add_argument("--implicit-tls", action="store_true", help="TLS from the first byte")
    p.add_argument("--drop-after", type=int, default=0,
                   help="close the connection right after accepting message N")
    p.add_argument("--drop-on-mail", type=int, default=0,
                   help="close the connection without an answer to the Nth MAIL FROM")
    p.add_argument("--drop-in-data", type=int, default=0,
                   help="close the connection without an answer when the data of the Nth message "
                        "has arrived; the message is not kept")
    p.add_argument("--drop-at", choices=STAGES,
                   help="close the connection without an answer the first time the stage is reached")
    p.add_argument("--refuse-at", choices=STAGES,
                   help="refuse the first time the stage is reached (a refused greeting ends the connection)")
    p.add_argument("--refusal", help="the reply --refuse-at gives instead of its stage's usual one")
    p.add_argument("--cut-at", choices=STAGES,
                   help="the first time the stage is reached, send the first line of a many-line success "
                        "reply (\"250-...\") and close the connection; at end the message is kept")
    p.add_argument("--stall-at", choices=STAGES,
                   help="the first time the stage is reached, answer nothing and keep the connection open")
    return p.parse_args()


class Recorder:
    def __init__(self, args):
        self.args = args
        self.count = 0
        self.good_logins = 0
        self.connections = 0
        self.mails = 0
        self.datas = 0
        self.stages_done = set()

    def stage_action(self, stage):
        """"drop", "refuse", "cut", "stall" or None: each acts once, the first time its stage is reached."""
        for action, at in (("drop", self.args.drop_at), ("refuse", self.args.refuse_at),
                           ("cut", self.args.cut_at), ("stall", self.args.stall_at)):
            if at == stage and stage not in self.stages_done:
                self.stages_done.add(stage)
                return action
        return None

    def log_session(self, server, what):
        with open(os.path.join(self.args.dir, "session.log"), "a", encoding="utf-8") as f:
            f.write(f"{server.orlix_connection} {what}\n")

    def connected(self, server):
        self.connections += 1
        server.orlix_connection = self.connections
        self.log_session(server, "CONNECT")

    @staticmethod
    def drop(server):
        # No answer: the client sees the connection end.
        server.transport.close()
        raise asyncio.CancelledError()

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.log_session(server, "MAIL")
        self.mails += 1
        if self.mails == self.args.drop_on_mail:
            self.drop(server)
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RSET(self, server, session, envelope):
        self.log_session(server, "RSET")
        return "250 OK"

    async def handle_QUIT(self, server, session, envelope):
        self.log_session(server, "QUIT")
        return "221 Bye"

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        # Every greeting is noted, so a test can tell the client never spoke.
        session.host_name = hostname
        tls = server.transport.get_extra_info("ssl_object") is not None
        with open(os.path.join(self.args.dir, "commands.log"), "a", encoding="utf-8") as f:
            f.write(f"EHLO {hostname} tls={int(tls)}\n")
        later = 0 < self.args.auth_connections < server.orlix_connection
        if self.args.no_auth or later:
            responses = [r for r in responses if not r.startswith("250-AUTH")]
        if self.args.no_8bitmime:
            responses = [r for r in responses if r != "250-8BITMIME"]
        return responses

    def log_auth(self, line):
        with open(os.path.join(self.args.dir, "auth.log"), "a", encoding="utf-8") as f:
            f.write(line + "\n")

    def authenticator(self, server, session, envelope, mechanism, auth_data):
        tls = server.transport.get_extra_info("ssl_object") is not None
        ok = isinstance(auth_data, LoginPassword) \
            and auth_data.login.decode() == self.args.user \
            and auth_data.password.decode() == self.args.password
        if ok and 0 <= self.args.logins_allowed <= self.good_logins:
            ok = False
        if ok:
            self.good_logins += 1
        user = auth_data.login.decode() if isinstance(auth_data, LoginPassword) else ""
        self.log_auth(f"{'ok' if ok else 'refused'} {mechanism} {user} tls={int(tls)}")
        session.orlix_tls = tls
        return AuthResult(success=ok, handled=False)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.args.refuse_rcpt:
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if any(r in self.args.refuse_data_to for r in envelope.rcpt_tos):
            return "554 5.6.0 Message refused"
        action = self.stage_action("end")
        if action == "drop":
            self.drop(server)
        if action == "refuse":
            return REFUSALS["end"]
        self.datas += 1
        if self.datas == self.args.drop_in_data:
            self.drop(server)
        self.count += 1
        if self.count == self.args.drop_after:
            # Closed once the answer below has gone out.
            asyncio.get_running_loop().call_soon(server.transport.close)
        base = os.path.join(self.args.dir, "%04d" % self.count)
        raw = envelope.original_content or envelope.content
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        parts = []
        for part in msg.walk():
            if part.is_multipart():
                continue
            disp = part.get("Content-Disposition")
            filename = None
            if disp is not None:
                filename = part["Content-Disposition"].params.get("filename")
            payload = part.get_payload(decode=True) or b""
            parts.append({
                "content_type": part.get_content_type(),
                "charset": part.get_content_charset(),
                "filename": filename,
                "name": part["Content-Type"].params.get("name") if part["Content-Type"] else None,
                "data_b64": base64.b64encode(payload).decode(),
                "text": part.get_content() if part.get_content_maintype() == "text" else None,
            })
        info = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "auth_tls": getattr(session, "orlix_tls", None),
            "authenticated": bool(session.authenticated),
            "content_type": msg.get_content_type(),
            "headers": {k: str(v) for k, v in msg.items()},
            "subject": str(msg["Subject"]),
            "parts": parts,
        }
        with open(base + ".json", "w", encoding="utf-8") as f:
            json.dump(info, f, ensure_ascii=False, indent=1)
        if action == "cut":
            # Taken and kept, but the answer ends after its first line.
            await server.push("250-2.0.0 Message accepted")
            self.drop(server)
        return "250 Message accepted"


class StagedSMTP(SMTP):
    """Drops or refuses a stage of the session as --drop-at and --refuse-at say."""

    def __init__(self, handler, **kw):
        super().__init__(handler, **kw)
        self.orlix_greeted = False

    async def orlix_stopped(self, stage):
        """True when this stage was dropped or refused: the command goes no further."""
        action = self.event_handler.stage_action(stage)
        if action == "stall":
            # A server that hangs: the client gives up, not the server.
            await asyncio.sleep(3600)
        if action == "drop":
            Recorder.drop(self)
        if action == "refuse":
            await super().push(self.event_handler.args.refusal or REFUSALS[stage])
            if stage == "greeting":
                Recorder.drop(self)
            return True
        if action == "cut":
            await super().push(("220-" if stage == "greeting" else "250-") + "smtp.test")
            Recorder.drop(self)
        return False

    async def push(self, status):
        # The first line of a connection is its greeting.
        if not self.orlix_greeted:
            self.orlix_greeted = True
            if await self.orlix_stopped("greeting"):
                return
        await super().push(status)

    async def smtp_EHLO(self, hostname):
        if not await self.orlix_stopped("ehlo"):
            await super().smtp_EHLO(hostname)

    async def smtp_STARTTLS(self, arg):
        if not await self.orlix_stopped("starttls"):
            await super().smtp_STARTTLS(arg)

    async def smtp_AUTH(self, arg):
        if not await self.orlix_stopped("auth"):
            await super().smtp_AUTH(arg)

    async def smtp_MAIL(self, arg):
        if not await self.orlix_stopped("mail"):
            await super().smtp_MAIL(arg)

    async def smtp_RCPT(self, arg):
        if not await self.orlix_stopped("rcpt"):
            await super().smtp_RCPT(arg)

    async def smtp_DATA(self, arg):
        if not await self.orlix_stopped("data"):
            await super().smtp_DATA(arg)


def make_context(args):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.cert, args.key)
    return ctx


async def main():
    args = parse_args()
    os.makedirs(args.dir, exist_ok=True)
    rec = Recorder(args)
    ctx = make_context(args) if (args.starttls or args.implicit_tls) else None

    def factory():
        kw = dict(hostname="smtp.test", auth_require_tls=False)
        if not args.no_auth:
            kw["authenticator"] = rec.authenticator
        if args.starttls:
            kw["tls_context"] = ctx
        if args.auth_required:
            kw["auth_required"] = True
        smtp = StagedSMTP(rec, **kw)
        rec.connected(smtp)
        return smtp

    loop = asyncio.get_running_loop()
    server = await loop.create_server(factory, host="127.0.0.1", port=0,
                                      ssl=ctx if args.implicit_tls else None)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)

    stop = asyncio.Event()

    def watch_stdin():
        sys.stdin.read()
        loop.call_soon_threadsafe(stop.set)

    threading.Thread(target=watch_stdin, daemon=True).start()
    await stop.wait()
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
