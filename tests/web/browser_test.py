#!/usr/bin/env python3
"""The browser build played in a real browser: headless Chromium from Debian,
driven through its DevTools protocol, opens the page from a server on
127.0.0.1, waits for the title, opens the menu with Z, starts a game, goes
through the prologue into the first stage, opens the pause menu, resumes,
and lets the game end; screenshots along the way must not be blank and must
change from step to step, the console must stay free of errors, and the
saves the game made must still be there after a reload (which comes over a
slowed line, to see the progress bar). Also the sound, a joypad, full screen
and a second tab. Prints the page's load size, its time to the first frame
and the frame pacing.

    tests/web/browser_test.py BUILD_WEB_DIR --viewer-saves DIR [--shots DIR] [--export-saves DIR]

--export-saves copies the saves the game made in the browser (the score
table and the game's replay) to DIR/data/sd/, for the cross-build replay
check. Last, the replay viewer: the score table and whole-game replay of
--viewer-saves (scripts/demo-saves.sh) replace the page's saves, and the
replay is watched from the REPLAYS screen under the viewer's keys and the pad.
"""
import base64
import functools
import http.server
import json
import os
import statistics
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Browser  # noqa: E402
from test_main import Failure, main  # noqa: E402

TIME_LIMIT = 420  # seconds for the whole test, whatever happens
KEYS = {"Z": ("KeyZ", "z", 90), "X": ("KeyX", "x", 88), "Escape": ("Escape", "Escape", 27),
        "Down": ("ArrowDown", "ArrowDown", 40), "Up": ("ArrowUp", "ArrowUp", 38),
        "Left": ("ArrowLeft", "ArrowLeft", 37), "Right": ("ArrowRight", "ArrowRight", 39),
        "Space": ("Space", " ", 32), "PageUp": ("PageUp", "PageUp", 33), "PageDown": ("PageDown", "PageDown", 34),
        "End": ("End", "End", 35), "Home": ("Home", "Home", 36)}

# A coarse picture of the canvas: the mean colour of each cell of a 32 x 24
# grid, read from the page.
SIGNATURE_JS = """(() => {
  const copy = document.createElement('canvas');
  copy.width = 640; copy.height = 480;
  const cc = copy.getContext('2d', {willReadFrequently: true});
  cc.drawImage(document.getElementById('screen'), 0, 0);
  const g = cc.getImageData(0, 0, 640, 480).data;
  const out = [];
  for (let cy = 0; cy < 24; ++cy) for (let cx = 0; cx < 32; ++cx) {
    let r = 0, gr = 0, b = 0;
    for (let y = cy * 20; y < cy * 20 + 20; y += 2) for (let x = cx * 20; x < cx * 20 + 20; x += 2) {
      const i = (y * 640 + x) * 4; r += g[i]; gr += g[i + 1]; b += g[i + 2];
    }
    out.push(Math.round(r / 100), Math.round(gr / 100), Math.round(b / 100));
  }
  return out;
})()"""

SAVES_JS = """(() => {
  const FS = Module.FS, dir = '/game/data/sd', out = {};
  for (const name of FS.readdir(dir)) {
    if (name === '.' || name === '..') continue;
    const bytes = FS.readFile(dir + '/' + name);
    let h = 2166136261;
    for (const b of bytes) h = Math.imul(h ^ b, 16777619) >>> 0;
    out[name] = bytes.length + ':' + h.toString(16);
  }
  return out;
})()"""


EXPORT_JS = """(() => {
  const FS = Module.FS, dir = '/game/data/sd', out = {};
  for (const name of FS.readdir(dir)) {
    if (name === '.' || name === '..') continue;
    let text = '';
    for (const b of FS.readFile(dir + '/' + name)) text += String.fromCharCode(b);
    out[name] = btoa(text);
  }
  return out;
})()"""


# A pad the page sees through navigator.getGamepads().
PAD_JS = """(() => {
  window.testPad = {connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
                    buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
  navigator.getGamepads = () => [window.testPad];
  return true;
})()"""

# What the page fetched, and when the first frame (and the first one that is
# not all black) reached the canvas, in ms after the navigation began.
LOAD_JS = """(() => {
  const nav = performance.getEntriesByType('navigation')[0];
  let bytes = nav ? nav.transferSize : 0;
  for (const e of performance.getEntriesByType('resource')) bytes += e.transferSize || e.decodedBodySize || 0;
  return {bytes, fetched: window.torvaneFetched, started: window.torvaneStarted,
          firstPresent: Module.torvane.stats.firstPresent, firstPicture: Module.torvane.stats.firstPicture};
})()"""


# The replay viewer's position bar as the canvas shows it: whether it is up
# (its gold frame at full strength), how far the gold part of its track
# reaches (x, 24 to 616 over the whole replay), the stage marks on the track,
# and hashes of the stage's name and speed cells and of the game's picture
# above the bar (the pulsing REPLAY label and the FPS figure left out), with the frames
# presented so far.
BAR_JS = """(() => {
  const copy = document.createElement('canvas');
  copy.width = 640; copy.height = 480;
  const cc = copy.getContext('2d', {willReadFrequently: true});
  cc.drawImage(document.getElementById('screen'), 0, 0);
  const g = cc.getImageData(0, 0, 640, 480).data;
  const near = (x, y, r, gr, b) => {
    const i = (y * 640 + x) * 4;
    return Math.abs(g[i] - r) + Math.abs(g[i + 1] - gr) + Math.abs(g[i + 2] - b) < 12;
  };
  const hash = (x1, y1, x2, y2, skip) => {
    let h = 2166136261;
    for (let y = y1; y < y2; ++y) for (let x = x1; x < x2; ++x) {
      if (skip && skip(x, y)) continue;
      const i = (y * 640 + x) * 4;
      h = Math.imul(h ^ (g[i] | g[i + 1] << 8 | g[i + 2] << 16), 16777619) >>> 0;
    }
    return h;
  };
  // The bar sits at the foot, or 366 pixels higher during the opening scene
  // (where it would cover the prologue's text box).
  const dy = !near(8, 440, 255, 210, 63) && near(8, 74, 255, 210, 63) ? -366 : 0;
  let played = 24;
  while (played < 616 && !near(played, 442 + dy, 70, 80, 120)) ++played;
  const marks = [];
  for (let x = 24; x < 617; ++x) {
    if (near(x, 435 + dy, 255, 255, 255) && !near(x - 1, 435 + dy, 255, 255, 255)) marks.push(x + 1);
  }
  const skip = (x, y) => (x >= 64 && x < 576 && y >= 150 && y < 330) || (x >= 500 && y < 40);
  return {shown: near(8, 440 + dy, 255, 210, 63), played, marks, frames: Module.torvane.stats.frames,
          stage: hash(16, 405 + dy, 336, 431 + dy), speed: hash(340, 406 + dy, 404, 430 + dy),
          game: dy ? hash(0, 110, 640, 480, skip) : hash(0, 0, 640, 400, skip)};
})()"""

# The canvas as a PNG (the game's own 640x480 picture).
CANVAS_PNG_JS = "document.getElementById('screen').toDataURL('image/png').split(',')[1]"


def spread(signature):
    """How far the cells' colours are from their mean: 0 for a flat picture."""
    return statistics.pstdev(signature)


def cell_difference(a, b, cx, cy):
    i = (cy * 32 + cx) * 3
    return sum(abs(a[i + k] - b[i + k]) for k in range(3))


def difference(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


class Session:
    def __init__(self, browser, shots, deadline):
        self.b = browser
        self.shots = shots
        self.deadline = deadline
        self.pictures = {}

    def check_time(self, what):
        if time.time() > self.deadline:
            raise Failure(f"out of time while {what}")

    def stats(self):
        return self.b.evaluate("(() => { const s = Module.torvane.stats; return {frames: s.frames, "
                               "firstPresent: s.firstPresent, firstPicture: s.firstPicture, ended: s.ended, "
                               "savesFlushed: s.savesFlushed, saveFlushing: s.saveFlushing, "
                               "saveErrors: s.saveErrors, audio: s.audio}; })()")

    def wait_for(self, what, condition, limit=120):
        end = min(self.deadline, time.time() + limit)
        while time.time() < end:
            try:
                value = self.b.evaluate(condition)
            except RuntimeError:
                value = None  # the page is still loading
            if value:
                return value
            time.sleep(0.1)
        raise Failure(f"timed out waiting for {what}")

    def frames(self):
        return self.b.evaluate("Module.torvane ? Module.torvane.stats.frames : 0")

    def wait_frames(self, n, what="frames"):
        target = self.frames() + n
        self.wait_for(what, f"Module.torvane.stats.frames >= {target}")

    def press(self, name, hold_frames=2):
        code, key, vk = KEYS[name]
        self.b.call("Input.dispatchKeyEvent", type="keyDown", code=code, key=key, windowsVirtualKeyCode=vk)
        self.wait_frames(hold_frames, f"{name} held")
        self.b.call("Input.dispatchKeyEvent", type="keyUp", code=code, key=key, windowsVirtualKeyCode=vk)

    def picture(self, name):
        signature = self.b.evaluate(SIGNATURE_JS)
        if self.shots:
            data = self.b.call("Page.captureScreenshot", format="png")["data"]
            with open(os.path.join(self.shots, name + ".png"), "wb") as f:
                f.write(base64.b64decode(data))
        if spread(signature) < 8:
            raise Failure(f"the {name} screen is blank (colour spread {spread(signature):.1f})")
        self.pictures[name] = signature
        return signature

    def differs(self, a, b, at_least=4.0):
        d = difference(self.pictures[a], self.pictures[b])
        if d < at_least:
            raise Failure(f"the {b} screen looks the same as the {a} screen (difference {d:.1f})")
        return d


def load_saves(browser, saves):
    """Puts the save folder's score table (and its replays) in place of the
    page's, written through to IndexedDB (read again by the next start)."""
    files = {}
    for name in sorted(os.listdir(saves)):
        if name == "sd.am" or (name.startswith("r") and name.endswith(".am")):
            with open(os.path.join(saves, name), "rb") as f:
                files[name] = base64.b64encode(f.read()).decode()
    if "sd.am" not in files or len(files) < 2:
        raise Failure(f"{saves} holds no score table with a replay")
    return browser.evaluate("""(async (files) => {
      const FS = Module.FS, dir = '/game/data/sd';
      for (const [name, data] of Object.entries(files)) {
        FS.writeFile(dir + '/' + name, Uint8Array.from(atob(data), (c) => c.charCodeAt(0)));
      }
      await new Promise((done, fail) => FS.syncfs(false, (e) => e ? fail(e) : done()));
      return FS.readdir(dir).filter((n) => n.endsWith('.am')).length;
    })(%s)""" % json.dumps(files))


def watch_replay(s, browser, url, saves, shots, checks):
    """The replay viewer: the whole-game replay chosen on the REPLAYS screen
    and watched with the viewer's keys and the pad."""
    began = time.time()
    load_saves(browser, saves)
    # The tab in front again (the second tab took its place), so that the
    # page paints and takes keys as a tab one looks at does.
    browser.call("Page.bringToFront")
    browser.call("Page.navigate", url=url)
    s.wait_for("the page with the whole-game replay", "window.Module && Module.torvane && "
               "Module.torvane.stats.frames > 30")
    s.wait_frames(200, "the title")
    browser.evaluate(PAD_JS)
    browser.evaluate("window.testPad.connected = false")
    # What the page does with the viewer's keys: they are the game's, never
    # the page's (no scrolling, no button pressed).
    browser.evaluate("window.viewerKeys = []; window.addEventListener('keydown', (e) => "
                     "window.viewerKeys.push([e.code, e.defaultPrevented]))")
    s.press("Z")  # the menu
    s.wait_frames(20)
    s.press("Down")  # REPLAYS
    s.wait_frames(10)
    s.press("Z")
    s.wait_frames(30)
    chosen = time.time()
    s.press("Z")  # the first entry: the whole game
    # The replay is played through once unseen first, then shown with the bar.
    bar = s.wait_for("the position bar", f"(() => {{ const b = {BAR_JS}; return b.shown ? b : null; }})()",
                     limit=90)
    opened = time.time() - chosen
    marks = bar["marks"]
    if len(marks) != 4:
        raise Failure(f"the bar should mark where the four stages after the first begin: {bar}")

    def tap(name):
        """A key pressed and let go, then a frame or two before the next one
        (a key let go and pressed again between two frames is one press)."""
        s.press(name)
        s.wait_frames(2)

    def look(after_key="Down"):
        """The bar brought back by a key that changes nothing here (Down
        steps only while held), once it has been drawn again."""
        if after_key:
            s.press(after_key)
        s.wait_frames(2)
        b = browser.evaluate(BAR_JS)
        if not b["shown"]:
            raise Failure(f"the bar is not shown after a key: {b}")
        return b

    def wait_bar(what, condition, limit=60):
        """The bar once it shows `condition` (a JavaScript test of b), kept
        up by Down (which changes nothing but while held) meanwhile."""
        end = min(s.deadline, time.time() + limit)
        kept = time.time()
        while time.time() < end:
            b = browser.evaluate(BAR_JS)
            if b["shown"] and browser.evaluate(f"(b => {condition})({json.dumps(b)})"):
                return b
            if time.time() - kept > 1.5:
                tap("Down")
                kept = time.time()
            time.sleep(0.1)
        raise Failure(f"timed out waiting for {what}: {browser.evaluate(BAR_JS)}")

    def stage_of(b):
        return sum(1 for m in marks if m <= b["played"])

    def keep(name):
        if shots:
            with open(os.path.join(shots, name + "-canvas.png"), "wb") as f:
                f.write(base64.b64decode(browser.evaluate(CANVAS_PNG_JS)))
        s.picture(name)

    # 1x: one game frame a presented frame; 16x: sixteen.
    a = look()
    keep("viewer-1x")
    s.wait_frames(150, "1x")
    b = look()
    for _ in range(4):
        tap("Right")
    c = look(None)
    s.wait_frames(40, "16x")
    d = look()
    keep("viewer-16x")
    per_present_1 = (b["played"] - a["played"]) / (b["frames"] - a["frames"])
    per_present_16 = (d["played"] - c["played"]) / (d["frames"] - c["frames"])
    if per_present_1 <= 0 or not 10 <= per_present_16 / per_present_1 <= 24:
        raise Failure(f"16x should play about sixteen times the frames of 1x per presented frame: "
                      f"{per_present_1:.4f} and {per_present_16:.4f} of the track per frame")
    if d["speed"] == b["speed"]:
        raise Failure("the bar shows the same speed at 16x as at 1x")
    checks.append(f"in the browser 16x plays {per_present_16 / per_present_1:.1f} times the game of 1x per "
                  "presented frame, and the bar says so")

    # End: the start of the next stage, four times to the last one.
    for _ in range(2):
        tap("Left")  # 4x: the seek lands where it is looked at
    before = look()
    seeks = []
    for n in range(len(marks)):
        stage = stage_of(before)
        pressed = time.time()
        tap("End")
        after = wait_bar(f"End {n + 1} to land", f"b.played >= {marks[stage]}")
        seeks.append(time.time() - pressed)
        # A seek lands within a few presented frames; playing there even at
        # 4x would take hundreds.
        if after["frames"] - before["frames"] > 40:
            raise Failure(f"End from stage {stage} was not acted on at once ({after['frames'] - before['frames']} "
                          f"frames presented before the next stage; keys {browser.evaluate('window.viewerKeys')})")
        if stage_of(after) != stage + 1 or after["played"] > marks[stage] + 3 or after["stage"] == before["stage"]:
            raise Failure(f"End from stage {stage} should land on the next stage's start: {before} then {after}")
        before = after
    keep("viewer-last-stage")
    checks.append("in the browser End moves to the start of the next stage, to the last one")

    # In the last stage (the game moving on every frame), Space holds it
    # still (the picture stays, frames are still presented); Down steps it
    # on; Space again lets it go.
    tap("Space")
    s.wait_frames(5)
    held = look(None)
    s.wait_frames(30, "held")
    still = look(None)
    keep("viewer-paused")
    if still["game"] != held["game"] or still["played"] != held["played"]:
        raise Failure(f"the game moved while held: {held} then {still}")
    if still["frames"] - held["frames"] < 30:
        raise Failure("no frames were presented while held")
    for _ in range(4):
        tap("Down")
    stepped = look(None)
    s.wait_frames(10)
    stepped_still = look(None)
    if stepped["game"] == still["game"] or stepped_still["game"] != stepped["game"]:
        raise Failure("Down did not step the held game on by a frame, or it did not stay held after")
    tap("Space")
    s.wait_frames(10)
    if look()["game"] == stepped_still["game"]:
        raise Failure("Space did not let the held game go on")
    checks.append("in the browser Space holds the picture still, Down steps it, Space lets it go")

    # At 1x again: the pad's right shoulder, ten seconds ahead (323 frames,
    # 13 pixels of the track); Page Up back; Home to the start.
    for _ in range(2):
        tap("Left")
    a = look()
    browser.evaluate("window.testPad.connected = true; window.testPad.buttons[5].pressed = true")
    s.wait_frames(3)
    browser.evaluate("window.testPad.buttons[5].pressed = false")
    b = wait_bar("the pad's seek", f"b.played >= {a['played'] + 10}")
    browser.evaluate("window.testPad.connected = false")
    if b["played"] > a["played"] + 20:
        raise Failure(f"the pad's right shoulder should seek ten seconds ahead: {a} then {b}")
    tap("PageUp")
    c = wait_bar("Page Up", f"b.played <= {b['played'] - 10}")
    if c["played"] < a["played"] - 6:
        raise Failure(f"Page Up should seek ten seconds back: {b} then {c}")
    tap("Home")
    home = wait_bar("Home", f"b.played < {marks[0]}")
    if home["played"] > 26:
        raise Failure(f"Home should go back to the start: {home}")
    checks.append("in the browser the pad's shoulder and Page Up seek ten seconds, Home goes back to the start")

    # Max speed: how often the page presents and paints, and how fast the
    # game goes (measured, not checked).
    for _ in range(5):
        tap("Right")
    a = look()
    browser.evaluate("window.paints = 0; (function count() { window.paints += 1; requestAnimationFrame(count); })()")
    time.sleep(2)
    b = look(None)
    paints = browser.evaluate("window.paints")
    game_frames = (b["played"] - a["played"]) / per_present_1
    print(f"viewer: the whole-game replay opened (played unseen) in {opened:.1f} s; End landed in "
          f"{', '.join(f'{t:.2f}' for t in seeks)} s; at max speed "
          f"{(b['frames'] - a['frames']) / 2:.0f} frames presented and {paints / 2:.0f} painted a second, about "
          f"{game_frames / 2:.0f} game frames a second; the viewer's part of this test took "
          f"{time.time() - began:.0f} s")

    keys = browser.evaluate("window.viewerKeys")
    scrolled = browser.evaluate("window.scrollY + document.scrollingElement.scrollTop")
    let_through = sorted({code for code, prevented in keys if not prevented})
    if let_through or scrolled:
        raise Failure(f"the page acted on the viewer's keys {let_through} (scrolled by {scrolled})")
    if not {"Space", "PageUp", "End", "Home"} <= {code for code, _ in keys}:
        raise Failure(f"the viewer's keys did not reach the page: {keys}")
    checks.append("the viewer's keys reach the game and the page neither scrolls nor acts on them")


def serve(root):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=root))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def run(root, shots, export, viewer_saves):
    deadline = time.time() + TIME_LIMIT
    server = serve(root)
    url = f"http://127.0.0.1:{server.server_address[1]}/"
    browser = Browser()
    checks = []
    try:
        for domain in ("Runtime.enable", "Log.enable", "Page.enable"):
            browser.call(domain)
        s = Session(browser, shots, deadline)
        browser.call("Page.navigate", url=url)

        # The title: the logo splash runs about 120 frames first.
        s.wait_for("the first frame", "window.Module && Module.torvane && Module.torvane.stats.firstPicture")
        s.wait_frames(220, "the title")
        s.picture("title")
        checks.append("title shown")
        load = browser.evaluate(LOAD_JS)
        s.press("Z")
        s.wait_frames(20)
        s.picture("menu")
        s.differs("title", "menu")
        checks.append("Z opens the menu")
        s.wait_for("sound to start", "Module.torvane.stats.audio !== 'starting' && "
                   "Module.torvane.stats.audio !== 'waiting'", limit=30)
        if s.stats()["audio"] == "running":
            fed = browser.evaluate("Module.torvane.stats.audioFrames")
            s.wait_frames(30)
            if browser.evaluate("Module.torvane.stats.audioFrames") <= fed:
                raise Failure("the mixer does not feed Web Audio")
            checks.append("the first key press starts the sound, fed by the kit's mixer")
        else:
            print("note: this browser gives the page no sound")

        # A joypad (the Gamepad API, standard mapping): d-pad down moves the
        # menu's cursor; the up arrow key brings it back to START.
        browser.evaluate(PAD_JS)
        browser.evaluate("window.testPad.buttons[13].pressed = true")
        s.wait_frames(6)
        browser.evaluate("window.testPad.buttons[13].pressed = false")
        s.wait_frames(10)
        s.picture("menu-pad-down")
        browser.evaluate("window.testPad.connected = false")
        s.press("Up")
        s.wait_frames(10)
        s.picture("menu-again")
        # The cursor's arrow (y 152 beside START, 43 lower per item) sits in
        # grid cell (11, 8) beside START and in (11, 10) beside the next item.
        moved = [cell_difference(s.pictures["menu"], s.pictures["menu-pad-down"], 11, row) for row in (8, 10)]
        back = [cell_difference(s.pictures["menu"], s.pictures["menu-again"], 11, row) for row in (8, 10)]
        if min(moved) < 20:
            raise Failure(f"the pad's d-pad did not move the menu's cursor (cells changed by {moved})")
        if max(back) > 6:
            raise Failure(f"the up key did not bring the cursor back to START (cells differ by {back})")
        checks.append("a joypad's d-pad and the arrow keys move the menu's cursor")

        # Full screen: the picture grows by a whole number.
        box = browser.evaluate("(() => { const r = document.getElementById('fullscreen')"
                               ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
        for kind in ("mousePressed", "mouseReleased"):
            browser.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)
        s.wait_for("full screen", "document.fullscreenElement && document.fullscreenElement.id === 'stage'",
                   limit=10)
        s.wait_frames(5)
        s.picture("full-screen")
        width, room = browser.evaluate("(() => { const r = document.getElementById('stage')"
                                       ".getBoundingClientRect(); return [parseFloat(document.getElementById"
                                       "('screen').style.width), [r.width, r.height]]; })()")
        expected = 640 * max(1, int(min(room[0] / 640, room[1] / 480)))
        if width != expected:
            raise Failure(f"full screen ({room[0]}x{room[1]}) gives the picture {width} pixels of width, "
                          f"not {expected}")
        browser.evaluate("document.exitFullscreen()")
        s.wait_for("the window again", "!document.fullscreenElement", limit=10)
        checks.append(f"the full-screen button shows the picture at {int(width) // 640}x "
                      f"on a {room[0]:.0f}x{room[1]:.0f} screen")
        s.press("Z")  # START
        s.wait_frames(30)
        s.picture("how-to-play")
        s.differs("menu", "how-to-play")
        checks.append("START leads to the how-to-play page")
        # The two pages and the prologue's lines; a Z too many only lifts
        # the drifter once the stage runs.
        for _ in range(18):
            s.press("Z")
            s.wait_frames(14, "the prologue")
        s.wait_frames(60, "the first stage")
        s.picture("stage")
        s.differs("how-to-play", "stage")
        s.wait_frames(20)
        s.picture("stage-later")
        s.differs("stage", "stage-later", at_least=0.5)
        checks.append("the first stage runs")
        s.press("Escape")
        s.wait_frames(20)
        s.picture("pause")
        s.differs("stage-later", "pause")
        checks.append("Esc opens the pause menu")
        s.press("Z")  # RESUME
        s.wait_frames(20)
        s.picture("resumed")
        s.differs("pause", "resumed")
        checks.append("Z resumes")

        # Hands off: the drifter falls out of the view twice and the game
        # ends; its score and replay are saved and flushed to IndexedDB.
        browser.evaluate("Module.torvane.stats.intervals.length = 0")
        # (The stages reached are saved as play goes, so the table file itself
        # is waited for, not just any flush.)
        s.wait_for("the game's end to be saved", "Module.FS.readdir('/game/data/sd').includes('sd.am') && "
                   "Module.torvane.stats.savesFlushed > 0 && !Module.torvane.stats.saveFlushing", limit=240)
        intervals = browser.evaluate("Module.torvane.stats.intervals.slice()")
        sound = s.stats()["audio"]
        s.wait_frames(10)
        s.picture("game-over")
        before = browser.evaluate(SAVES_JS)
        if "sd.am" not in before or not any(n.startswith("r") and n.endswith(".am") for n in before):
            raise Failure(f"the score table and a replay should have been saved: {before}")
        checks.append("the finished game is saved")
        if export:
            target = os.path.join(export, "data", "sd")
            os.makedirs(target, exist_ok=True)
            for name, data in browser.evaluate(EXPORT_JS).items():
                with open(os.path.join(target, os.path.basename(name)), "wb") as f:
                    f.write(base64.b64decode(data))

        # The reload comes over a slow line, to see the progress bar move; the
        # offline copy the first visit left is dropped first, or the files
        # would come from it (the saves, in IndexedDB, stay).
        browser.evaluate("(async () => { for (const r of await navigator.serviceWorker.getRegistrations()) "
                         "await r.unregister(); for (const n of await caches.keys()) await caches.delete(n); "
                         "return true; })()")
        browser.call("Network.enable")
        browser.call("Network.emulateNetworkConditions", offline=False, latency=10,
                     downloadThroughput=1_000_000, uploadThroughput=1_000_000)
        browser.call("Page.reload", ignoreCache=True)
        progress = s.wait_for("the progress bar", "(() => { const w = parseFloat(document.querySelector("
                              "'#progress div').style.width); return w > 0 && w < 100 && "
                              "!document.getElementById('loading').hidden ? w : 0; })()", limit=60)
        browser.call("Network.emulateNetworkConditions", offline=False, latency=0, downloadThroughput=-1,
                     uploadThroughput=-1)
        checks.append(f"a progress bar shows the download ({progress:.0f}% seen)")
        s.wait_for("the page after the reload",
                   "window.Module && Module.torvane && Module.torvane.stats.frames > 30")
        after = browser.evaluate(SAVES_JS)
        if after != before:
            raise Failure(f"saves changed across the reload: {before} then {after}")
        checks.append("the saves survive a reload")
        s.wait_frames(200, "the title after the reload")
        s.picture("title-after-reload")

        # A second tab does not start a second copy, which would overwrite
        # the first one's saves.
        second = browser.new_page(url)
        try:
            end = time.time() + 60
            while time.time() < end:
                try:
                    if second.evaluate("document.getElementById('other-copy').hidden === false"):
                        break
                except RuntimeError:
                    pass
                time.sleep(0.2)
            else:
                raise Failure("a second tab started a second copy of the game")
            s.wait_frames(10, "the first tab to go on")
            checks.append("a second tab says the game is open in another one; the first goes on")
        finally:
            second.close()

        watch_replay(s, browser, url, viewer_saves, shots, checks)

        stats = s.stats()
        if stats["saveErrors"]:
            raise Failure("saving to IndexedDB failed")
        # A page no board serves answers the game's board probe (GET
        # /api/seasons) with 404, as it should: that is how the game learns
        # there is no board.
        errors = [c for c in browser.console if c[0] in ("error", "exception", "assert")
                  and "/api/seasons" not in c[1]]
        if errors:
            raise Failure(f"console errors: {errors}")
        checks.append("no console errors")

        print(f"load: {load['bytes'] / 1048576:.2f} MiB fetched by {load['fetched']:.0f} ms, program started "
              f"{load['started']:.0f} ms, first frame {load['firstPresent']:.0f} ms, first picture (not all "
              f"black) {load['firstPicture']:.0f} ms after the navigation began")
        if intervals:
            print(f"frame pacing over {len(intervals)} frames of play: median {statistics.median(intervals):.1f} ms, "
                  f"p99 {percentile(intervals, 99):.1f} ms, max {max(intervals):.1f} ms; sound {sound}")
        return checks
    finally:
        for level, text in browser.console:
            if level not in ("log", "info", "debug", "verbose"):
                print(f"console {level}: {text}")
        browser.quit()
        server.shutdown()


def add_arguments(parser):
    parser.add_argument("root")
    parser.add_argument("--export-saves")
    parser.add_argument("--viewer-saves", required=True)


if __name__ == "__main__":
    sys.exit(main("browser test", add_arguments,
                  lambda args: run(os.path.abspath(args.root), args.shots, args.export_saves, args.viewer_saves)))
