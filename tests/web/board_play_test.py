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
"""
import argparse
import json
import os
import socket
import subprocess
import sys
import time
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


def run(root, fake, game, shots):
    deadline = time.time() + TIME_LIMIT
    port = free_port()
    board = subprocess.Popen([fake, game, str(port), "0", "ok", os.path.abspath(root)], stdout=subprocess.PIPE,
                             text=True)
    browser = None
    checks = []
    try:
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
            listed = get_json(base + "/api/boards/1")
            if listed["entries"]:
                break
        if not listed or not listed["entries"]:
            s.picture("board-browser-stuck")
            said = [text for _, text in browser.console if "board" in text or "torvane" in text][-8:]
            raise Failure(f"no game reached the board; the page said: {said}")
        line = listed["entries"][0]
        if line["name"] != "AB":
            raise Failure(f"the board lists {line}, not the name entered")
        entry = get_json(base + f"/api/entries/{line['id']}")
        checks.append(f"the game played in the page was sent with its session and listed: {line}; entry {entry['status']}")
        time.sleep(3)
        s.picture("board-browser-score")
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
        board.terminate()
        board.wait()
    for c in checks:
        print("ok:", c)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("fake")
    parser.add_argument("game")
    parser.add_argument("--shots")
    args = parser.parse_args()
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    try:
        run(args.root, args.fake, args.game, args.shots)
    except Failure as e:
        print("board_play_test: " + str(e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
