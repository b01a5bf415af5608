#!/usr/bin/python3
"""Loopback SOCKS5 proxy for the tests (RFC 1928, no authentication).

It resolves only the names it is given with --host NAME=ADDRESS, as a proxy
whose own resolver knows them; a request for another name is answered with
--unknown-reply (4 "host unreachable" unless told). --reply N answers every
request with N and connects nowhere (1 general failure, 4 host unreachable).
A request for an address is connected to; one refused is answered with 5.
Every request is appended to --log as "CONNECT <name or address>:<port>".
--http N makes it an HTTP proxy instead: a CONNECT is answered with status N
(200 connects as above). --stall reads the first request and never answers;
--drop closes the connection after it.
Prints "PORT <n>" once it listens on 127.0.0.1 and runs until stdin closes.
"""
import argparse
import asyncio
import socket
import struct
import sys
import threading


def parse_args():
    p = argparse.ArgumentParser()
    p.add_argument("--host", action="append", default=[], help="NAME=ADDRESS the proxy resolves")
    p.add_argument("--reply", type=int, default=0, help="answer every request with this code (0: serve)")
    p.add_argument("--unknown-reply", type=int, default=4, help="the answer for a name not given")
    p.add_argument("--http", type=int, default=0, help="an HTTP proxy answering CONNECT with this status")
    p.add_argument("--stall", action="store_true", help="read the first request, never answer it")
    p.add_argument("--drop", action="store_true", help="read the first request, close without an answer")
    p.add_argument("--log", required=True)
    return p.parse_args()


async def pipe(reader, writer):
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    finally:
        try:
            writer.close()
        except OSError:
            pass


def reply(code):
    # Bound address 0.0.0.0:0: the client does not use it.
    return bytes([5, code, 0, 1, 0, 0, 0, 0, 0, 0])


async def handle_http(args, names, reader, writer):
    request = await reader.readuntil(b"\r\n\r\n")
    target = request.split(b"\r\n", 1)[0].split(b" ")[1].decode("ascii")
    name, _, port = target.rpartition(":")
    with open(args.log, "a", encoding="utf-8") as f:
        f.write(f"CONNECT {name}:{port}\n")
    if args.http != 200:
        writer.write(b"HTTP/1.1 %d Forbidden\r\nContent-Length: 0\r\n\r\n" % args.http)
        return
    address = names.get(name.lower(), name)
    try:
        server_reader, server_writer = await asyncio.open_connection(address, int(port))
    except OSError:
        writer.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
        return
    writer.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
    await asyncio.gather(pipe(reader, server_writer), pipe(server_reader, writer))


async def handle(args, names, reader, writer):
    try:
        if args.stall or args.drop:
            await reader.read(1)
            if args.stall:
                await reader.read()  # until the client gives up
            return
        if args.http:
            await handle_http(args, names, reader, writer)
            return
        version, count = await reader.readexactly(2)
        methods = await reader.readexactly(count)
        if version != 5 or 0 not in methods:
            writer.write(bytes([5, 0xFF]))
            return
        writer.write(bytes([5, 0]))
        version, command, _, kind = await reader.readexactly(4)
        if kind == 1:
            target = socket.inet_ntoa(await reader.readexactly(4))
            address = target
        elif kind == 3:
            length = (await reader.readexactly(1))[0]
            target = (await reader.readexactly(length)).decode("idna")
            address = names.get(target.lower())
        elif kind == 4:
            target = socket.inet_ntop(socket.AF_INET6, await reader.readexactly(16))
            address = target
        else:
            writer.write(reply(8))
            return
        (port,) = struct.unpack("!H", await reader.readexactly(2))
        with open(args.log, "a", encoding="utf-8") as f:
            f.write(f"CONNECT {target}:{port}\n")
        if command != 1:
            writer.write(reply(7))
            return
        if args.reply:
            writer.write(reply(args.reply))
            return
        if address is None:
            writer.write(reply(args.unknown_reply))
            return
        try:
            server_reader, server_writer = await asyncio.open_connection(address, port)
        except OSError:
            writer.write(reply(5))
            return
        writer.write(reply(0))
        await asyncio.gather(pipe(reader, server_writer), pipe(server_reader, writer))
    except (asyncio.IncompleteReadError, asyncio.LimitOverrunError, ConnectionError, OSError):
        pass
    finally:
        try:
            await writer.drain()
            writer.close()
        except (ConnectionError, OSError):
            pass


async def main():
    args = parse_args()
    names = {}
    for pair in args.host:
        name, _, address = pair.partition("=")
        names[name.lower()] = address
    server = await asyncio.start_server(lambda r, w: handle(args, names, r, w), host="127.0.0.1", port=0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    stop = asyncio.Event()

    def watch_stdin():
        sys.stdin.read()
        loop.call_soon_threadsafe(stop.set)

    threading.Thread(target=watch_stdin, daemon=True).start()
    await stop.wait()
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
