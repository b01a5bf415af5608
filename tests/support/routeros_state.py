#!/usr/bin/env python3
"""What a MikroTik router holds of the objects the office sends it: the lines
of a script applied in order as RouterOS applies them (add, remove by a find,
the tagged removals, the foreach loops), and the digests of the queue files it
last received. Used by ftp_router.py for what the router receives, and run by
the tests' check to compare it with the router's stored configuration:

  routeros_state.py compare STATE STORED [STORED...] [--files]

STORED is a UTF-8 file of one router's stored lines (MTconf, in order). Prints
every difference and exits 1 when there is one."""
import hashlib
import json
import re
import sys

MENU = r"(/(?:ip arp|ip dhcp-server lease|queue simple|ip firewall address-list|ip firewall nat|ppp secret|ip address))"
FIND = r"find(?P<f>(?: [^\]]*)?)"
R_TAGGED = re.compile(
    r'^:foreach i in=\[' + MENU + r' find\] do=\{:if \("\." \. \[:find \[\1 get \$i comment\] "orlix4sql"\] '
    r'\. "\."!="\.\."\) do=\{\1 remove \$i\}\}$')
R_FOREACH = re.compile(r'^:foreach i in=\[' + MENU + r' ' + FIND + r'\] do=\{\1 remove \$i;\}$')
R_IF = re.compile(r'^:if \(\[' + MENU + r' ' + FIND + r'\] != "" \) do=\{:foreach i in=\[\1 find(?P=f)\] '
                  r'do=\{\1 remove \$i;\}\}$')
R_REMOVE = re.compile(r'^' + MENU + r' remove \[(?:\1 )?' + FIND + r'\]$')
R_ADD = re.compile(r'^' + MENU + r' add (?P<a>.*)$')
R_SET = re.compile(r'^/queue simple set \[find name=(?P<n>"(?:[^"\\]|\\.)*"|\S+)\] (?P<a>.*)$')

# What RouterOS holds once within a menu: a second add of it is refused.
UNIQUE = {
    "/ip arp": ("address", "interface"),
    "/ip dhcp-server lease": ("mac-address", "server"),
    "/queue simple": ("name",),
    "/ip firewall address-list": ("list", "address"),
    "/ppp secret": ("name",),
    "/ip address": ("address", "interface"),
}

SUCCESS = "  Script file loaded and executed successfully\r\n"

ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\", "$": "$", "?": "?", "_": " "}


def value(text, at):
    """The value starting at text[at]: a quoted one with its escapes, or a word. Returns (value, next)."""
    if at < len(text) and text[at] == '"':
        out, i = [], at + 1
        while i < len(text) and text[i] != '"':
            if text[i] == "\\" and i + 1 < len(text):
                c = text[i + 1]
                if c in ESCAPES:
                    out.append(ESCAPES[c])
                    i += 2
                    continue
                if re.match(r"[0-9A-Fa-f]{2}", text[i + 1:i + 3]):
                    out.append(chr(int(text[i + 1:i + 3], 16)))
                    i += 3
                    continue
                raise ValueError("unknown escape in " + text)
            out.append(text[i])
            i += 1
        if i >= len(text):
            raise ValueError("unterminated quote in " + text)
        return "".join(out), i + 1
    end = text.find(" ", at)
    end = len(text) if end < 0 else end
    return text[at:end], end


def arguments(text):
    args, i = {}, 0
    while i < len(text):
        if text[i] == " ":
            i += 1
            continue
        eq = text.find("=", i)
        if eq < 0:
            raise ValueError("an argument without a value: " + text[i:])
        key = text[i:eq]
        v, i = value(text, eq + 1)
        args[key] = v
    return args


def matches(obj, find):
    find = find.strip()
    if find == "":
        return True
    if find == "dynamic":
        return False  # the office adds no dynamic object
    key, sep, rest = find.partition("=")
    if not sep:
        raise ValueError("unknown find: " + find)
    v, end = value(rest, 0)
    if rest[end:].strip():
        raise ValueError("unknown find: " + find)
    return obj.get(key) == v


class Router:
    def __init__(self, state=None):
        state = state or {}
        self.objects = state.get("objects", {})
        self.files = state.get("files", {})
        self.errors = state.get("errors", [])
        self.running = False  # a script run checks what the stored lines alone cannot

    def dump(self):
        return {"objects": self.objects, "files": self.files, "errors": self.errors}

    def remove(self, menu, keep):
        gone = [o for o in self.objects.get(menu, []) if not keep(o)]
        self.objects[menu] = [o for o in self.objects.get(menu, []) if keep(o)]
        if menu == "/queue simple":
            # RouterOS holds a queue's parent by the object, not by its name: the
            # queues under a removed one keep a reference to nothing, even when a
            # queue of that name is added again.
            names = {o.get("name") for o in gone}
            for o in self.objects.get(menu, []):
                if o.get("parent") in names:
                    o["parent"] = "*unknown"

    def line(self, line):
        """Applies one line; returns the reason RouterOS would refuse it with (and stop there), or None.
        A refusal is noted as an error: the office's script should never have carried it."""
        m = R_TAGGED.match(line)
        if m:
            self.remove(m.group(1), lambda o: "orlix4sql" not in o.get("comment", ""))
            return
        for r in (R_FOREACH, R_IF, R_REMOVE):
            m = r.match(line)
            if m:
                f = m.group("f")
                self.remove(m.group(1), lambda o: not matches(o, f))
                return
        m = R_ADD.match(line)
        if m:
            menu, obj = m.group(1), arguments(m.group("a"))
            key = UNIQUE.get(menu)
            if key and any(all(o.get(k) == obj.get(k) for k in key) for o in self.objects.get(menu, [])):
                self.errors.append("failure: already have such entry: " + line)
                return "failure: already have such entry"
            if self.running and menu == "/queue simple" and "parent" in obj and obj["parent"] != "none" and not any(
                    o.get("name") == obj["parent"] for o in self.objects.get(menu, [])):
                self.errors.append("input does not match any value of parent: " + line)
                return "input does not match any value of parent"
            self.objects.setdefault(menu, []).append(obj)
            return None
        # Other commands (the router's own added lines) hold nothing kept here; a line of
        # these menus in a form not known here is a fault of the stand-in or of the script.
        if re.match(MENU + r" ", line) or line.startswith((":foreach", ":if")):
            self.errors.append("line not understood: " + line)
            return "syntax error"
        return None

    def script(self, text, refuse_at=0, whole_lines_only=False):
        """Runs a script as RouterOS does: line by line, stopping at the first line it refuses, with
        the lines before it applied. refuse_at > 0 makes that line (counted among the non-empty
        ones) refused whatever it holds. whole_lines_only leaves out a last line with no line break
        (a file cut part-way). Returns the log RouterOS writes: success, or the refusal and its line."""
        lines = text.replace("\r\n", "\n").split("\n")
        if whole_lines_only and lines:
            lines = lines[:-1]
        self.running = True
        try:
            return self._run(lines, refuse_at)
        finally:
            self.running = False

    def _run(self, lines, refuse_at):
        number = 0
        for raw in lines:
            if not raw.strip():
                continue
            number += 1
            if number == refuse_at:
                return "failure: refused by the router\r\nline %d\r\n" % number
            try:
                why = self.line(raw.strip())
            except ValueError as e:
                self.errors.append("line not understood (%s): %s" % (e, raw.strip()))
                why = "syntax error"
            if why:
                return "%s\r\nline %d\r\n" % (why, number)
        return SUCCESS


def decoded(data):
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError:
        return data.decode("cp1250")


def digest(data):
    return hashlib.sha1(data).hexdigest()


# A stored row of an object whose state on the router is not known (a script
# refused part-way or never confirmed): the mark, then the line it was.
UNKNOWN = "#NIEZNANY# "


def canonical(objects, skip_hazard, unknown=frozenset()):
    out = []
    for menu, items in objects.items():
        for o in items:
            if skip_hazard and menu == "/ip firewall address-list" and o.get("list") == "hazard":
                continue
            if o.get("comment") in unknown:
                continue
            out.append(menu + " " + json.dumps(o, sort_keys=True, ensure_ascii=False))
    return sorted(out)


def compare(state_path, stored_paths, files):
    with open(state_path) as f:
        router = Router(json.load(f))
    expected = Router()
    stored_files = {}
    unknown = set()
    for path in stored_paths:
        seen = set()  # a line stored twice is one object on the router
        with open(path, encoding="utf-8") as f:
            for line in f.read().split("\n"):
                if line in seen:
                    continue
                seen.add(line)
                if line.startswith("#DZIEN# "):
                    stored_files["config.queuesD.rsc"] = line.split(" ", 1)[1]
                elif line.startswith("#NOC# "):
                    stored_files["config.queuesN.rsc"] = line.split(" ", 1)[1]
                elif line.startswith(UNKNOWN):
                    unknown.add(line[line.rfind("comment=") + 8:])
                elif line and not line.startswith("#"):
                    expected.line(line)
    problems = ["the router refused: " + e for e in router.errors]
    problems += ["stored lines the router would refuse: " + e for e in expected.errors]
    have = canonical(router.objects, True, unknown)
    want = canonical(expected.objects, True, unknown)
    problems += ["on the router, not stored: " + o for o in sorted(set(have) - set(want))]
    problems += ["stored, not on the router: " + o for o in sorted(set(want) - set(have))]
    if files:
        for name in ("config.queuesD.rsc", "config.queuesN.rsc"):
            if stored_files.get(name) != router.files.get(name):
                problems.append("%s: stored %s, on the router %s" %
                                (name, stored_files.get(name), router.files.get(name)))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    args = sys.argv[1:]
    if len(args) < 2 or args[0] != "compare":
        print(__doc__)
        sys.exit(2)
    want_files = "--files" in args
    paths = [a for a in args[1:] if a != "--files"]
    sys.exit(compare(paths[0], paths[1:], want_files))
