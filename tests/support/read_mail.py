#!/usr/bin/env python3
"""Reads one message (raw bytes on stdin) with Python's standard mail parser,
as a mail client built on it would, and prints what it found as JSON: every
defect the parser noted (message, parts and each header), the parts with their
file names and texts, and the longest header line."""
import email
import email.policy
import json
import sys


def header_defects(part):
    out = []
    for name, value in part.items():
        for d in getattr(value, "defects", ()):
            out.append("%s: %s: %s" % (name, type(d).__name__, d))
    return out


def main():
    raw = sys.stdin.buffer.read()
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    defects = ["message: %s: %s" % (type(d).__name__, d) for d in msg.defects]
    defects += header_defects(msg)
    parts = []
    for part in msg.walk():
        if part is not msg:
            defects += ["part: %s: %s" % (type(d).__name__, d) for d in part.defects]
            defects += header_defects(part)
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        parts.append({
            "content_type": part.get_content_type(),
            "transfer_encoding": part.get("Content-Transfer-Encoding", ""),
            "filename": part.get_filename(),
            "type_name": part.get_param("name"),
            "size": len(payload),
            "text": part.get_content() if part.get_content_maintype() == "text" else None,
            "raw_body": part.get_payload(decode=False) if not part.is_multipart() else None,
        })
    # Header lines of the message and of every part: from the start or a
    # boundary line to the first empty line.
    boundaries = set()
    for part in msg.walk():
        if part.is_multipart() and part.get_boundary():
            boundaries.add(b"--" + part.get_boundary().encode())
    longest = 0
    in_header = True
    for line in raw.split(b"\r\n"):
        if line.rstrip(b"-") in boundaries or line in boundaries:
            in_header = True
            continue
        if in_header:
            if line == b"":
                in_header = False
            else:
                longest = max(longest, len(line))
    print(json.dumps({
        "defects": defects,
        "subject": str(msg["Subject"]),
        "from": str(msg["From"]),
        "parts": parts,
        "longest_header_line": longest,
    }, ensure_ascii=False))


if __name__ == "__main__":
    main()
