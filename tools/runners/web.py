"""The echo plug-in, loaded by web-host on a free loopback port, checked with a real WebSocket client.
The host runs in a session of its own (setsid), which the terminal's signals do not reach; an
interruption stops it."""
import asyncio
import os
import signal
import sys
import time

from suite_run import INTERRUPTED, Row, Table

ORDER = 30


def checks(url):
    """(case, coroutine function returning None or a failure text), each on its own connection."""
    import websockets

    async def round_trip(message):
        async with websockets.connect(url, max_size=None) as ws:
            await ws.send(message)
            echo = await ws.recv()
            return None if echo == message else f"echo differs ({len(echo)} of {len(message)} bytes)"

    async def fragmented():
        async with websockets.connect(url) as ws:
            await ws.send(["frag", "men", "ts"])
            echo = await ws.recv()
            return None if echo == "fragments" else f"echo {echo!r}"

    async def ping():
        async with websockets.connect(url) as ws:
            await asyncio.wait_for(await ws.ping(b"abc"), 10)

    async def close_request():
        async with websockets.connect(url) as ws:
            await ws.send(".close")
            try:
                await ws.recv()
                return "no close frame"
            except websockets.ConnectionClosedOK:
                return None if ws.close_rcvd.code == 1000 else f"close code {ws.close_rcvd.code}"

    async def client_close():
        async with websockets.connect(url) as ws:
            await ws.send("bye")
            await ws.recv()
        return None if ws.close_rcvd is not None and ws.close_rcvd.code == 1000 else f"close {ws.close_rcvd}"

    payload = os.urandom(70000)
    return [
        ("text round trip", lambda: round_trip("hello")),
        ("binary round trip, 70000 bytes", lambda: round_trip(payload)),
        ("fragmented message", fragmented),
        ("ping answered", ping),
        ("close request \".close\"", close_request),
        ("clean close by the client", client_close),
    ]


def row(case, started, failure, log, interrupted=None):
    """A check's row; one that did not pass while the run was being interrupted reads INTERRUPTED."""
    if failure and interrupted is not None and interrupted.is_set():
        return Row(case, INTERRUPTED, time.monotonic() - started, False)
    if failure:
        log.write(f"{case}: {failure}\n")
    seconds = time.monotonic() - started
    return Row(case, "FAIL" if failure else "PASS", seconds, not failure)


def run(ctx):
    sys.path.insert(0, str(ctx.source / "web" / "host"))
    import host_process

    folder = ctx.results / "web"
    folder.mkdir(parents=True, exist_ok=True)
    host_bin = ctx.build / "web" / "host" / "web-host"
    plugin = ctx.build / "web" / "echo" / "echo.so"
    rows = []
    with open(folder / "failures.txt", "w") as log:
        started = time.monotonic()
        try:
            # setsid runs the host in place (the same process), as the leader of a new session.
            host = host_process.Host("setsid", plugin, folder=folder, options=[str(host_bin)])
        except Exception as e:
            failure = str(e) or repr(e)
            return [Table("echo", [row("host starts with the plug-in", started, failure, log, ctx.interrupted)])]
        with host, ctx.watch(host.process):
            rows.append(row("host starts with the plug-in", started, None, log))
            for case, check in checks(host_process.url(host.port)):
                started = time.monotonic()
                if ctx.interrupted.is_set():
                    rows.append(Row(case, INTERRUPTED, 0.0, False))
                    continue
                try:
                    failure = asyncio.run(asyncio.wait_for(check(), ctx.timeout))
                except Exception as e:
                    failure = f"{type(e).__name__}: {e}"
                rows.append(row(case, started, failure, log, ctx.interrupted))
            started = time.monotonic()
            status = host.stop(signal.SIGTERM, ctx.timeout)
            rows.append(row("clean stop on SIGTERM", started, None if status == 0 else f"exit status {status}", log,
                            ctx.interrupted))
    return [Table("echo", rows)]
