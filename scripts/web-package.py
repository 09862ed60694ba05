#!/usr/bin/env python3
"""Packs the browser build for a game portal: every file of BUILD_WEB_DIR
into ZIP with index.html at the root, under the limits portals set (at most
1,000 files, short plain paths). The page uses relative paths only, so the
unpacked folder works served from anywhere, by any static file server.

    scripts/web-package.py BUILD_WEB_DIR OUT.zip
"""
import os
import re
import sys
import zipfile

MAX_FILES = 1000
MAX_PATH = 64  # characters of a path inside the package
PLAIN_PATH = re.compile(r"[a-z0-9][a-z0-9._-]*(/[a-z0-9][a-z0-9._-]*)*")


def main():
    root, out = os.path.abspath(sys.argv[1]), sys.argv[2]
    paths = []
    for folder, _, names in os.walk(root):
        for name in names:
            paths.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    paths.sort()
    problems = []
    if "index.html" not in paths:
        problems.append("no index.html at the root")
    if len(paths) > MAX_FILES:
        problems.append(f"{len(paths)} files, more than {MAX_FILES}")
    for path in paths:
        if len(path) > MAX_PATH or not PLAIN_PATH.fullmatch(path):
            problems.append(f"the path {path!r} is not short and plain (lower case, digits, . _ -, "
                            f"at most {MAX_PATH} characters)")
    with open(os.path.join(root, "index.html"), encoding="utf-8") as f:
        page = f.read()
    for reference in re.findall(r"""(?:src|href)\s*=\s*["']([^"']+)["']""", page):
        if reference.startswith(("/", "http:", "https:", "//")):
            problems.append(f"index.html refers to {reference}, not a relative path")
    if problems:
        sys.exit("web package refused:\n  " + "\n  ".join(problems))
    tmp = out + ".part"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for path in paths:
            info = zipfile.ZipInfo(path, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            info.external_attr = 0o644 << 16
            with open(os.path.join(root, path), "rb") as f:
                z.writestr(info, f.read())
    os.replace(tmp, out)
    print(f"{out}: {len(paths)} files, {os.path.getsize(out) / 1048576:.1f} MB")


if __name__ == "__main__":
    main()
