#!/usr/bin/env python3
"""Hostile loads on a pendula-server on loopback, with honest players measured while they run.

    hostile-load.py --server 127.0.0.1:PORT --config config.json --load LOAD [--seconds S] [--honest N]

LOAD is one of
  limiter     the login limiter's address table filled: logins from 100,500 loopback addresses, then a
              steady 670 requests/s from new ones;
  silent      20,000 WebSocket channels (625 addresses x 32) that never send anything, reopened when closed;
  unfinished  8,000 channels that each send 250 KB of a 256 KB frame and stop, reopened when closed;
  heavy       one account sending envelopes of 469 KB (a run's envelope) as fast as it can on 32 channels.
  none        no hostile load (the honest players alone).

Honest players come from loopback addresses the load never uses, each its own: they register, log in, open a
channel and send envelopes (1000, the whole profile) one after another. The report: honest logins that got
in and were refused, the channel envelopes' latency (p50, p99), and the tool's own CPU (it must not be the
bottleneck). Every address is in 127.0.0.0/8.
"""
import argparse
import asyncio
import base64
import json
import os
import random
import resource
import struct
import sys
import time
import zlib


def address(block, index):
    """A loopback address of its own for `index` inside the /16 `block` (127.block.x.y)."""
    return "127.%d.%d.%d" % (block, (index >> 8) & 0xFF, (index & 0xFF) or 1)


class Keys:
    def __init__(self, path):
        with open(path) as f:
            config = json.load(f)
        self.app = config["applicationId"]
        self.secret = config["secretKey"]
        self.shared = config["sharedKey"]


async def http_post(host, port, source, path, headers, body, timeout=10.0):
    """One POST on a connection of its own from `source`; (status, body text), status 0 on failure."""
    try:
        reader, writer = await asyncio.wait_for(
            asyncio.open_connection(host, port, local_addr=(source, 0)), timeout)
    except (OSError, asyncio.TimeoutError):
        return 0, ""
    try:
        data = body.encode()
        head = "POST %s HTTP/1.1\r\nHost: %s\r\nContent-Length: %d\r\nConnection: close\r\n" % (path, host, len(data))
        head += "".join("%s: %s\r\n" % item for item in headers) + "\r\n"
        writer.write(head.encode() + data)
        response = await asyncio.wait_for(reader.read(), timeout)
        line, _, rest = response.partition(b"\r\n")
        status = int(line.split()[1]) if line.startswith(b"HTTP/") else 0
        return status, rest.partition(b"\r\n\r\n")[2].decode(errors="replace")
    except (OSError, asyncio.TimeoutError, ValueError, IndexError):
        return 0, ""
    finally:
        writer.close()


async def login(keys, host, port, source, uid):
    body = json.dumps({"uid": uid, "cmdHash": "Ab12Cd34:" + keys.shared})
    return await http_post(host, port, source, "/hollow-finch/login",
                           [("application-id", keys.app), ("secret-key", keys.secret)], body)


class Channel:
    """A bare WebSocket client: masked binary frames out, whole messages in."""

    async def open(self, host, port, source, timeout=10.0):
        self.reader, self.writer = await asyncio.wait_for(
            asyncio.open_connection(host, port, local_addr=(source, 0)), timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.writer.write(("GET /hollow-finch/wsc HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\n"
                           "Connection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n"
                           % (host, key)).encode())
        head = await asyncio.wait_for(self.reader.readuntil(b"\r\n\r\n"), timeout)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise OSError("no upgrade")

    @staticmethod
    def frame_head(length):
        if length < 126:
            return bytes([0x82, 0x80 | length])
        if length < 65536:
            return bytes([0x82, 0xFE]) + struct.pack(">H", length)
        return bytes([0x82, 0xFF]) + struct.pack(">Q", length)

    def send(self, payload):
        # A zero mask leaves the payload as it is (the server unmasks it all the same).
        self.writer.write(self.frame_head(len(payload)) + b"\0\0\0\0" + payload)

    async def receive(self):
        message = b""
        while True:
            first, second = await self.reader.readexactly(2)
            length = second & 0x7F
            if length == 126:
                length = struct.unpack(">H", await self.reader.readexactly(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", await self.reader.readexactly(8))[0]
            payload = await self.reader.readexactly(length)
            if first & 0x0F == 8:
                raise OSError("closed")
            message += payload
            if first & 0x80:
                return message

    def close(self):
        try:
            self.writer.close()
        except OSError:
            pass


def envelope(keys, uid, token, command, extra=None):
    body = {"command_id": command, "cmdHash": "x1y2z3w4:" + keys.shared, "uid": uid, "token": token}
    if extra:
        body.update(extra)
    return zlib.compress(json.dumps(body).encode(), 6)


class Honest:
    def __init__(self):
        self.logins_ok = 0
        self.logins_refused = 0
        self.logins_failed = 0
        self.latencies = []
        self.errors = 0


async def honest_player(keys, host, port, index, stop, stats):
    source = address(200, index + 1)
    status, body = await login(keys, host, port, source, "-1")
    if status == 429:
        stats.logins_refused += 1
        return
    uid = json.loads(body).get("uid", "") if status == 200 else ""
    status, body = await login(keys, host, port, source, uid) if uid else (status, "")
    token = json.loads(body).get("token", "") if status == 200 else ""
    if not token:
        if status == 429:
            stats.logins_refused += 1
        else:
            stats.logins_failed += 1
        return
    stats.logins_ok += 1
    channel = Channel()
    try:
        await channel.open(host, port, source)
        while not stop.is_set():
            started = time.perf_counter()
            channel.send(envelope(keys, uid, token, 1000))
            await asyncio.wait_for(channel.receive(), 10.0)
            stats.latencies.append(time.perf_counter() - started)
            await asyncio.sleep(0.2 + random.random() * 0.1)
    except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
        stats.errors += 1
    finally:
        channel.close()


async def limiter_load(keys, host, port, stop, counters):
    # Fill the table: 100,500 addresses, 200 at a time, then a steady 670 requests/s from new ones.
    semaphore = asyncio.Semaphore(200)
    next_index = [0]

    async def one():
        async with semaphore:
            i = next_index[0]
            next_index[0] += 1
            status, _ = await login(keys, host, port, address(10 + i // 65000, i % 65000 + 1), "0" * 32)
            counters[status] = counters.get(status, 0) + 1

    filling = [asyncio.ensure_future(one()) for _ in range(100500)]
    for task in filling:
        if stop.is_set():
            break
        await task
    while not stop.is_set():
        tick = time.perf_counter()
        for _ in range(67):
            asyncio.ensure_future(one())
        await asyncio.sleep(max(0.0, 0.1 - (time.perf_counter() - tick)))


async def held_channels(host, port, stop, counters, count, per_address, payload=None):
    """`count` channels, `per_address` from each address; each sends `payload` (raw bytes) once open, then
    holds; a closed one is opened again."""

    async def hold(i):
        source = address(50 + i // (per_address * 60000), (i // per_address) % 60000 + 1)
        while not stop.is_set():
            channel = Channel()
            try:
                await channel.open(host, port, source)
                counters["opened"] = counters.get("opened", 0) + 1
                if payload:
                    channel.writer.write(payload)
                while not stop.is_set():
                    data = await channel.reader.read(4096)
                    if not data:
                        break
            except (OSError, asyncio.TimeoutError, asyncio.IncompleteReadError):
                counters["failed"] = counters.get("failed", 0) + 1
            finally:
                channel.close()
            counters["closed"] = counters.get("closed", 0) + 1
            await asyncio.sleep(0.5)

    tasks = []
    for i in range(count):
        tasks.append(asyncio.ensure_future(hold(i)))
        if i % 500 == 499:
            await asyncio.sleep(0.05)
    await stop.wait()
    for task in tasks:
        task.cancel()


async def heavy_load(keys, host, port, stop, counters):
    source = address(90, 1)
    status, body = await login(keys, host, port, source, "-1")
    uid = json.loads(body).get("uid", "") if status == 200 else ""
    status, body = await login(keys, host, port, source, uid)
    token = json.loads(body).get("token", "") if status == 200 else ""
    if not token:
        counters["no login"] = 1
        return
    # A run's envelope of 469 KB: a world text of random digits (it does not compress away, and still fits
    # the largest compressed message: about 200 of the 256 KB).
    world = "".join(random.choice("0123456789") for _ in range(469 * 1024))
    packed = envelope(keys, uid, token, 1102, {"userWorldData": {"level": 0, "version": 1, "worldDataJson": world}})

    async def flood():
        while not stop.is_set():
            channel = Channel()
            try:
                await channel.open(host, port, source)
                while not stop.is_set():
                    channel.send(packed)
                    counters["sent"] = counters.get("sent", 0) + 1
                    await channel.writer.drain()
            except (OSError, asyncio.TimeoutError):
                counters["closed"] = counters.get("closed", 0) + 1
            finally:
                channel.close()
            await asyncio.sleep(0.2)

    await asyncio.gather(*[flood() for _ in range(32)])


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--load", required=True, choices=["limiter", "silent", "unfinished", "heavy", "none"])
    parser.add_argument("--seconds", type=float, default=30.0, help="how long the honest players play")
    parser.add_argument("--warmup", type=float, default=20.0, help="load alone before they start")
    parser.add_argument("--honest", type=int, default=50)
    args = parser.parse_args()
    host, port = args.server.rsplit(":", 1)
    port = int(port)
    keys = Keys(args.config)
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

    stop_load = asyncio.Event()
    counters = {}
    loads = {
        "limiter": lambda: limiter_load(keys, host, port, stop_load, counters),
        "silent": lambda: held_channels(host, port, stop_load, counters, 20000, 32),
        # 250 KB of a 256 KB frame.
        "unfinished": lambda: held_channels(host, port, stop_load, counters, 8000, 32,
                                            Channel.frame_head(256 * 1024) + b"\0\0\0\0" + b"u" * (250 * 1024)),
        "heavy": lambda: heavy_load(keys, host, port, stop_load, counters),
    }
    load = asyncio.ensure_future(loads[args.load]()) if args.load in loads else None
    cpu_start = time.process_time()
    wall_start = time.perf_counter()
    if load:
        await asyncio.sleep(args.warmup)
    stop_honest = asyncio.Event()
    stats = Honest()
    players = [asyncio.ensure_future(honest_player(keys, host, port, i, stop_honest, stats))
               for i in range(args.honest)]
    await asyncio.sleep(args.seconds)
    stop_honest.set()
    await asyncio.gather(*players, return_exceptions=True)
    stop_load.set()
    if load:
        load.cancel()
    cpu = time.process_time() - cpu_start
    wall = time.perf_counter() - wall_start
    latencies = sorted(stats.latencies)

    def quantile(q):
        return latencies[min(len(latencies) - 1, int(q * len(latencies)))] * 1000 if latencies else float("nan")

    print("%s load (%s): honest logins %d in, %d refused (429), %d failed; channel envelopes %d, p50 %.2f ms, "
          "p99 %.2f ms, %d channel errors; tool CPU %.1f s in %.1f s (%.0f%% of one core)"
          % (args.load, ", ".join("%s %s" % item for item in sorted(counters.items(), key=str)) or "-",
             stats.logins_ok, stats.logins_refused, stats.logins_failed, len(latencies), quantile(0.5),
             quantile(0.99), stats.errors, cpu, wall, 100 * cpu / wall))


if __name__ == "__main__":
    asyncio.run(main())
