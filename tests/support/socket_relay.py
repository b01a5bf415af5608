#!/usr/bin/env python3
"""Forwards connections on one unix socket to another.

The test server's socket lies in a folder its owner alone may enter; a test
that runs the program as another system user gives that user this socket,
open to all, in a folder of the test's own.

    socket_relay.py LISTEN_PATH TARGET_PATH     prints "READY" once listening
"""
import asyncio
import os
import sys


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


async def main(listen, target):
    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_unix_connection(target)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pipe(client_reader, server_writer), pipe(server_reader, client_writer))

    server = await asyncio.start_unix_server(handle, path=listen)
    os.chmod(listen, 0o777)
    print("READY", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main(sys.argv[1], sys.argv[2]))
