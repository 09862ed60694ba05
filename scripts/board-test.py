#!/usr/bin/env python3
"""The board service end to end, on loopback only (run by scripts/board-test.sh):
`torvane-board serve` with no workers of its own and two separate `work`
processes, against one database (sqlite:PATH or a postgresql:// URL).

    scripts/board-test.py --board BIN --tool BIN --game DIR --db URL --work DIR
                          --whole-game TVR --expect LINE --replays DIR [--play DIR]

Shown, in this order:
 - limits, on a second server with small ones: a token bucket per address
   (429 with Retry-After), the cap on queued jobs per address;
 - a board among friends (serve --rank-without-sessions) on a SQLite file of
   its own with one worker: the whole game sent without a session ranks
   first with its known line; a game taken over from a watched replay
   (version 3) is verified and listed apart with its frame, never ranked;
 - uploads before any worker runs: the whole game (202), the same file again
   (200, the same entry), the same game under another name (409 naming it),
   tampered files (202, then refused with verify's own reasons), another data
   set (422 "data set not served"), other rules (422 naming both versions),
   garbage and an empty body (400 with the reader's reason), a name claimed by
   a key (403 without it);
 - a 1 GiB Content-Length: 413 before the body is read, with and without
   Expect: 100-continue, and a chunked body past the bound; the server's
   resident memory measured before and after; headers over the bound; a
   client sending its head a byte a second is cut off;
 - load: 20 concurrent clients upload 500 distinct replays (upload p99);
 - the server restarted with all those jobs queued; then two workers, one of
   them killed with SIGKILL in the middle of a job: every entry ends
   verified or refused as expected, the whole game first with its known line
   on the open list (sent without a board session, board/sessions.h, it is
   never ranked) (verifications per second);
 - the API (seasons, board with ETag and 304, entry, replay bytes, player),
   /healthz, /metrics agreeing with the entries, the pages with every
   player-given text escaped, and no player key in any log.
Every step is bounded in time; the whole run in TIME_LIMIT seconds.
"""
import argparse
import hashlib
import http.client
import json
import os
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import urllib.parse

TIME_LIMIT = 600
MAX_FILE_BYTES = 2228224
KEY = "k3y-" + os.urandom(12).hex()       # never to be seen in a log
OTHER_KEY = "other-" + os.urandom(12).hex()

checks = []


class Failure(Exception):
    pass


def ok(text):
    checks.append(text)
    print(f"ok: {text}", flush=True)


def expect(condition, text):
    if not condition:
        raise Failure(text)


# ---- The .tvr format (docs/replay-format.md), as much as the tests change ----

def read_varint(b, i):
    value, shift = 0, 0
    for _ in range(5):
        x = b[i]
        i += 1
        value |= (x & 0x7F) << shift
        if not x & 0x80:
            return value, i
        shift += 7
    raise ValueError("varint too long")


def varint(v):
    out = bytearray()
    while True:
        x = v & 0x7F
        v >>= 7
        if v:
            out.append(x | 0x80)
        else:
            out.append(x)
            return bytes(out)


def parse_tvr(data):
    assert data[:4] == b"TVRP"
    version = data[4]
    size = int.from_bytes(data[5:9], "little")
    body = data[9:9 + size]
    f = {"version": version}
    i = 0
    n = body[i]
    f["gameVersion"] = body[i + 1:i + 1 + n]
    i += 1 + n
    f["digest"] = bytearray(body[i:i + 32])
    i += 32
    for key in ("rules", "seed", "frames", "score"):
        f[key], i = read_varint(body, i)
    f["stage"], f["outcome"] = body[i], body[i + 1]
    i += 2
    if version in (2, 3):
        f["start"], f["speed"] = body[i], body[i + 1]
        i += 2
    if version == 3:
        f["takeover"], i = read_varint(body, i)
    f["date"] = body[i:i + 19]
    i += 19
    n = body[i]
    f["name"] = body[i + 1:i + 1 + n]
    i += 1 + n
    f["rest"] = bytearray(body[i:])  # records and checks, as they are
    return f


def write_tvr(f):
    body = bytearray()
    body += bytes([len(f["gameVersion"])]) + f["gameVersion"] + bytes(f["digest"])
    for key in ("rules", "seed", "frames", "score"):
        body += varint(f[key])
    body += bytes([f["stage"], f["outcome"]])
    if f["version"] in (2, 3):
        body += bytes([f["start"], f["speed"]])
    if f["version"] == 3:
        body += varint(f["takeover"])
    body += f["date"] + bytes([len(f["name"])]) + f["name"] + f["rest"]
    head = b"TVRP" + bytes([f["version"]]) + len(body).to_bytes(4, "little") + bytes(body)
    return head + hashlib.sha256(head).digest()


def with_changes(data, **changes):
    f = parse_tvr(data)
    f.update(changes)
    return write_tvr(f)


def with_record_changed(data, index_fraction=0.5):
    """A record near that fraction of the list with the lift button toggled
    (a record that still changes the buttons; its varint keeps its length),
    sealed again."""
    f = parse_tvr(data)
    rest = f["rest"]
    count, i = read_varint(rest, 0)
    starts, bits = [], []
    for _ in range(count):
        starts.append(i)
        value, i = read_varint(rest, i)
        bits.append(value % 64)
    for k in range(int(count * index_fraction), count - 1):
        new = bits[k] ^ 0x10
        if k > 0 and new != bits[k - 1] and new != bits[k + 1]:
            rest[starts[k]] ^= 0x10
            return write_tvr(f)
    raise Failure("no record to change")


# ---- HTTP ---------------------------------------------------------------------

class Server:
    def __init__(self, args, label, extra, log, db=None):
        self.port_file = os.path.join(args.work, f"port-{label}")
        if os.path.exists(self.port_file):
            os.remove(self.port_file)
        cmd = [args.board, "serve", "--db", db or args.db, "--data", args.game, "--workers", "0",
               "--listen", "127.0.0.1:0", "--port-file", self.port_file,
               "--secret-file", args.secret] + extra
        if args.play:
            cmd += ["--play", args.play]
        self.log_path = log
        self.log = open(log, "ab")
        self.process = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        deadline = time.time() + 60
        self.port = None
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise Failure(f"the server ended at start (status {self.process.returncode}); see {log}")
            try:
                with open(self.port_file) as f:
                    self.port = int(f.read().strip())
                break
            except (OSError, ValueError):
                time.sleep(0.05)
        if not self.port:
            raise Failure("the server did not start listening")
        wait_until(lambda: self.get("/healthz")[0] == 200, 30, "the server answering /healthz")

    def conn(self, timeout=30):
        return http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None, timeout=30):
        c = self.conn(timeout)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            data = r.read()
            return r.status, dict((k.lower(), v) for k, v in r.getheaders()), data
        finally:
            c.close()

    def get(self, path, headers=None):
        status, head, data = self.request("GET", path, headers=headers)
        return status, head, data

    def json(self, path, want=200):
        status, _, data = self.get(path)
        expect(status == want, f"GET {path}: {status} (expected {want}): {data[:300]!r}")
        return json.loads(data)

    def upload(self, data, name=None, key=None):
        headers = {"Content-Type": "application/octet-stream"}
        if name is not None:
            headers["X-Torvane-Name"] = urllib.parse.quote(name, safe="")
        if key is not None:
            headers["X-Torvane-Key"] = key
        status, head, body = self.request("POST", "/api/replays", body=data, headers=headers)
        try:
            answer = json.loads(body)
        except ValueError:
            raise Failure(f"an upload's answer is not JSON ({status}): {body[:200]!r}")
        return status, head, answer

    def rss_kib(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        return int(fields["VmRSS"].split()[0]), int(fields["VmHWM"].split()[0])

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise Failure("the server did not stop on SIGTERM within 30 s")
        self.log.close()
        return self.process.returncode


def start_worker(args, name, extra=(), db=None):
    log = open(os.path.join(args.work, f"worker-{name}.log"), "ab")
    cmd = [args.board, "work", "--db", db or args.db, "--data", args.game, "--name", name,
           "--lease-seconds", "8", "--wall-ms", "6000"] + list(extra)
    return subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=log, stderr=log)


def stop_worker(p):
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
        try:
            p.wait(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            raise Failure("a worker did not stop on SIGTERM within 30 s")


def wait_until(predicate, seconds, what):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            if predicate():
                return
        except (OSError, http.client.HTTPException):
            pass
        time.sleep(0.1)
    raise Failure(f"timed out waiting for {what}")


def raw_exchange(port, head, body_chunks=0, chunk=b"\0" * 65536, read_limit=1 << 16, timeout=10):
    """Sends a request head (and up to body_chunks chunks of body while the
    server lets it), then reads what comes back until the server closes."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        s.sendall(head)
        s.setblocking(False)
        reply = b""
        sent = 0
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                data = s.recv(read_limit)
                if not data:
                    break
                reply += data
            except BlockingIOError:
                pass
            except ConnectionResetError:
                break
            if sent < body_chunks:
                try:
                    s.send(chunk)
                    sent += 1
                except (BlockingIOError, BrokenPipeError, ConnectionResetError):
                    pass
            else:
                time.sleep(0.01)
        return reply, sent
    finally:
        s.close()


def status_of(reply):
    line = reply.split(b"\r\n", 1)[0].decode(errors="replace")
    parts = line.split(" ")
    return int(parts[1]) if len(parts) > 1 and parts[1].isdigit() else None


def verify_line(args, path):
    r = subprocess.run([args.tool, "verify", path, "--data", args.game], capture_output=True, text=True, timeout=120)
    return r.returncode, (r.stdout or r.stderr).strip()


def wait_entries(server, ids, seconds, what):
    """Polls the entries until none is queued or verifying; returns them."""
    deadline = time.time() + seconds
    pending = set(ids)
    done = {}
    while pending and time.time() < deadline:
        for i in list(pending):
            e = server.json(f"/api/entries/{i}")
            if e["status"] in ("verified", "refused"):
                done[i] = e
                pending.discard(i)
        if pending:
            time.sleep(0.2)
    expect(not pending, f"{what}: {len(pending)} entries not checked after {seconds} s (e.g. {sorted(pending)[:5]})")
    return done


# ---- The steps ---------------------------------------------------------------------

def limits_step(args, whole, replays):
    log = os.path.join(args.work, "server-limits.log")
    s = Server(args, "limits", ["--rate", "2", "--burst", "5", "--max-queued-per-address", "2",
                                "--upload-burst", "100"], log)
    try:
        statuses = []
        retry = None
        time.sleep(2.6)  # the bucket full again after the start's /healthz
        for _ in range(12):
            status, head, _ = s.get("/api/seasons")
            statuses.append(status)
            if status == 429:
                retry = head.get("retry-after")
        expect(statuses[:5] == [200] * 5 and 429 in statuses,
               f"a burst of 12 requests at 2/s with a burst of 5 was not cut at 5: {statuses}")
        expect(retry is not None and retry.isdigit() and int(retry) >= 1, f"a 429 without Retry-After: {retry!r}")
        ok(f"token bucket: 12 requests at once with a burst of 5 give {statuses.count(429)} x 429, "
           f"Retry-After: {retry}")
        time.sleep(3.5)  # the bucket refills (2/s)
        got = []
        for path in replays[:3]:
            with open(path, "rb") as f:
                status, _, answer = s.upload(f.read())
            got.append((status, answer.get("reason", ""), answer.get("id")))
            time.sleep(0.6)
        expect([g[0] for g in got[:2]] == [202, 202] and got[2][0] == 429,
               f"the cap of 2 queued jobs per address did not hold: {got}")
        ok(f"queued jobs per address capped at 2: the third upload gets 429 ({got[2][1]!r})")

        # Idle connections: one address holds at most 8 (the default); the
        # next is refused at once, and another address is still served.
        idle = [socket.create_connection(("127.0.0.1", s.port), timeout=10) for _ in range(8)]
        try:
            time.sleep(0.3)
            reply, _ = raw_exchange(s.port, b"GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n", timeout=5)
            expect(status_of(reply) == 429, f"a 9th connection from one address: {reply[:100]!r}")
            other = socket.create_connection(("127.0.0.1", s.port), timeout=5, source_address=("127.0.0.2", 0))
            t0 = time.time()
            other.sendall(b"GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            answer = other.recv(4096)
            other.close()
            waited = time.time() - t0
            expect(status_of(answer) == 200 and waited < 1, f"another address beside them: {answer[:60]!r} in {waited:.2f} s")
        finally:
            for c in idle:
                c.close()
        ok(f"8 idle connections from one address: the 9th gets 429 at once; another address is served "
           f"in {waited * 1000:.0f} ms")
    finally:
        s.stop()
    return [g[2] for g in got[:2]]


def uploads_step(args, s, whole, other_game):
    ids = {}
    status, head, a = s.upload(whole, name="whole game", key=KEY)
    expect(status == 202 and a["status"] == "queued" and a["statusUrl"] == f"/api/entries/{a['id']}",
           f"the whole game's upload: {status} {a}")
    expect(head.get("location") == a["statusUrl"], f"no Location: {head}")
    ids["whole"] = a["id"]
    ok(f"the whole game is taken: 202, entry {a['id']}, status URL {a['statusUrl']}")

    status, _, b = s.upload(whole, name="whole game", key=KEY)
    expect(status == 200 and b["id"] == a["id"] and b["same"], f"the same file again: {status} {b}")
    status, _, b = s.upload(whole)
    expect(status == 200 and b["id"] == a["id"], f"the same file again, with no name given: {status} {b}")
    ok(f"the same file again gives the same entry {a['id']} (200)")

    renamed = with_changes(whole, name=b"someone else")
    status, _, c = s.upload(renamed, name="someone else")
    expect(status == 409 and c.get("copies") == a["id"] and str(a["id"]) in c["reason"],
           f"the same game under another name: {status} {c}")
    ok(f"the same game under another name: 409, {c['reason']!r}")

    # Tampered files, sealed again: the reader takes them, verify refuses them.
    tampered = {
        "a record changed": with_record_changed(whole),
        "a short game's claimed score raised": with_changes(other_game, score=parse_tvr(other_game)["score"] + 10),
        "the seed changed": with_changes(whole, seed=parse_tvr(whole)["seed"] + 1),
    }
    reasons = {}
    for label, data in tampered.items():
        path = os.path.join(args.work, "tampered-" + label.replace(" ", "-") + ".tvr")
        with open(path, "wb") as f:
            f.write(data)
        code, line = verify_line(args, path)
        expect(code == 1 and line.startswith("not verified: "), f"torvane-tool verify on {label}: {code} {line}")
        status, _, t = s.upload(data, name="tamperer")
        expect(status == 202, f"a tampered file ({label}) was not queued: {status} {t}")
        ids["tampered " + label] = t["id"]
        reasons[t["id"]] = line
    ok(f"{len(tampered)} tampered files (sealed again) are queued for verification")

    # A byte changed without sealing again: not a replay.
    damaged = bytearray(whole)
    damaged[len(damaged) // 2] ^= 0x40
    status, _, d = s.upload(bytes(damaged))
    expect(status == 400 and d["reason"].startswith("not a replay: "), f"a damaged file: {status} {d}")
    ok(f"a damaged file: 400, {d['reason']!r}")

    f = parse_tvr(whole)
    other = bytearray(f["digest"])
    other[0] ^= 0xFF
    status, _, e = s.upload(with_changes(whole, digest=other, name=b"elsewhere"))
    expect(status == 422 and "not served" in e["reason"], f"another data set: {status} {e}")
    ok(f"another data set: 422, {e['reason']!r}")

    status, _, e = s.upload(with_changes(whole, rules=f["rules"] + 1, name=b"future"))
    expect(status == 422 and str(f["rules"]) in e["reason"] and str(f["rules"] + 1) in e["reason"],
           f"other rules: {status} {e}")
    ok(f"another rules version: 422, {e['reason']!r}")

    for label, body in (("garbage", b"this is not a replay at all\n" * 10), ("an empty body", b""),
                        ("a truncated file", whole[:100])):
        status, _, g = s.upload(body)
        expect(status == 400 and g["reason"].startswith("not a replay: ") and len(g["reason"]) > 14,
               f"{label}: {status} {g}")
        ok(f"{label}: 400, {g['reason']!r}")
    return ids, reasons


def names_step(args, s, practice):
    """A name claimed by a key; markup in a name."""
    status, _, a = s.upload(practice[0], name="claimer", key=KEY)
    expect(status == 202, f"a first upload under a new name with a key: {status} {a}")
    status, _, b = s.upload(practice[1], name="claimer", key=OTHER_KEY)
    expect(status == 403, f"another key under a claimed name: {status} {b}")
    status, _, c = s.upload(practice[1], name="claimer")
    expect(status == 403, f"no key under a claimed name: {status} {c}")
    status, _, d = s.upload(practice[1], name="claimer", key=KEY)
    expect(status == 202, f"the claiming key again: {status} {d}")
    ok(f"a claimed name: another key 403 ({b['reason']!r}), no key 403, the same key 202")
    markup = "<b>x</b>&\"'"
    status, _, m = s.upload(practice[2], name=markup)
    expect(status == 202, f"a name with markup: {status} {m}")
    return [a["id"], d["id"], m["id"]], markup, m["id"]


def bounds_step(args, s):
    before_rss, _ = s.rss_kib()
    head = (b"POST /api/replays HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
            b"Content-Length: 1073741824\r\n\r\n")
    reply, sent = raw_exchange(s.port, head, body_chunks=256)
    expect(status_of(reply) == 413, f"1 GiB Content-Length: {reply[:200]!r}")
    expect(b"too large" in reply, f"the 413 does not say why: {reply[:300]!r}")
    reply2, _ = raw_exchange(s.port, head.replace(b"\r\n\r\n", b"\r\nExpect: 100-continue\r\n\r\n"))
    expect(status_of(reply2) == 413 and b"100 Continue" not in reply2,
           f"1 GiB Content-Length with Expect: 100-continue: {reply2[:200]!r}")
    after_length, _ = s.rss_kib()
    expect(after_length - before_rss < 16 * 1024,
           f"the server grew by {after_length - before_rss} KiB on two refused 1 GiB uploads")
    # Chunked, past the bound: read up to it, then refused.
    chunked = b"POST /api/replays HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
    piece = b"10000\r\n" + b"\0" * 65536 + b"\r\n"
    reply3, sent3 = raw_exchange(s.port, chunked, body_chunks=64, chunk=piece)
    expect(status_of(reply3) == 413, f"a chunked body past the bound: {reply3[:200]!r}")
    # A chunk-size line that never ends (the library reads such a line whole):
    # a little more than the stream's body budget (2 x 2228224 + 65536 bytes),
    # not so much more that the server's lingering close (1 MiB) leaves bytes
    # unread and resets the connection over its answer. The library reads the
    # line a byte at a time: a sanitized build takes its time.
    reply4, sent4 = raw_exchange(s.port, chunked, body_chunks=80, chunk=b"f" * 65536, timeout=40)
    expect(status_of(reply4) == 413, f"an endless chunk-size line: {sent4} sent, {reply4[:200]!r}")
    after_rss, peak = s.rss_kib()
    grown = after_rss - after_length
    expect(grown < 96 * 1024, f"the server grew by {grown} KiB on refused chunked bodies")
    ok(f"a 1 GiB Content-Length: 413 before the body is read ({sent} x 64 KiB sent meanwhile; also with "
       f"Expect: 100-continue); server RSS {before_rss} KiB before, {after_length} KiB after")
    ok(f"a chunked body cut at the bound ({sent3} x 64 KiB sent), an endless chunk-size line cut at the "
       f"stream's body budget ({sent4} x 64 KiB sent): 413; server RSS {after_length} KiB before, {after_rss} KiB "
       f"after (peak {peak} KiB)")

    big_head = b"GET /api/seasons HTTP/1.1\r\nHost: x\r\n" + b"X-Pad: " + b"a" * 8000 + b"\r\n" + \
        (b"X-More: " + b"b" * 4000 + b"\r\n") * 4 + b"\r\n"
    reply, _ = raw_exchange(s.port, big_head)
    expect(status_of(reply) in (400, 431, None) and status_of(reply) != 200,
           f"a head over 16 KiB was served: {reply[:200]!r}")
    many = b"GET /api/seasons HTTP/1.1\r\nHost: x\r\n" + b"".join(b"X-%d: y\r\n" % i for i in range(5000)) + b"\r\n"
    reply, _ = raw_exchange(s.port, many)
    expect(status_of(reply) != 200, f"5000 header lines were served: {reply[:200]!r}")
    ok(f"a head of 24 KiB and one of 5000 header lines are refused (status {status_of(reply)})")

    # A client that sends its head a byte a second is cut off at the head's deadline.
    c = socket.create_connection(("127.0.0.1", s.port), timeout=20)
    start = time.time()
    closed_after = None
    try:
        for byte in b"GET /api/seasons HTTP/1.1\r\nHost: slow\r\nX-Slow: " + b"z" * 100:
            try:
                c.send(bytes([byte]))
                c.settimeout(1.0)
                data = c.recv(4096)
                if data == b"" or data:
                    closed_after = time.time() - start
                    break
            except socket.timeout:
                pass
            except (BrokenPipeError, ConnectionResetError):
                closed_after = time.time() - start
                break
            if time.time() - start > 20:
                break
    finally:
        c.close()
    expect(closed_after is not None and closed_after < 8, f"a slow head was not cut off ({closed_after})")
    ok(f"a head sent a byte a second is cut off after {closed_after:.1f} s (head deadline 3 s)")

    status, _, _ = s.request("GET", "/api/seasons", body=b"hello", headers={"Content-Type": "text/plain"})
    expect(status == 413, f"a GET with a body: {status}")
    status, _, _ = s.request("PUT", "/api/replays", body=b"x")
    expect(status in (405, 413), f"PUT: {status}")
    season = s.json("/api/seasons")["seasons"][0]["id"]
    status, _, _ = s.get(f"/api/boards/{season}?limit=101")
    expect(status == 400, f"limit 101: {status}")
    ok("a GET with a body: 413; limit above 100: 400")


def load_step(args, s, replays):
    datas = []
    for p in replays:
        with open(p, "rb") as f:
            datas.append(f.read())
    per_client = len(datas) // 20
    results = [None] * len(datas)
    errors = []

    def client(k):
        c = None
        try:
            for j in range(per_client):
                i = k * per_client + j
                for attempt in range(3):
                    try:
                        if c is None:
                            c = s.conn(60)
                        t0 = time.perf_counter()
                        c.request("POST", "/api/replays", body=datas[i],
                                  headers={"Content-Type": "application/octet-stream"})
                        r = c.getresponse()
                        body = r.read()
                        results[i] = (r.status, time.perf_counter() - t0, json.loads(body))
                        if r.getheader("Connection", "").lower() == "close":
                            c.close()
                            c = None
                        break
                    except (OSError, http.client.HTTPException):
                        if c:
                            c.close()
                        c = None
                        if attempt == 2:
                            raise
        except Exception as e:  # noqa: BLE001 - reported below
            errors.append(repr(e))
        finally:
            if c:
                c.close()

    t0 = time.time()
    threads = [threading.Thread(target=client, args=(k,)) for k in range(20)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=300)
    wall = time.time() - t0
    expect(not errors, f"upload clients failed: {errors[:3]}")
    expect(all(r is not None for r in results), "some uploads got no answer")
    statuses = [r[0] for r in results]
    expect(all(st == 202 for st in statuses),
           f"not every distinct replay was taken: {[(i, r) for i, r in enumerate(results) if r[0] != 202][:3]}")
    ids = [r[2]["id"] for r in results]
    expect(len(set(ids)) == len(ids), "two uploads got the same entry")
    times = sorted(r[1] for r in results)
    p50 = times[len(times) // 2] * 1000
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))] * 1000
    ok(f"load: 20 clients uploaded {len(ids)} distinct replays in {wall:.1f} s, all 202; "
       f"upload p50 {p50:.1f} ms, p99 {p99:.1f} ms")
    return ids, p99


def friends_step(args, whole, practice):
    """A board among friends (serve --rank-without-sessions), on a database of
    its own: the whole game sent without a session is verified and ranks
    first with its known line; a game taken over from a watched replay (a
    version 3 file) is verified and listed apart with its frame, never
    ranked, even there. (The default board keeps the whole game on the open
    list: run() shows it.)"""
    db = "sqlite:" + os.path.join(args.work, "friends.db")
    s = Server(args, "friends", ["--rank-without-sessions"], os.path.join(args.work, "server-friends.log"), db=db)
    worker = start_worker(args, "friends", ["--quiet"], db=db)
    try:
        status, _, answer = s.upload(whole)
        expect(status == 202, f"the whole game on the friends' board: {status} {answer}")
        whole_id = answer["id"]
        f = parse_tvr(practice)
        taken = write_tvr(dict(f, version=3, takeover=300, start=f.get("start", 255), speed=f.get("speed", 100)))
        expect(taken[4] == 3, "the take-over file is not version 3")
        status, _, answer = s.upload(taken)
        expect(status == 202, f"a take-over game on the friends' board: {status} {answer}")
        taken_id = answer["id"]
        done = wait_entries(s, [whole_id, taken_id], 120, "the friends' board's verifications")
        e = done[whole_id]
        want = "verified " + args.expect
        expect(e["status"] == "verified" and e["line"] == want, f"the whole game: {e['status']} {e['line']!r}")
        expect(e["listing"] == "ranked" and e["rank"] == 1 and e["unrankedReason"] == "",
               f"the whole game sent without a session to a board that ranks those: {e}")
        season = e["season"]
        board = s.json(f"/api/boards/{season}")
        top = board["entries"][0] if board["entries"] else {}
        line = f"frames={top.get('frames')} score={top.get('score')} stage={top.get('stage')} outcome={top.get('outcome')}"
        expect(top.get("id") == whole_id and top.get("rank") == 1 and line == args.expect,
               f"the friends' board's first line: {top} (expected {args.expect!r})")
        status, _, page = s.get(f"/boards/{season}")
        page = page.decode()
        expect(status == 200 and f'data-entry="{whole_id}"><td class="rank">1</td>' in page,
               "the friends' board page does not rank the whole game first")
        t = done[taken_id]
        expect(t["status"] == "verified" and t["listing"] == "takeover" and t["rank"] == 0 and t["takeover"] == 300
               and t["line"].endswith(" takeover=300"), f"the take-over game: {t}")
        apart = s.json(f"/api/boards/{season}/takeover")
        expect(apart["total"] == 1 and apart["entries"][0]["id"] == taken_id and apart["entries"][0]["takeover"] == 300,
               f"the take-over list: {apart}")
        expect(all(x["id"] != taken_id for x in board["entries"]), "a take-over game is on the ranked board")
        status, _, page = s.get(f"/boards/{season}?listing=takeover")
        page = page.decode()
        expect(status == 200 and 'id="takeover-note"' in page and f'data-entry="{taken_id}"' in page and
               "replay frame 300<" in page, "the board page's take-over list does not show the game and its frame")
        status, _, page = s.get(f"/entries/{taken_id}")
        expect(status == 200 and b'id="takeover">taken over from a watched replay at replay frame 300<' in page,
               "the take-over game's entry page does not say where it was taken over")
        ok(f"a board started with --rank-without-sessions ranks the whole game sent without a session first "
           f"({line}); a take-over game (version 3, frame 300) is verified ({t['line']!r}) and listed apart, "
           f"never ranked")
    finally:
        stop_worker(worker)
        s.stop()


def first_entry_verifying(s, ids, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        m = s.get("/metrics")[2].decode()
        for line in m.splitlines():
            if line.startswith('torvane_board_entries{status="verifying"}') and float(line.split()[-1]) >= 1:
                return True
        time.sleep(0.02)
    return False


def metrics_values(text):
    values = {}
    for line in text.splitlines():
        if line and not line.startswith("#"):
            name, value = line.rsplit(" ", 1)
            values[name] = float(value)
    return values


def run(args):
    deadline_at = time.time() + TIME_LIMIT
    os.makedirs(args.work, exist_ok=True)
    with open(args.secret, "w") as f:
        f.write(os.urandom(24).hex())
    with open(args.whole_game, "rb") as f:
        whole = f.read()
    replays = sorted(os.path.join(args.replays, n) for n in os.listdir(args.replays) if n.endswith(".tvr"))
    expect(len(replays) >= 510, f"{len(replays)} generated replays, 510 needed")
    load_replays, spare = replays[:500], replays[500:]
    practice = []
    for p in spare[3:7]:
        with open(p, "rb") as f:
            practice.append(f.read())

    capped = limits_step(args, whole, spare[:3])
    friends_step(args, whole, practice[0])

    server_log = os.path.join(args.work, "server.log")
    s = Server(args, "main", ["--rate", "1000", "--burst", "2000", "--upload-rate", "1000", "--upload-burst", "2000",
                              "--max-queued-per-address", "0", "--head-timeout-ms", "3000",
                              "--connections-per-address", "24"], server_log)
    workers = []
    try:
        ids, reasons = uploads_step(args, s, whole, practice[3])
        named_ids, markup, markup_id = names_step(args, s, practice)
        bounds_step(args, s)
        load_ids, p99 = load_step(args, s, load_replays)

        # The server restarted with every job queued (no worker has run yet).
        queued_before = metrics_values(s.get("/metrics")[2].decode())["torvane_board_queue_length"]
        expect(s.stop() == 0, "the server did not end cleanly on SIGTERM")
        s = Server(args, "main", ["--rate", "1000", "--burst", "2000", "--upload-rate", "1000",
                                  "--upload-burst", "2000", "--max-queued-per-address", "0",
                                  "--connections-per-address", "24"], server_log)
        queued_after = metrics_values(s.get("/metrics")[2].decode())["torvane_board_queue_length"]
        expect(queued_after == queued_before and queued_after >= 500,
               f"jobs queued before the restart {queued_before}, after {queued_after}")
        ok(f"the server restarted with {int(queued_after)} jobs queued; none lost")

        # Two workers; the first is killed with SIGKILL in the middle of a job
        # (it pauses after its claim), the job is claimed again once its lease ends.
        t0 = time.time()
        victim = start_worker(args, "victim", ["--pause-before-verify-ms", "1500"])
        workers.append(victim)
        expect(first_entry_verifying(s, load_ids, 60), "the first worker never took a job")
        time.sleep(0.3)
        victim.send_signal(signal.SIGKILL)
        victim.wait(timeout=10)
        ok("a worker holding a job was killed with SIGKILL")
        workers.append(start_worker(args, "w1", ["--quiet"]))
        workers.append(start_worker(args, "w2", ["--quiet"]))
        all_ids = load_ids + list(ids.values()) + named_ids + capped
        done = wait_entries(s, all_ids, max(60, deadline_at - time.time() - 60), "the verification of every upload")
        took = time.time() - t0
        refused_load = [i for i in load_ids if done[i]["status"] != "verified"]
        expect(not refused_load, f"load entries not verified: {[(i, done[i]['reason']) for i in refused_load[:3]]}")
        times = sorted(done[i]["verifiedMs"] for i in load_ids)
        low, high = times[len(times) // 20], times[len(times) * 19 // 20]
        rate = (len(times) * 0.9) / max(0.001, (high - low) / 1000)
        ok(f"all {len(all_ids)} uploads accounted for, every load replay verified, {took:.1f} s from the first "
           f"worker's start (the killed job waits out its lease); {rate:.1f} verifications per second with two "
           f"workers (the middle 90 % of the load's results)")
        again = [i for i in all_ids if done[i]["tries"] > 1]
        expect(again, "no entry shows the killed worker's try")
        ok(f"the killed worker's job was verified by another worker (entry {again[0]}, {done[again[0]]['tries']} tries)")

        whole_entry = done[ids["whole"]]
        want = "verified " + args.expect
        expect(whole_entry["status"] == "verified" and whole_entry["line"] == want,
               f"the whole game: {whole_entry['status']} {whole_entry['line']!r} (expected {want!r})")
        # Sent without a board session (its seed was not dealt by the board),
        # it goes on the open list: verified, never ranked, and says why.
        expect(whole_entry["listing"] == "open" and whole_entry["rank"] == 0 and whole_entry["unrankedReason"],
               f"the whole game sent without a session: {whole_entry}")
        for key, i in ids.items():
            if key.startswith("tampered"):
                e = done[i]
                expect(e["status"] == "refused" and e["reason"] == reasons[i],
                       f"{key}: {e['status']} {e['reason']!r} (verify says {reasons[i]!r})")
        ok(f"the whole game is verified: {whole_entry['line']!r} in {whole_entry['verifyMillis']} ms; with no "
           f"session it is on the open list: {whole_entry['unrankedReason']!r}")
        ok("every tampered file is refused with verify's own reason: " +
           "; ".join(repr(reasons[i]) for k, i in ids.items() if k.startswith("tampered")))

        # The API.
        seasons = s.json("/api/seasons")["seasons"]
        current = [x for x in seasons if x["current"]]
        expect(len(current) == 1, f"seasons: {seasons}")
        season = current[0]["id"]
        status, head, data = s.get(f"/api/boards/{season}?listing=open&limit=10")
        board = json.loads(data)
        expect(status == 200 and board["entries"] and board["entries"][0]["id"] == ids["whole"], f"the board: {board}")
        top = board["entries"][0]
        line = f"frames={top['frames']} score={top['score']} stage={top['stage']} outcome={top['outcome']}"
        expect(line == args.expect, f"the open list's first line {line!r}, expected {args.expect!r}")
        ranked = s.json(f"/api/boards/{season}")
        expect(all(e["id"] != ids["whole"] for e in ranked["entries"]), "a game with no session is on the ranked board")
        tag = head.get("etag")
        expect(tag, "the board has no ETag")
        status, head2, data2 = s.get(f"/api/boards/{season}?listing=open&limit=10", headers={"If-None-Match": tag})
        expect(status == 304 and not data2, f"If-None-Match with the board's ETag: {status}")
        ok(f"GET /api/boards/{season}?listing=open: the whole game first ({line}), not on the ranked board; "
           f"ETag {tag}, 304 when unchanged")
        practice_board = s.json(f"/api/boards/{season}?listing=practice&limit=100")
        expect(practice_board["total"] >= 500, f"the practice listing holds {practice_board['total']}")
        status, _, replay = s.get(f"/api/entries/{ids['whole']}/replay")
        expect(status == 200 and replay == whole, "the replay download differs from the upload")
        player = s.json("/api/players/" + urllib.parse.quote("whole game", safe=""))
        expect(player["total"] == 1 and player["entries"][0]["id"] == ids["whole"], f"the player: {player}")
        claimer = s.json("/api/players/claimer")
        expect(claimer["claimed"] and claimer["total"] == 2, f"the claimed player: {claimer}")
        ok("the entry's replay downloads byte for byte; the players' entries are listed")

        status, _, h = s.get("/healthz")
        expect(status == 200 and json.loads(h)["status"] == "ok", f"/healthz: {status} {h!r}")
        m = metrics_values(s.get("/metrics")[2].decode())
        verified = sum(1 for e in done.values() if e["status"] == "verified")
        refused = sum(1 for e in done.values() if e["status"] == "refused")
        expect(m['torvane_board_entries{status="verified"}'] >= verified and
               m['torvane_board_entries{status="refused"}'] >= refused and
               m["torvane_board_queue_length"] == 0, f"/metrics disagrees: {m}")
        expect(m['torvane_board_verify_seconds_bucket{le="+Inf"}'] == m["torvane_board_verify_seconds_count"] >=
               verified + refused, "the verify-time histogram does not count every verification")
        mv, mr = m['torvane_board_entries{status="verified"}'], m['torvane_board_entries{status="refused"}']
        ok(f"/healthz ok; /metrics: {int(mv)} verified, {int(mr)} refused, queue 0, histogram of "
           f"{int(m['torvane_board_verify_seconds_count'])} verify times")

        # The pages.
        status, head, page = s.get("/")
        expect(status == 200 and f'href="/boards/{season}?listing=open"'.encode() in page,
               "the board page has no open list")
        status, head, page = s.get(f"/boards/{season}?listing=open")
        page = page.decode()
        expect(status == 200 and "whole game" in page and f'href="/entries/{ids["whole"]}"' in page,
               "the board page's open list does not show the whole game's entry")
        expect("default-src 'none'" in head.get("content-security-policy", ""), "the pages have no CSP")
        status, _, page = s.get(f"/entries/{ids['whole']}")
        page = page.decode()
        expect(status == 200 and 'id="watch"' in page and "/play/#r=" in page and "Download" in page,
               "the entry page has no watch or download link")
        status, _, page = s.get(f"/entries/{markup_id}")
        page = page.decode()
        escaped = "&lt;b&gt;x&lt;/b&gt;&amp;&quot;&#39;"
        expect(escaped in page and "<b>x</b>" not in page, "a name with markup is not escaped on its entry page")
        status, _, page = s.get("/players/" + urllib.parse.quote(markup, safe=""))
        page = page.decode()
        expect(status == 200 and escaped in page and "<b>x</b>" not in page, "the player page does not escape")
        status, _, page = s.get("/upload")
        expect(status == 200 and b'src="/static/upload.js"' in page, "the upload page")
        status, _, page = s.get("/entries/999999999")
        expect(status == 404, f"a missing entry's page: {status}")
        ok(f"the pages: the board, the entry (watch, download), the upload page; the name {markup!r} shown "
           f"as {escaped!r}")
    finally:
        for w in workers:
            if w.poll() is None:
                stop_worker(w)
        if s.process.poll() is None:
            s.stop()

    # No player key or server secret in any log.
    with open(args.secret) as f:
        secret = f.read().strip()
    for name in os.listdir(args.work):
        if name.endswith(".log"):
            with open(os.path.join(args.work, name), errors="replace") as f:
                text = f.read()
            for what, value in (("a player key", KEY), ("a player key", OTHER_KEY), ("the server secret", secret)):
                expect(value not in text, f"{what} is in {name}")
    ok("no player key and no server secret in the server's or the workers' logs")
    return p99


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    p = argparse.ArgumentParser()
    p.add_argument("--board", required=True)
    p.add_argument("--tool", required=True)
    p.add_argument("--game", required=True)
    p.add_argument("--db", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--whole-game", required=True)
    p.add_argument("--expect", required=True)
    p.add_argument("--replays", required=True)
    p.add_argument("--play")
    args = p.parse_args()
    args.secret = os.path.join(args.work, "secret")
    try:
        run(args)
    except Failure as failure:
        print(f"board test FAILED: {failure}")
        print(f"{len(checks)} passed, 1 failed")
        return 1
    print(f"{len(checks)} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
