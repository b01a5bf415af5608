"""The service's request limits (sliding windows per endpoint class and context) for the KSeF stand-in."""
import math
import re
import time
from collections import deque

# (method, path pattern under /v2, class, (per second, per minute, per hour)); None: no limit of that window.
# Metadata queries and exports share one budget, as the service counts them together.
CLASSES = [
    ("POST", r"/sessions/online", "online-session", (10, 30, 120)),
    ("POST", r"/sessions/online/[^/]+/close", "online-session", (10, 30, 120)),
    ("POST", r"/sessions/online/[^/]+/invoices", "online-send", (10, 30, 180)),
    ("POST", r"/sessions/batch", "batch-session", (10, 20, 60)),
    ("POST", r"/sessions/batch/[^/]+/close", "batch-session", (10, 20, 60)),
    ("GET", r"/sessions/[^/]+/invoices/[^/]+/upo", "session-other", (10, 120, 1200)),
    ("GET", r"/sessions/[^/]+/invoices/failed", "session-list", (10, 20, 200)),
    ("GET", r"/sessions/[^/]+/invoices/[^/]+", "invoice-status", (30, 120, 1200)),
    ("GET", r"/sessions/[^/]+/invoices", "session-list", (10, 20, 200)),
    ("GET", r"/sessions", "sessions", (5, 10, 60)),
    ("GET", r"/sessions/.*", "session-other", (10, 120, 1200)),
    ("POST", r"/invoices/query/metadata", "invoice-query", (8, 16, 20)),
    ("POST", r"/invoices/exports", "invoice-query", (8, 16, 20)),
    ("GET", r"/invoices/exports/[^/]+", "export-status", (10, 60, 600)),
    ("GET", r"/invoices/ksef/[^/]+", "invoice-download", (8, 16, 64)),
    ("POST", r"/auth/challenge", "public", (60, None, None)),
    ("POST", r"/auth/(xades-signature|ksef-token|token/redeem|token/refresh)", "auth", (60, None, None)),
    ("GET", r"/auth/[^/]+", "auth", (60, None, None)),
    ("GET", r"/security/public-key-certificates", "public", (60, None, None)),
]
OTHER = ("other", (10, 30, 120))  # anything else protected, DELETE /auth/sessions/current included
WINDOWS = (1, 60, 3600)


def limit_class(method, path):
    if not path.startswith("/v2/"):
        return None  # upload and download addresses are outside the limits
    p = path[3:]
    for meth, pattern, name, limits in CLASSES:
        if meth == method and re.fullmatch(pattern, p):
            return name, limits
    return OTHER


class Limits:
    def __init__(self):
        self.seen = {}  # (class, context) -> deque of admitted request times

    def admit(self, method, path, context, config):
        """None when the request may go; else the Retry-After in seconds."""
        if not config.get("limits"):
            return None
        cls = limit_class(method, path)
        if cls is None:
            return None
        name, limits = cls
        scale = float(config.get("timeScale", 1.0))
        t = time.monotonic()
        q = self.seen.setdefault((name, context), deque())
        longest = max(w for w, n in zip(WINDOWS, limits) if n is not None) * scale
        while q and t - q[0] >= longest:
            q.popleft()
        wait = 0.0
        for window, limit in zip(WINDOWS, limits):
            if limit is None:
                continue
            span = window * scale
            inside = [x for x in q if t - x < span]
            if len(inside) >= limit:
                # Free again when the oldest request of the window leaves it.
                wait = max(wait, inside[-limit] + span - t)
        if wait > 0:
            return max(1, math.ceil(wait))
        q.append(t)
        return None
