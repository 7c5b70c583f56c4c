"""A real pendula-server on loopback for the web tests, and a small game client to seed it.

The client speaks the game's protocol as the game does: HTTP registration and login, then a WebSocket
channel whose every message is one zlib stream of one JSON envelope.
"""
import base64
import http.client
import json
import os
import random
import re
import secrets
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import tempfile
import time
import zlib

OPERATOR = "alice"
OPERATOR_KEY = "op-" + secrets.token_hex(16)


class Server:
    """pendula-server on a fresh SQLite file in a temporary directory, with an operator key file."""

    def __init__(self, binary, config, bind="127.0.0.1", extra=()):
        self.work = tempfile.mkdtemp(prefix="pendula-web.")
        self.database = os.path.join(self.work, "pendula.db")
        keys = os.path.join(self.work, "operators")
        with open(keys, "w") as out:
            out.write(f"{OPERATOR} {OPERATOR_KEY}\n")
        with open(config) as source:
            self.keys = json.load(source)
        self.log = open(os.path.join(self.work, "server.log"), "w")
        self.process = subprocess.Popen(
            [binary, "--port", "0", "--bind", bind, "--db", self.database, "--config", config,
             "--operator-keys", keys, "--registrations-per-hour", "1000000", "--login-burst", "100000",
             "--logins-per-minute", "1000000", "--rate", "1000", "--burst", "1000", "--max-per-address", "5000",
             "--match-slack-ms", "3600000",
             *extra],
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"listening on [^:]+:(\d+)", line)
        if not found:
            self.stop()
            raise RuntimeError(f"the server did not start: {line!r}")
        self.port = int(found.group(1))
        self.base = f"http://127.0.0.1:{self.port}"

    def stop(self):
        """Stops the server with SIGTERM; raises when it does not exit cleanly (with its log's tail)."""
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        with open(self.log.name, errors="replace") as log:
            tail = log.read()[-4000:]
        self.process.stdout.close()
        shutil.rmtree(self.work, ignore_errors=True)
        if self.process.returncode != 0:
            raise RuntimeError(f"the server exited with {self.process.returncode}:\n{tail}")

    def db(self):
        connection = sqlite3.connect(self.database, timeout=10)
        connection.row_factory = sqlite3.Row
        return connection

    def request(self, method, path, body=None, headers=None, source="127.0.0.1"):
        """One HTTP request; (status, headers, body bytes)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30, source_address=(source, 0))
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, {k.lower(): v for k, v in response.getheaders()}, response.read()
        finally:
            connection.close()

    def get_json(self, path):
        status, _, body = self.request("GET", path)
        return status, (json.loads(body) if body else None)

    def metric(self, name, **labels):
        """The value of one sample of /metrics (0 when it is not there)."""
        _, _, body = self.request("GET", "/metrics")
        wanted = ",".join(f'{k}="{v}"' for k, v in labels.items())
        for line in body.decode().splitlines():
            if line.startswith("#"):
                continue
            key, _, value = line.rpartition(" ")
            if key == (f"{name}{{{wanted}}}" if labels else name):
                return float(value)
        return 0.0

    def console_session(self, key=OPERATOR_KEY, source="127.0.0.1"):
        """Opens a console session: (status, cookie header, csrf token)."""
        status, headers, body = self.request("POST", "/console/api/session", json.dumps({"key": key}),
                                             {"Content-Type": "application/json"}, source)
        if status != 200:
            return status, None, None
        cookie = headers["set-cookie"].split(";")[0]
        return status, cookie, json.loads(body)["csrf"]


class Player:
    """One game client: registers, logs in and keeps a channel open."""

    def __init__(self, server):
        self.server = server
        self.shared = server.keys["sharedKey"]
        self.uid = self._login("-1")["uid"]
        self.token = self._login(self.uid)["token"]
        self.sock = socket.create_connection(("127.0.0.1", server.port), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /hollow-finch/wsc HTTP/1.1\r\nHost: 127.0.0.1:{server.port}\r\n"
                           f"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            head += self.sock.recv(1)
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise RuntimeError(f"no channel: {head!r}")
        self.profile = self.send(1000)["userData"]
        self.object_id = self.profile["objectId"]

    def login_status(self):
        """The status and body of a fresh login with this player's user id."""
        return self._login(self.uid, raw=True)

    def _login(self, uid, raw=False):
        body = json.dumps({"uid": uid, "cmdHash": "Web12345:" + self.shared})
        status, _, answer = self.server.request("POST", "/hollow-finch/login", body, {
            "application-id": self.server.keys["applicationId"], "secret-key": self.server.keys["secretKey"],
            "Content-Type": "text/plain"})
        if raw:
            return status, json.loads(answer)
        if status != 200:
            raise RuntimeError(f"login {status}: {answer!r}")
        return json.loads(answer)

    def _frame(self, payload):
        mask = os.urandom(4)
        header = bytes([0x82])
        n = len(payload)
        if n < 126:
            header += bytes([0x80 | n])
        elif n < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", n)
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", n)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload)) if n < 4096 else _mask(payload, mask)
        return header + mask + masked

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("channel closed")
            data += chunk
        return data

    def receive(self):
        first, second = self._read(2)
        n = second & 0x7F
        if n == 126:
            n = struct.unpack(">H", self._read(2))[0]
        elif n == 127:
            n = struct.unpack(">Q", self._read(8))[0]
        payload = self._read(n)
        if first & 0x0F == 8:
            raise RuntimeError("channel closed by the server")
        return json.loads(zlib.decompress(payload))

    def send(self, command_id, **members):
        envelope = {"command_id": command_id, "cmdHash": secrets.token_hex(4) + ":" + self.shared,
                    "uid": self.uid, "token": self.token, **members}
        self.sock.sendall(self._frame(zlib.compress(json.dumps(envelope).encode(), 9)))
        return self.receive()

    def rename(self, name):
        answer = self.send(1281, userData={**self.profile, "name": name})
        if answer["command_id"] != 1281:
            raise RuntimeError(f"rename to {name!r} refused: {answer['command_id']}")
        self.profile["name"] = name

    def store_run(self, level, run, score, time_ms):
        """Races on `level` as the game does: asks for an opponent (the match's ticket), then sends the run."""
        self.opponent(level)
        answer = self.send(1102, userWorldData={"level": level, "time": time_ms, "score": score, "rating": 0,
                                            "version": 1, "worldDataJson": json.dumps(run)})
        if answer["command_id"] != 1102:
            raise RuntimeError(f"run refused: {answer}")
        return answer["userWorldData"]["objectId"]

    def rate(self, rating):
        """Gives the player `rating` in the store, as earlier matches would have (a level opens at its rating).
        The change is the account's next revision, as every stored change is: a channel that proved the
        account reads it again."""
        with self.server.db() as db:
            db.execute("UPDATE accounts SET rating = ?, profile = json_set(profile, '$.rating', ?),"
                       " revision = revision + 1 WHERE object_id = ?", (rating, rating, self.object_id))
        self.profile["rating"] = rating

    def board(self, level):
        return self.send(1103, userWorldData={"level": level, "version": 1}).get("topRatingData", [])

    def opponent(self, level):
        return self.send(1101, userWorldData={"level": level, "version": 1, "rating": 0}).get("userWorldData")

    def close(self):
        self.sock.close()


def _mask(payload, mask):
    whole = (mask * (len(payload) // 4 + 1))[:len(payload)]
    return (int.from_bytes(payload, "big") ^ int.from_bytes(whole, "big")).to_bytes(len(payload), "big")


def load_run(path):
    with open(path, "rb") as source:
        data = source.read()
    try:
        data = zlib.decompress(data)
    except zlib.error:
        pass
    return json.loads(data)


def opening_ratings(config):
    """The rating at which each level opens, from the level manifest beside the game's config."""
    manifest = os.path.join(os.path.dirname(config), os.pardir, "levels", "levels.json")
    with open(manifest) as source:
        return json.load(source)["ratingTable"]


def honest_runs(seeds, level):
    """The shipped seed runs of `level` (recorded games the server's verifier accepts), fastest first."""
    names = [f"seed_{level}.json", f"seed_{level}_medium.json", f"seed_{level}_beginner.json"]
    return [load_run(os.path.join(seeds, name)) for name in names]


def finish_ms(run):
    """The finish time of a finished race: its last point, in whole milliseconds."""
    stars = run["starStamps"]
    points = [stars[i] for i in range(0, len(stars), 3) if stars[i + 1] == 2]
    return int(points[-1] * 1000)
