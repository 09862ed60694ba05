#!/usr/bin/env python3
"""The browser build's screens a new player meets first, in headless
Chromium, as OUT_DIR/*.png (default docs/screens/):
  title-menu-browser      the open title menu on a desktop-sized page
  phone-page-bar          a phone's page (portrait, touch): the page bar
  phone-page-bar-keys     the same with its Keys button pressed

    tools/screens/web_shots.py BUILD_WEB_DIR [OUT_DIR]

BUILD_WEB_DIR is what scripts/web.sh --build-only makes (build-web/)."""
import base64
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
from browser_test import Session, serve  # noqa: E402
from cdp import Browser  # noqa: E402


def shot(browser, out, name):
    data = browser.call("Page.captureScreenshot", format="png")["data"]
    path = os.path.join(out, name + ".png")
    with open(path, "wb") as f:
        f.write(base64.b64decode(data))
    print(path)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: web_shots.py BUILD_WEB_DIR [OUT_DIR]")
    root = os.path.abspath(sys.argv[1])
    out = os.path.abspath(sys.argv[2] if len(sys.argv) == 3 else os.path.join(HERE, "..", "..", "docs", "screens"))
    os.makedirs(out, exist_ok=True)
    server = serve(root)
    browser = Browser(size=(1280, 800))
    try:
        s = Session(browser, None, time.time() + 300)
        browser.call("Emulation.setDeviceMetricsOverride", width=1280, height=800, deviceScaleFactor=1, mobile=False)
        browser.call("Page.navigate", url=f"http://127.0.0.1:{server.server_port}/")
        s.wait_for("the title", "window.Module && Module.torvane && Module.torvane.stats.shown.title", limit=120)
        s.wait_frames(40)
        s.press("Z")
        s.wait_frames(25)
        shot(browser, out, "title-menu-browser")

        browser.call("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=2, mobile=True)
        browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        s.wait_frames(10)
        shot(browser, out, "phone-page-bar")
        browser.evaluate("document.getElementById('keys').click()")
        s.wait_frames(5)
        shot(browser, out, "phone-page-bar-keys")
    finally:
        browser.quit()
        server.shutdown()


if __name__ == "__main__":
    main()
