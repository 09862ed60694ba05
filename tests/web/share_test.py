#!/usr/bin/env python3
"""Shareable replays in the browser build, in headless Chromium: a link made
by `torvane-tool link` of the whole-game replay opens the page, the page
shows the verified result in words with the time the check took, and the
replay plays (frames advance under the replay label); a damaged link shows
its reason; a replay made on another data set is refused with that reason;
a link or file over the format's bound is refused before anything is read.

    tests/web/share_test.py BUILD_WEB_DIR --link FILE --tvr FILE --expect LINE [--shots DIR]

--link holds the link (torvane-tool link), --tvr the same file (made into a
replay of another data set here: its data-set digest changed and the file
sealed again), --expect the verify line of the whole game.
"""
import base64
import hashlib
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_test import Session, serve  # noqa: E402
from cdp import Browser  # noqa: E402
from test_main import Failure, main  # noqa: E402

TIME_LIMIT = 240  # seconds for the whole test, whatever happens
MAX_LINK_CHARS = 2970966
MAX_FILE_BYTES = 2228224

SHARE_JS = "(window.torvaneShare ? window.torvaneShare.stats : null)"


def base64url(data):
    return base64.urlsafe_b64encode(data).decode().rstrip("=")


def other_data_set(tvr):
    """The same replay claiming another data set: the digest follows the game
    version (its length byte at offset 9), then sealed again."""
    data = bytearray(tvr)
    at = 9 + 1 + data[9]
    data[at] ^= 0xFF
    data[-32:] = hashlib.sha256(bytes(data[:-32])).digest()
    return bytes(data)


def open_page(browser, s, url, want, limit=120):
    """A fresh page at url (a real load, not a change of the fragment); waits
    until the share page's state is one of `want`."""
    browser.call("Page.navigate", url="about:blank")
    time.sleep(0.2)
    browser.call("Page.navigate", url=url)
    states = " || ".join(f"s.state === '{w}'" for w in want)
    s.wait_for(f"the replay to be {' or '.join(want)}",
               f"(() => {{ const s = {SHARE_JS}; return s && ({states}); }})()", limit=limit)
    return browser.evaluate(f"(() => {{ const s = {SHARE_JS}; return {{state: s.state, text: s.text, "
                            "line: s.line, ms: s.ms}; })()")


def run(root, link, tvr, expect, shots):
    deadline = time.time() + TIME_LIMIT
    server = serve(root)
    base = f"http://127.0.0.1:{server.server_address[1]}/"
    fragment = link[link.index("#"):]
    browser = Browser()
    checks = []
    try:
        for domain in ("Runtime.enable", "Log.enable", "Page.enable"):
            browser.call(domain)
        s = Session(browser, shots, deadline)

        # The whole game's link: verified in the page, then played.
        got = open_page(browser, s, base + fragment, ["verified", "refused", "unreadable"])
        if got["state"] != "verified" or got["line"] != "verified " + expect:
            raise Failure(f"the whole game's link was not verified: {got}")
        if "Verified: score" not in got["text"] or "The check took" not in got["text"] or got["ms"] < 0:
            raise Failure(f"the page does not say what was verified and how long it took: {got['text']!r}")
        checks.append(f"the whole game's link is verified in the page in {got['ms'] / 1000:.2f} s: "
                      f"{got['text']!r}")
        start = s.frames()
        s.wait_frames(90, "the replay playing")
        state = browser.evaluate(SHARE_JS + ".state")
        if state != "verified":
            raise Failure(f"the replay did not play on after its check (the page's state: {state}, "
                          f"{browser.evaluate(SHARE_JS + '.text')!r})")
        playing = browser.evaluate("Module.torvane.stats.frames") - start
        s.picture("share-verified")
        checks.append(f"the replay plays after the check ({playing} frames shown)")

        # A damaged link: a character changed in the middle.
        middle = len(fragment) // 2
        damaged = fragment[:middle] + ("B" if fragment[middle] == "A" else "A") + fragment[middle + 1:]
        got = open_page(browser, s, base + damaged, ["verified", "refused", "unreadable"])
        if got["state"] != "unreadable" or "damaged" not in got["text"]:
            raise Failure(f"a damaged link was not refused with its reason: {got}")
        s.wait_frames(40, "the title again")
        s.picture("share-damaged")
        checks.append(f"a damaged link shows its reason: {got['text']!r}")

        # The same replay for another data set.
        other = "#r=" + base64url(other_data_set(tvr))
        got = open_page(browser, s, base + other, ["verified", "refused", "unreadable"])
        if got["state"] != "refused" or "made on another data set" not in got["text"]:
            raise Failure(f"a replay of another data set was not refused with that reason: {got}")
        s.wait_frames(40, "the title again")
        s.picture("share-refused")
        checks.append(f"a replay of another data set is refused: {got['text']!r}")

        # Over the bound: refused by the page before anything is read.
        too_long = browser.evaluate(f"(() => {{ window.torvaneShare.openLink('#r=' + 'A'.repeat({MAX_LINK_CHARS + 1}));"
                                    f" return {SHARE_JS}.text; }})()")
        too_large = browser.evaluate(
            f"(() => {{ window.torvaneShare.openFile(new File([new Uint8Array({MAX_FILE_BYTES + 1})], 'big.tvr'));"
            f" return {SHARE_JS}.text; }})()")
        if "too long" not in too_long or "too large" not in too_large:
            raise Failure(f"an oversized link or file was not refused at once: {too_long!r}, {too_large!r}")
        checks.append("an oversized link or file is refused before it is read")

        errors = [(level, text) for level, text in browser.console
                  if level in ("error", "exception") and "favicon" not in text
                  and "/api/seasons" not in text]  # the board probe's 404 on a page no board serves
        if errors:
            raise Failure(f"the console shows errors: {errors[:3]}")
        return checks
    finally:
        browser.quit()
        server.shutdown()


def add_arguments(parser):
    parser.add_argument("root")
    parser.add_argument("--link", required=True)
    parser.add_argument("--tvr", required=True)
    parser.add_argument("--expect", required=True)


def run_from(args):
    with open(args.link, encoding="ascii") as f:
        link = f.read().strip()
    with open(args.tvr, "rb") as f:
        tvr = f.read()
    return run(os.path.abspath(args.root), link, tvr, args.expect, args.shots)


if __name__ == "__main__":
    sys.exit(main("share test", add_arguments, run_from))
