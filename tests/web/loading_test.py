#!/usr/bin/env python3
"""The published browser package in headless Chromium, as a player meets it:

1. the package (torvane-web-<version>.zip) unpacked into a subfolder of a
   plain static server, opened over a throttled line (10 Mbit/s, 40 ms, set
   through the DevTools protocol) on a first visit: the time from the
   navigation to the first game picture and to the title, and the bytes
   fetched before the title, are reported; the game must start before the
   whole build has arrived;
2. a file the game needs that has not arrived (its fetches refused for a
   while) makes the game wait with the loading indicator where the screen
   changes, and go on once it arrives;
3. offline: the server stopped and the network switched off, a reload starts
   the game from the offline cache and a game can be started, its menu
   opened by a joypad that was connected before the page loaded (the browser
   shows it only from its first button press);
4. touch: on a phone-sized landscape screen with touch, the on-screen
   controls appear beside the picture, start a game, and move and lift the
   drifter: the game's replay holds the touched buttons, and playing it
   without them ends differently.

    tests/web/loading_test.py ZIP --tool TORVANE_TOOL --game-dir DIR [--shots DIR]
"""
import base64
import functools
import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402
from browser_test import EXPORT_JS, Session  # noqa: E402
from test_main import Failure, main  # noqa: E402

TIME_LIMIT = 420
SUBFOLDER = "games/torvane"
SPLASH_MS = 115 * 31  # the logo splash's designed length: 115 frames of 31 ms

# When the first game picture and the title reached the canvas (ms after the
# navigation began), what the game waited for, and the bytes fetched by then.
LOAD_JS = """(() => {
  const t = Module.torvane.stats, l = torvaneLoader.stats, title = t.shown.title;
  const nav = performance.getEntriesByType('navigation')[0];
  let before = nav ? nav.transferSize : 0, all = before;
  for (const e of performance.getEntriesByType('resource')) {
    all += e.transferSize;
    if (e.responseEnd <= title) before += e.transferSize;
  }
  const splash = t.intervals.slice(0, Math.max(1, t.frames - 4));
  const frameMs = splash.reduce((a, b) => a + b, 0) / splash.length;
  return {firstPicture: t.firstPicture, title, booted: l.booted, bootBytes: l.bootBytes, before, all,
          bootFiles: l.bootFiles, files: l.files, frameMs};
})()"""


# A pad connected before the page loaded: navigator.getGamepads() lists it
# only once a button has been pressed, as browsers do.
HIDDEN_PAD_JS = """
  window.testPad = {connected: true, mapping: 'standard', axes: [0, 0, 0, 0], index: 0, id: 'test pad',
                    buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
  window.testPadShown = false;
  navigator.getGamepads = () => [window.testPadShown ? window.testPad : null, null, null, null];
"""


class Server:
    def __init__(self, root):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=root))
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def shot(browser, shots, name):
    if shots:
        data = browser.call("Page.captureScreenshot", format="png")["data"]
        with open(os.path.join(shots, name + ".png"), "wb") as f:
            f.write(base64.b64decode(data))


def touch(browser, place, frames, s):
    """Holds the on-screen control `place` for `frames` frames."""
    x, y = browser.evaluate(f"(() => {{ const r = document.querySelector('#touch [data-place={place}]')"
                            ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
    browser.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[{"x": x, "y": y}])
    if frames:
        s.wait_frames(frames, f"{place} held")
    browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])


def start_game(s, press, open_menu=None):
    """From the title: the menu, START, the two pages and the prologue."""
    (open_menu or press)()
    s.wait_frames(20)
    s.picture("menu")
    s.differs("title", "menu")
    press()  # START
    s.wait_frames(30)
    for _ in range(18):
        press()
        s.wait_frames(14, "the prologue")
    s.wait_frames(60, "the first stage")
    s.picture("stage")
    s.differs("menu", "stage")


def replay_line(tool, game_dir, replay):
    args = [tool, "replay", replay, "--data", game_dir]
    out = subprocess.run(args, capture_output=True, text=True, timeout=300)
    if out.returncode != 0:
        raise Failure(f"{' '.join(args)}: {out.stderr.strip()}")
    return out.stdout.strip().splitlines()[-1]


def cut_replay(tool, replay, records, out):
    """A copy of the replay with only its first `records` records."""
    payload = decode_replay(tool, replay)[:4 + 8 * records]
    done = subprocess.run([tool, "save-encode", out], input=payload, capture_output=True, timeout=60)
    if done.returncode != 0:
        raise Failure(f"save-encode {out}: {done.stderr.decode(errors='replace').strip()}")


def decode_replay(tool, replay):
    payload_size = os.path.getsize(replay) - 76  # the protected container adds 76 bytes
    out = subprocess.run([tool, "save-decode", replay, str(payload_size)], capture_output=True, timeout=60)
    if out.returncode != 0:
        raise Failure(f"save-decode {replay}: {out.stderr.decode(errors='replace').strip()}")
    return out.stdout


def replay_records(tool, replay):
    """The replay's (frame, buttons) records, from its payload."""
    payload = decode_replay(tool, replay)
    return [(int.from_bytes(payload[i:i + 4], "little"), int.from_bytes(payload[i + 4:i + 8], "little", signed=True))
            for i in range(4, len(payload) - 7, 8)]


def run(package, tool, game_dir, shots):
    deadline = time.time() + TIME_LIMIT
    site = tempfile.mkdtemp(prefix="torvane-site-")
    checks, report = [], []
    server = browser = None
    try:
        target = os.path.join(site, SUBFOLDER)
        os.makedirs(target)
        with zipfile.ZipFile(package) as z:
            z.extractall(target)
        server = Server(site)
        url = f"http://127.0.0.1:{server.port}/{SUBFOLDER}/"
        browser = Browser()
        for domain in ("Runtime.enable", "Log.enable", "Page.enable", "Network.enable"):
            browser.call(domain)
        s = Session(browser, shots, deadline)

        # 1. The first visit over a 10 Mbit/s line with 40 ms latency.
        browser.call("Network.emulateNetworkConditions", offline=False, latency=40,
                     downloadThroughput=10_000_000 / 8, uploadThroughput=10_000_000 / 8)
        # The first stage's music is held back until part 2 below.
        browser.call("Network.setBlockedURLs", urls=["*bgm0.ogg*"])
        browser.call("Page.navigate", url=url)
        s.wait_for("the first game picture", "window.Module && Module.torvane && Module.torvane.stats.firstPicture",
                   limit=60)
        shot(browser, shots, "first-picture-throttled")
        s.wait_for("the title", "Module.torvane.stats.shown.title", limit=60)
        s.wait_frames(3)
        s.picture("title")
        load = browser.evaluate(LOAD_JS)
        goal = 2000 + SPLASH_MS
        report.append(f"first visit at 10 Mbit/s, 40 ms: first game picture {load['firstPicture']:.0f} ms, title "
                      f"{load['title']:.0f} ms (goal {goal} ms: 2 s plus the {SPLASH_MS} ms logo splash; the "
                      f"splash took {load['title'] - load['firstPicture']:.0f} ms here), "
                      f"{load['before'] / 1048576:.2f} MiB fetched before the title; the game began at "
                      f"{load['booted']:.0f} ms with {load['bootBytes'] / 1048576:.2f} MiB; its frames "
                      f"took {load['frameMs']:.1f} ms on average (31 ms by design)")
        if load["bootFiles"] >= load["files"]:
            raise Failure(f"the game waited for every file before it began ({load})")
        checks.append(f"the game begins with {load['bootFiles']} of {load['files']} files in")

        # 2. Until everything is in, the game waits for a missing group at a
        # screen change: the stage the game begins with is held back.
        browser.call("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1,
                     uploadThroughput=-1)
        # Z taps on the clock, not on frames: frames stop while the game waits.
        for _ in range(60):
            if browser.evaluate("torvaneLoader.stats.waiting !== null"):
                break
            browser.call("Input.dispatchKeyEvent", type="keyDown", code="KeyZ", key="z", windowsVirtualKeyCode=90)
            time.sleep(0.1)
            browser.call("Input.dispatchKeyEvent", type="keyUp", code="KeyZ", key="z", windowsVirtualKeyCode=90)
            time.sleep(0.5)
        waiting = s.wait_for("the game to wait for the first stage", "torvaneLoader.stats.waiting", limit=30)
        if waiting["group"] != "stage 0":
            raise Failure(f"the game waits for {waiting['group']}, not the first stage")
        if browser.evaluate("document.getElementById('waiting').hidden"):
            raise Failure("the game waits with no indicator")
        frames = s.frames()
        time.sleep(1.0)
        if s.frames() != frames:
            raise Failure("frames went on while the game waited for its files")
        shot(browser, shots, "waiting-for-stage")
        browser.call("Network.setBlockedURLs", urls=[])
        s.wait_for("the stage after the wait", "torvaneLoader.stats.waiting === null", limit=60)
        if not browser.evaluate("document.getElementById('waiting').hidden"):
            raise Failure("the indicator stays after the wait")
        s.wait_frames(60, "the first stage")
        s.picture("stage-after-wait")
        s.differs("title", "stage-after-wait")
        checks.append("a missing stage is waited for where the stage begins, with the indicator, and play "
                      "goes on once it arrives")

        # Everything in, kept for offline play, the service worker in charge.
        s.wait_for("the whole build in the offline cache", "torvaneLoader.stats.cached", limit=120)
        s.wait_for("the service worker", "navigator.serviceWorker.controller !== null", limit=60)
        checks.append("the whole build is kept in the offline cache; a service worker serves the page")
        browser.call("Emulation.setDeviceMetricsOverride", width=1280, height=800, deviceScaleFactor=1, mobile=False)
        s.wait_frames(5)
        shot(browser, shots, "page")
        browser.call("Emulation.clearDeviceMetricsOverride")

        # 3. No network: the server is gone and the browser offline.
        server.stop()
        server = None
        browser.call("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1,
                     uploadThroughput=-1)
        # A joypad already connected when the page loads: the browser shows
        # it to the page only from its first button press on.
        browser.call("Page.addScriptToEvaluateOnNewDocument", source=HIDDEN_PAD_JS)
        browser.call("Page.reload")
        s.wait_for("the title offline", "window.Module && Module.torvane && Module.torvane.stats.shown.title",
                   limit=60)
        s.wait_frames(3)
        s.picture("title")
        fetched = browser.evaluate("torvaneLoader.stats.fromNetwork")
        if fetched:
            raise Failure(f"{fetched} files came from the network while offline")
        def pad_press():
            browser.evaluate("window.testPad.buttons[0].pressed = true; window.testPadShown = true")
            s.wait_frames(3)
            browser.evaluate("window.testPad.buttons[0].pressed = false")
        start_game(s, lambda: s.press("Z"), open_menu=pad_press)
        checks.append("offline, a reload starts the game from the cache and a game can be started")
        checks.append("a joypad connected before the page loaded works from its first button press")
        browser.evaluate("window.testPad.connected = false")

        # 4. A phone in landscape with a touch screen (still offline).
        browser.call("Emulation.setDeviceMetricsOverride", width=844, height=390, deviceScaleFactor=2, mobile=True)
        browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        browser.call("Page.reload")
        s.wait_for("the title on the phone", "window.Module && Module.torvane && Module.torvane.stats.shown.title",
                   limit=60)
        s.wait_frames(3)
        s.picture("title")
        shot(browser, shots, "touch-phone")
        layout = browser.evaluate("""(() => {
          const r = (e) => { const b = e.getBoundingClientRect(); return [b.left, b.top, b.right, b.bottom]; };
          return {shown: !document.getElementById('touch').hidden, over:
                  document.getElementById('touch').classList.contains('over'),
                  canvas: r(document.getElementById('screen')), view: [innerWidth, innerHeight],
                  pads: [...document.querySelectorAll('#touch .pad')].map(r)};
        })()""")
        if not layout["shown"]:
            raise Failure("no touch controls on a touch screen")
        vw, vh = layout["view"]
        c = layout["canvas"]
        if c[0] < 0 or c[1] < 0 or c[2] > vw + 0.5 or c[3] > vh + 0.5:
            raise Failure(f"the picture {c} does not fit the {vw}x{vh} screen")
        for p in layout["pads"]:
            if p[0] < 0 or p[1] < 0 or p[2] > vw + 0.5 or p[3] > vh + 0.5:
                raise Failure(f"a touch control {p} lies outside the {vw}x{vh} screen")
            if not layout["over"] and p[2] > c[0] and p[0] < c[2] and p[3] > c[1] and p[1] < c[3]:
                raise Failure(f"a touch control {p} covers the picture {c} although the letterbox has room")
        checks.append(f"on a {vw}x{vh} touch screen the controls sit "
                      f"{'over' if layout['over'] else 'beside'} the {c[2] - c[0]:.0f}x{c[3] - c[1]:.0f} picture")

        # The table's replays (r<date>.am; the stages reached are saved as
        # play goes, so any save is not yet the game's end).
        replays_js = "Module.FS.readdir('/game/data/sd').filter(n => /^r\\d{4}_.*\\.am$/.test(n))"
        earlier = set(browser.evaluate(replays_js))
        start_game(s, lambda: touch(browser, "lift", 2, s))
        # Right for a while, then lift, then hands off until the game ends.
        touch(browser, "right", 40, s)
        touch(browser, "lift", 40, s)
        touch(browser, "left", 20, s)
        s.wait_for("the game's end to be saved", f"{replays_js}.length > {len(earlier)} && "
                   "Module.FS.readdir('/game/data/sd').includes('sd.am') && "
                   "!Module.torvane.stats.saveFlushing", limit=240)
        saves = browser.evaluate(EXPORT_JS)
        replays = sorted(n for n in saves if n.startswith("r") and n.endswith(".am") and n not in earlier
                         and n != "reached.am")
        if not replays:
            raise Failure(f"no replay saved after the touch game: {sorted(saves)}")
        replay = os.path.join(site, "touch-game.am")
        with open(replay, "wb") as f:
            f.write(base64.b64decode(saves[replays[-1]]))
        records = replay_records(tool, replay)
        right = [i for i, (_, bits) in enumerate(records) if bits & (1 << 2)]
        lift_after = [i for i, (_, bits) in enumerate(records) if bits & (1 << 4) and right and i > right[0]]
        left = [i for i, (_, bits) in enumerate(records) if bits & (1 << 1)]
        if not right or not lift_after or not left:
            raise Failure(f"the touch game's replay lacks right, lift or left: {records}")
        whole = replay_line(tool, game_dir, replay)
        cut = os.path.join(site, "touch-game-cut.am")
        cut_replay(tool, replay, right[0], cut)
        without = replay_line(tool, game_dir, cut)
        if whole == without:
            raise Failure(f"the touched moves changed nothing in play: {whole}")
        checks.append(f"touch moves and lifts the drifter: the replay holds right, lift and left, and plays "
                      f"'{whole}' with them, '{without}' without")

        errors = [c for c in browser.console if c[0] in ("error", "exception", "assert")
                  and "net::ERR_" not in c[1] and "/api/seasons" not in c[1]]  # the board probe's 404
        if errors:
            raise Failure(f"console errors: {errors}")
        return checks, report
    finally:
        if browser:
            for level, text in browser.console:
                if level not in ("log", "info", "debug", "verbose"):
                    print(f"console {level}: {text}")
            browser.quit()
        if server:
            server.stop()
        shutil.rmtree(site, ignore_errors=True)


def add_arguments(parser):
    parser.add_argument("package")
    parser.add_argument("--tool", required=True)
    parser.add_argument("--game-dir", required=True)


if __name__ == "__main__":
    sys.exit(main("loading test", add_arguments,
                  lambda args: run(args.package, args.tool, args.game_dir, args.shots)))
