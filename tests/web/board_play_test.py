#!/usr/bin/env python3
"""The browser build served by a board at /play/, in headless Chromium: the
page finds its board (its own origin), BOARD is turned on and a name entered
with the keys, a short game is played by keys (START, the opening scene
pressed through, then no keys: the drifter falls), and the game's .tvr is
sent to the board with its session; the board's list then shows it. Then
the same build served by a plain web server: no BOARD item, nothing asked.

    tests/web/board_play_test.py BUILD_WEB_DIR FAKE_BOARD GAME_DIR [--shots DIR]

FAKE_BOARD is the tests' fake board (tests/board_client/fake-board), run
here on a free loopback port; GAME_DIR holds the desktop data set it reads
for its sessions' digest.

    tests/web/board_play_test.py BUILD_WEB_DIR TORVANE_BOARD GAME_DIR --real-board [--shots DIR]

The same game against the real board: `torvane-board serve` (SQLite in a
temporary folder, a server secret made here, the browser build at /play/,
no workers of its own) and a separate `torvane-board work`, both serving
GAME_DIR's data set. The game is played in real time, so it arrives in its
session's time: the worker verifies it, the board ranks it first with the
game's score, and the board's own page (/boards/1) lists it. The plain page
is the fake board's run's to check.
"""
import argparse
import base64
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import Failure, Session, serve  # noqa: E402
from cdp import Browser  # noqa: E402

TIME_LIMIT = 420


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def get_json(url):
    with urllib.request.urlopen(url, timeout=5) as r:
        return json.load(r)


def tap_keys(s):
    """Makes every press of the session end with two frames of the key let
    go: a key pressed again within a frame of its release is one press."""
    press = s.press

    def tap(name, hold_frames=2):
        press(name, hold_frames)
        s.wait_frames(2, f"{name} let go")

    s.press = tap


def region_difference(a, b, rows, columns):
    """Mean colour difference of two canvas signatures over grid cells."""
    total, n = 0.0, 0
    for cy in rows:
        for cx in columns:
            i = (cy * 32 + cx) * 3
            total += sum(abs(a[i + k] - b[i + k]) for k in range(3)) / 3
            n += 1
    return total / n


class RealBoard:
    """`torvane-board serve` and a separate `work` on a SQLite file in a
    temporary folder, with a server secret made here (never printed)."""

    def __init__(self, program, game, root):
        self.folder = tempfile.mkdtemp(prefix="torvane-real-board-")
        self.secret = os.urandom(32).hex()
        secret_file = os.path.join(self.folder, "secret")
        fd = os.open(secret_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(fd, self.secret.encode())
        os.close(fd)
        db = "sqlite:" + os.path.join(self.folder, "board.db")
        port_file = os.path.join(self.folder, "port")
        self.logs = [os.path.join(self.folder, n) for n in ("serve.log", "work.log")]
        self.processes = []
        with open(self.logs[0], "w") as log:
            self.processes.append(subprocess.Popen(
                [program, "serve", "--db", db, "--data", game, "--workers", "0", "--secret-file", secret_file,
                 "--listen", "127.0.0.1:0", "--port-file", port_file, "--play", os.path.abspath(root)],
                stdout=log, stderr=log))
        end = time.time() + 30
        while not (os.path.exists(port_file) and open(port_file).read().strip()):
            if time.time() > end or self.processes[0].poll() is not None:
                raise Failure(f"the board did not start listening: {self.log_tail(0)}")
            time.sleep(0.1)
        self.base = f"http://127.0.0.1:{int(open(port_file).read())}"
        while True:  # the server migrated the store before listening; the worker opens it after
            try:
                if get_json(self.base + "/healthz") is not None:
                    break
            except (OSError, ValueError):
                pass
            if time.time() > end:
                raise Failure("the board did not answer /healthz")
            time.sleep(0.1)
        with open(self.logs[1], "w") as log:
            self.processes.append(subprocess.Popen(
                [program, "work", "--db", db, "--data", game, "--idle-ms", "100"], stdout=log, stderr=log))

    def log_tail(self, i):
        with open(self.logs[i]) as f:
            return f.read()[-2000:]

    def entry(self, entry_id):
        """The entry once verified or refused; None while unsent or queued."""
        try:
            e = get_json(self.base + f"/api/entries/{entry_id}")
        except urllib.error.HTTPError as error:
            if error.code == 404:
                return None
            raise
        return e if e["status"] in ("verified", "refused") else None

    def stop(self):
        for p in self.processes:
            if p.poll() is None:
                p.terminate()
        statuses = []
        for p in self.processes:
            try:
                statuses.append(p.wait(timeout=30))
            except subprocess.TimeoutExpired:
                p.kill()
                statuses.append(p.wait())
        leaked = [log for log in self.logs if self.secret in open(log).read()]
        shutil.rmtree(self.folder, ignore_errors=True)
        if leaked:
            raise Failure(f"the server secret reached a log: {leaked}")
        if statuses != [0, 0]:
            raise Failure(f"serve and work did not stop cleanly on SIGTERM: {statuses}")


def run(root, fake, game, shots, real=False):
    deadline = time.time() + TIME_LIMIT
    port = free_port()
    board = None
    real_board = None
    browser = None
    checks = []
    try:
        if real:
            real_board = RealBoard(fake, game, root)
            base = real_board.base
        else:
            board = subprocess.Popen([fake, game, str(port), "0", "ok", os.path.abspath(root)],
                                     stdout=subprocess.PIPE, text=True)
            if "fake-board on" not in board.stdout.readline():
                raise Failure("the fake board did not start")
            base = f"http://127.0.0.1:{port}"
        browser = Browser()
        for domain in ("Runtime.enable", "Log.enable", "Page.enable"):
            browser.call(domain)
        s = Session(browser, shots, deadline)
        tap_keys(s)
        browser.call("Page.navigate", url=base + "/play/")
        s.wait_for("the game to start", "window.Module && Module.torvane && Module.torvane.stats.frames > 250")
        s.press("Z")
        s.wait_frames(20)
        # CONFIG, then BOARD (the ninth row): on, and the name grid opens.
        s.press("Down"), s.press("Down"), s.press("Z")
        s.wait_frames(30)
        for _ in range(8):
            s.press("Down")
        s.press("Right")
        s.wait_frames(20)
        s.picture("board-browser-name")
        for key in ("Z", "Right", "Z"):  # A, B
            s.press(key)
        for _ in range(5):
            s.press("Down")
        s.press("Right"), s.press("Right"), s.press("Z")  # END
        s.wait_frames(10)
        s.picture("board-browser-options")
        s.press("X")
        s.wait_frames(40)
        # START, the info pages, the opening scene pressed through.
        s.press("Z")
        s.wait_frames(20)
        s.press("Z")
        s.wait_frames(40)
        s.press("Z")
        s.wait_frames(20)
        # Z every 30 frames through the opening scene and play (too little
        # lift to keep the drifter up) until the game reaches the board.
        end = min(deadline, time.time() + 240)
        listed = None
        while time.time() < end:
            s.press("Z")
            s.wait_frames(30)
            if real:
                # The real board lists only what it ranks: the entry itself is awaited.
                done = real_board.entry(1)
                if done:
                    listed = get_json(base + "/api/boards/1")
                    listed["done"] = done
                    break
                continue
            listed = get_json(base + "/api/boards/1")
            if listed["entries"]:
                break
        if not listed or not listed["entries"]:
            s.picture("board-browser-stuck")
            said = [text for _, text in browser.console if "board" in text or "torvane" in text][-8:]
            extra = f"; the entry: {listed['done']}" if listed and "done" in listed else ""
            raise Failure(f"no game reached the board; the page said: {said}{extra}")
        line = listed["entries"][0]
        if line["name"] != "AB":
            raise Failure(f"the board lists {line}, not the name entered")
        entry = get_json(base + f"/api/entries/{line['id']}")
        if real:
            played = entry["played"] or {}
            if not (entry["status"] == "verified" and entry["session"] and entry["ranked"] and entry["rank"] == 1
                    and entry["unrankedReason"] == "" and line["id"] == entry["id"] and line["rank"] == 1
                    and line["score"] == played.get("score") == entry["claimed"]["score"]
                    and line["frames"] == played.get("frames")):
                raise Failure(f"the real board did not verify and rank the game as played: {entry}; listed {line}")
            checks.append(f"the real board verified the game sent with its session and ranked it first: "
                          f"score {line['score']}, {line['frames']} frames, verified by a worker in "
                          f"{entry['verifyMillis']} ms")
        else:
            checks.append(f"the game played in the page was sent with its session and listed: {line}; "
                          f"entry {entry['status']}")
        time.sleep(3)
        s.picture("board-real-score" if real else "board-browser-score")
        if real:
            # The score screen's line, which the game also writes to the console.
            # The game asks for the status now and then, so it may say it
            # a little after the board has it.
            want = f"Verified: rank 1 (entry {line['id']})"
            deadline = time.monotonic() + 30
            while True:
                said = [text for _, text in browser.console if "board" in text]
                if any(want in text for text in said) or time.monotonic() > deadline:
                    break
                time.sleep(0.5)
            if not any(want in text for text in said):
                raise Failure(f"the game did not say '{want}'; it said: {said[-5:]}")
            checks.append(f"the game's score screen says '{want}'")
        if real:
            # The board's own page, in the same browser: the game on it.
            browser.call("Page.navigate", url=base + "/boards/1")
            row = s.wait_for("the board page to list the game",
                             f"(() => {{ const r = document.querySelector('tr[data-entry=\"{line['id']}\"]'); "
                             "return r && Array.from(r.cells, c => c.innerText.trim()); })()", limit=30)
            ms = line["frames"] * 31  # the game's time at full speed, as the page writes it
            time_text = f"{ms // 60000}:{ms // 1000 % 60:02d}.{ms % 1000 // 10:02d}"
            if row[:5] != ["1", "AB", str(line["score"]), time_text, str(line["stage"])]:
                raise Failure(f"the board page's line is {row}, not rank 1, AB, score {line['score']}, {time_text}")
            if shots:
                data = browser.call("Page.captureScreenshot", format="png")["data"]
                with open(os.path.join(shots, "board-real-page.png"), "wb") as f:
                    f.write(base64.b64decode(data))
            checks.append("the board's page /boards/1 lists it with the name and score")
            return
        s.press("Z")  # the score screen left: the title, its menu with BOARD
        s.wait_frames(60)
        s.press("Z")
        s.wait_frames(20)
        with_board = s.picture("board-browser-menu")
        browser.quit()
        browser = None

        # A page not served by a board: no board items, no session asked.
        server = serve(root)
        plain = f"http://127.0.0.1:{server.server_address[1]}/"
        browser = Browser()
        for domain in ("Runtime.enable", "Page.enable"):
            browser.call(domain)
        s = Session(browser, shots, deadline)
        tap_keys(s)
        browser.call("Page.navigate", url=plain)
        s.wait_for("the game to start", "window.Module && Module.torvane && Module.torvane.stats.frames > 250")
        s.press("Z")
        s.wait_frames(20)
        plain_menu = s.picture("board-browser-plain-menu")
        # The menu's foot (y 380 to 420, x 180 to 460): BOARD and its shade
        # on the board's page, the title picture alone on the plain one.
        d = region_difference(with_board, plain_menu, range(19, 21), range(9, 23))
        if d < 8:
            raise Failure(f"the plain page's menu looks like the board's (difference {d:.1f} at its foot)")
        elsewhere = region_difference(with_board, plain_menu, range(6, 17), range(9, 23))
        checks.append(f"the plain page has no BOARD item (its menu's foot differs by {d:.1f}, "
                      f"the items above by {elsewhere:.1f})")
        server.shutdown()
    finally:
        if browser:
            browser.quit()
        if board:
            board.terminate()
            board.wait()
        if real_board:
            real_board.stop()
        for c in checks:
            print("ok:", c)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("fake", help="the fake board, or torvane-board with --real-board")
    parser.add_argument("game")
    parser.add_argument("--shots")
    parser.add_argument("--real-board", action="store_true", help="against torvane-board serve and work")
    args = parser.parse_args()
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    try:
        run(args.root, args.fake, args.game, args.shots, args.real_board)
    except Failure as e:
        print("board_play_test: " + str(e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
