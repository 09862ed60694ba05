#!/usr/bin/env python3
"""The board's pages in headless Chromium, against a real `torvane-board
serve` (one worker, SQLite, loopback) that also serves the browser build at
/play/: the whole game, uploaded and verified, is on the board page (its open
list: sent without a board session it is never ranked) with its name and
score; its entry page says verified with the known line; the
entry's *watch* opens the game at /play/#r=..., where the page verifies the
replay itself and plays it (frames advance). Then the upload page: a replay
chosen in its file field goes queued -> verified on the page, and a name
with markup shows as text. Screenshots of each page go to --shots.

    tests/web/board_page_test.py --board BIN --game DIR --play BUILD_WEB_DIR --tvr WHOLE.tvr
                                 --upload OTHER.tvr --expect LINE --work DIR [--shots DIR]
"""
import argparse
import base64
import http.client
import json
import os
import signal
import subprocess
import sys
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import Failure, Session  # noqa: E402
from cdp import Browser  # noqa: E402

TIME_LIMIT = 240
NAME = "Page <i>tester</i>"


def start_server(args):
    port_file = os.path.join(args.work, "port")
    log = open(os.path.join(args.work, "server.log"), "ab")
    cmd = [args.board, "serve", "--db", "sqlite:" + os.path.join(args.work, "board.db"), "--data", args.game,
           "--workers", "1", "--listen", "127.0.0.1:0", "--port-file", port_file, "--play", args.play]
    process = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    deadline = time.time() + 60
    while time.time() < deadline:
        if process.poll() is not None:
            raise Failure(f"the server ended at start ({process.returncode})")
        try:
            with open(port_file) as f:
                return process, int(f.read().strip())
        except (OSError, ValueError):
            time.sleep(0.05)
    raise Failure("the server did not start")


def request(port, method, path, body=None, headers=None):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        c.request(method, path, body=body, headers=headers or {})
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


def shot(browser, shots, name):
    if shots:
        data = browser.call("Page.captureScreenshot", format="png")["data"]
        with open(os.path.join(shots, name + ".png"), "wb") as f:
            f.write(base64.b64decode(data))


def run(args):
    deadline = time.time() + TIME_LIMIT
    checks = []
    server, port = start_server(args)
    base = f"http://127.0.0.1:{port}"
    browser = None
    try:
        with open(args.tvr, "rb") as f:
            whole = f.read()
        status, body = request(port, "POST", "/api/replays", whole,
                               {"X-Torvane-Name": urllib.parse.quote(NAME, safe=""), "X-Torvane-Key": "page-key"})
        if status != 202:
            raise Failure(f"the whole game's upload: {status} {body[:200]!r}")
        entry_id = json.loads(body)["id"]
        while time.time() < deadline:
            entry = json.loads(request(port, "GET", f"/api/entries/{entry_id}")[1])
            if entry["status"] in ("verified", "refused"):
                break
            time.sleep(0.2)
        if entry["status"] != "verified" or entry["line"] != "verified " + args.expect:
            raise Failure(f"the whole game was not verified by the server: {entry}")

        browser = Browser(size=(1280, 900))
        for domain in ("Runtime.enable", "Log.enable", "Page.enable", "DOM.enable"):
            browser.call(domain)
        s = Session(browser, args.shots, deadline)

        # The board page: sent without a board session, the whole game is on
        # the open list beside the board (board/sessions.h), reached by its tab.
        browser.call("Page.navigate", url=base + "/")
        s.wait_for("the board page", "!!document.querySelector('a[href$=\"listing=open\"]')", limit=30)
        browser.evaluate("document.querySelector('a[href$=\"listing=open\"]').click()")
        row = s.wait_for("the entry on the board page's open list", f"""(() => {{
            const r = document.querySelector('tr.entry');
            return r && location.search.includes('listing=open') && {{id: r.dataset.entry,
                          name: r.querySelector('.name').textContent,
                          nameHtml: r.querySelector('.name').innerHTML, score: r.querySelector('.score').textContent}};
        }})()""", limit=30)
        score = args.expect.split("score=")[1].split()[0]
        if row["id"] != str(entry_id) or row["name"] != NAME or row["score"] != score:
            raise Failure(f"the open list's first line: {row} (expected entry {entry_id}, {NAME!r}, {score})")
        if "<i>" in row["nameHtml"]:
            raise Failure(f"the name's markup reached the page: {row['nameHtml']!r}")
        shot(browser, args.shots, "board-page")
        checks.append(f"the board page's open list shows entry {entry_id} first: {row['name']!r} (as text), "
                      f"score {score}")

        # The entry page, reached from the board.
        browser.evaluate(f"document.querySelector('tr[data-entry=\"{entry_id}\"] a.open').click()")
        status_text = s.wait_for("the entry page", "(() => { const e = document.getElementById('status');"
                                 " return e && location.pathname.startsWith('/entries/') && e.textContent; })()",
                                 limit=30)
        if status_text.strip() != "verified " + args.expect:
            raise Failure(f"the entry page's status: {status_text!r}")
        watch = browser.evaluate("document.getElementById('watch').getAttribute('href')")
        download = browser.evaluate("document.getElementById('download').getAttribute('href')")
        if not watch.startswith("/play/#r=") or download != f"/api/entries/{entry_id}/replay":
            raise Failure(f"the entry page's links: watch {watch[:40]!r}, download {download!r}")
        shot(browser, args.shots, "entry-page")
        checks.append(f"the entry page says {status_text.strip()!r}, with download and watch links")

        # Watch: the browser build at /play/ checks the replay and plays it.
        browser.evaluate("document.getElementById('watch').click()")
        share = "(window.torvaneShare ? window.torvaneShare.stats : null)"
        s.wait_for("the replay checked in the page",
                   f"(() => {{ const s = {share}; return location.pathname === '/play/' && s && "
                   "(s.state === 'verified' || s.state === 'refused' || s.state === 'unreadable'); })()", limit=150)
        got = browser.evaluate(f"(() => {{ const s = {share}; return {{state: s.state, line: s.line, text: s.text}}; }})()")
        if got["state"] != "verified" or got["line"] != "verified " + args.expect:
            raise Failure(f"watch: the page did not verify the replay: {got}")
        start = s.frames()
        s.wait_frames(120, "the replay playing")
        shown = s.frames() - start
        s.picture("watch-playing")
        checks.append(f"watch opens /play/#r=...: the page verifies it ({got['text']!r}) and plays it "
                      f"({shown} frames shown)")

        # The upload page: a file chosen in its field, queued -> verified.
        browser.call("Page.navigate", url=base + "/upload")
        s.wait_for("the upload page", "!!(window.boardUpload && document.getElementById('file'))", limit=30)
        browser.evaluate("document.getElementById('name').value = 'uploader <b>'")
        doc = browser.call("DOM.getDocument")
        node = browser.call("DOM.querySelector", nodeId=doc["root"]["nodeId"], selector="#file")["nodeId"]
        browser.call("DOM.setFileInputFiles", nodeId=node, files=[os.path.abspath(args.upload)])
        seen = set()
        end = time.time() + 60
        state = None
        while time.time() < end:
            state = browser.evaluate("window.boardUpload.state")
            seen.add(state)
            if state in ("verified", "refused", "failed", "timeout"):
                break
            time.sleep(0.05)
        text = browser.evaluate("document.getElementById('progress').textContent")
        if state != "verified":
            raise Failure(f"the upload page ended {state!r}: {text!r}")
        shot(browser, args.shots, "upload-page")
        upload_id = browser.evaluate("window.boardUpload.entry.id")
        entry = json.loads(request(port, "GET", f"/api/entries/{upload_id}")[1])
        if entry["name"] != "uploader <b>" or entry["status"] != "verified":
            raise Failure(f"the uploaded entry: {entry}")
        checks.append(f"the upload page: states {sorted(seen - {None})}, ending {text!r}")

        browser.call("Page.navigate", url=base + f"/entries/{upload_id}")
        name_html = s.wait_for("the uploaded entry's page",
                               "(() => { const n = document.querySelector('table.facts bdi');"
                               " return n && n.innerHTML; })()", limit=30)
        if name_html != "uploader &lt;b&gt;":
            raise Failure(f"the uploaded name on its page: {name_html!r}")
        checks.append("the uploaded name 'uploader <b>' shows as text on its entry page")

        errors = [(level, text) for level, text in browser.console
                  if level in ("error", "exception") and "favicon" not in text]
        if errors:
            raise Failure(f"the console shows errors: {errors[:3]}")
        return checks
    finally:
        if browser:
            browser.quit()
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    p = argparse.ArgumentParser()
    p.add_argument("--board", required=True)
    p.add_argument("--game", required=True)
    p.add_argument("--play", required=True)
    p.add_argument("--tvr", required=True)
    p.add_argument("--upload", required=True)
    p.add_argument("--expect", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--shots")
    args = p.parse_args()
    os.makedirs(args.work, exist_ok=True)
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    try:
        checks = run(args)
    except Failure as failure:
        print(f"board page test FAILED: {failure}")
        print("0 passed, 1 failed")
        return 1
    for c in checks:
        print(f"ok: {c}")
    print(f"{len(checks)} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
