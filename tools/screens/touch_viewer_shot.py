#!/usr/bin/env python3
"""touch_viewer_shot.py WEB_DIR OUT.png TVR: the browser build (scripts/web.sh
--build-only writes WEB_DIR, build-web/) in headless Chromium on a phone in
landscape (844x390, touch), opened on a shared link to the replay TVR (a
.tvr file, made by torvane-tool share): the game checks it and watches it
in the replay viewer, which turns on the touch controls' viewer row (pause,
step, 10 s back and ahead, next stage, take over). The picture is taken a
few seconds into the watched replay. Prints where each control lies."""
import base64
import functools
import http.server
import os
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "web"))
from cdp import Browser  # noqa: E402


def main():
    web, out, tvr = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(tvr, "rb") as f:
        link = base64.urlsafe_b64encode(f.read()).decode().rstrip("=")
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=web)
    handler.log_message = lambda *a: None
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    browser = Browser(size=(844, 390))
    try:
        for domain in ("Runtime.enable", "Page.enable"):
            browser.call(domain)
        browser.call("Emulation.setDeviceMetricsOverride", width=844, height=390, deviceScaleFactor=2, mobile=True)
        browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        browser.call("Page.navigate", url=f"http://127.0.0.1:{httpd.server_address[1]}/#r={link}")
        # Checked (played once unseen), played once more unseen by the viewer
        # (its length and snapshots), then shown with the viewer's controls.
        deadline = time.time() + 300
        while time.time() < deadline:
            if browser.evaluate("(() => { const t = document.getElementById('touch');"
                                " return !!(t && t.classList.contains('watching')); })()"):
                break
            time.sleep(0.5)
        else:
            raise SystemExit("the replay was never watched with the viewer's controls")
        time.sleep(4)
        if not browser.evaluate("document.getElementById('touch').classList.contains('watching')"):
            raise SystemExit("the viewer's controls went away")
        pads = browser.evaluate("[...document.querySelectorAll('#touch .pad')].filter(p => "
                                "getComputedStyle(p).display !== 'none').map(p => { const r = "
                                "p.getBoundingClientRect(); return p.dataset.place + ' ' + Math.round(r.x) + ',' + "
                                "Math.round(r.y) + ' ' + Math.round(r.width) + 'x' + Math.round(r.height); })")
        for p in pads:
            print(p)
        data = browser.call("Page.captureScreenshot", format="png")["data"]
        with open(out, "wb") as f:
            f.write(base64.b64decode(data))
        print(out)
    finally:
        browser.quit()
        httpd.shutdown()


if __name__ == "__main__":
    main()
