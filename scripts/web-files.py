#!/usr/bin/env python3
"""Writes build-web/files.js, the browser build's list of its own files: the
resource files (data/res/...) cut into groups in the order play needs them,
the program, and every other file of the build (the page, its scripts). The
page fetches the groups in this order and waits for a group only where a
screen changes; the cache for playing offline holds exactly these files,
under the build's version (a hash of them all), so an update replaces it.

    scripts/web-files.py BUILD_WEB_DIR
"""
import fnmatch
import hashlib
import json
import os
import re
import sys

# The groups, in the order they are fetched. A group is waited for as a
# whole when the game first opens one of its files, so each group holds
# what one screen change brings in. "start" and the program are all the game
# needs to begin (start-up, the logo, and the pause menu, which opens
# anywhere); the title comes while the logo shows. The stage schedules (stagee*.txt) are read when the title shows, to
# prepare a game's start, so they come with the title.
FIRST_GROUPS = [
    ("start", ["velto.vlt", "fps/*", "system/*", "circle/*", "pause/*"]),
    # The hints that name the player's keys: the title's prompt is the first.
    ("title", ["title/title.jpg", "title/menu.png", "title/title.ogg", "game/stagee*.txt", "hints/*"]),
    ("info", ["title/howto.jpg", "title/purpose.jpg"]),
    ("opening", ["novel/*", "game/nv0.txt", "game/bgmnov.ogg"]),
    ("play", ["game/chara.png", "game/block.png", "game/effect.png", "game/tip.png", "game/se*.ogg",
              "game/blocktable.txt", "score/*", "replay/*"]),
]
# The stages in the order a game reaches them (each stage's last event or
# guardian leads to the next: 0, 3, 1, 2, 4). A stage's group is its map,
# its enemy sheet and every background and track its schedule names; it is
# waited for when the stage loads, so nothing is waited for during play.
STAGE_ORDER = [0, 3, 1, 2, 4]
LAST_GROUPS = [
    ("ending", ["roll/*", "game/roll.jpg"]),
    ("options", ["options/*", "config/*", "practice/*"]),
    # The music room plays every track: it waits for everything.
    ("music room", ["listen/*"]),
]
NEEDS_ALL = {"music room"}


def stage_files(res, n):
    files = [f"game/stage{n}.txt", f"game/enemy{n}.png"]
    schedule = os.path.join(res, "game", f"stagee{n}.txt")
    with open(schedule, encoding="utf-8", errors="replace") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3 and parts[1] == "b" and re.fullmatch(r"\d+", parts[2]):
                # back<N>s.jpg: the gentler sky drawn instead of back<N>a.jpg
                # when flashing is reduced (only some backgrounds have one).
                files += [f"game/back{parts[2]}a.jpg", f"game/back{parts[2]}s.jpg", f"game/back{parts[2]}b.png"]
            elif len(parts) >= 3 and parts[1] == "m" and re.fullmatch(r"\d+", parts[2]):
                files.append(f"game/bgm{parts[2]}.ogg")
    return files


def main():
    root = os.path.abspath(sys.argv[1])
    res = os.path.join(root, "data", "res")
    data = []
    for folder, _, names in os.walk(res):
        for name in names:
            data.append(os.path.relpath(os.path.join(folder, name), res).replace(os.sep, "/"))
    data.sort()
    if "velto.vlt" not in data:
        sys.exit(f"{res} holds no data set")

    stages = [(f"stage {n}", stage_files(res, n)) for n in STAGE_ORDER
              if os.path.exists(os.path.join(res, "game", f"stagee{n}.txt"))]
    taken = set()
    groups = []
    for name, patterns in FIRST_GROUPS + stages + LAST_GROUPS:
        files = []
        for pattern in patterns:
            for path in data:
                if path not in taken and fnmatch.fnmatchcase(path, pattern):
                    files.append(path)
                    taken.add(path)
        groups.append({"name": name, "files": files})
    # Anything the list above does not name comes last, on its own.
    rest = [path for path in data if path not in taken]
    if rest:
        groups.append({"name": "rest", "files": rest})
    names = [g["name"] for g in groups]
    for g in groups:
        g["needs"] = [n for n in names if n != g["name"]] if g["name"] in NEEDS_ALL else []

    def entry(relative):
        path = os.path.join(root, relative)
        return [relative, os.path.getsize(path)]

    for g in groups:
        g["files"] = [entry("data/res/" + path) for path in g["files"]]
    listed = {f[0] for g in groups for f in g["files"]}
    others = []
    for folder, _, names_ in os.walk(root):
        for name in names_:
            relative = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
            if relative not in listed and relative != "files.js":
                others.append(relative)
    others.sort()

    digest = hashlib.sha256()
    for relative in sorted(listed) + others:
        digest.update(relative.encode() + b"\0")
        with open(os.path.join(root, relative), "rb") as f:
            digest.update(hashlib.sha256(f.read()).digest())
    manifest = {"version": digest.hexdigest()[:16], "groups": groups,
                "others": [entry(path) for path in others]}
    with open(os.path.join(root, "files.js"), "w", encoding="utf-8") as f:
        f.write("// The build's files and its version, written by scripts/web-files.py.\n")
        f.write("window.torvaneFiles = " + json.dumps(manifest, separators=(",", ":")) + ";\n")
    total = sum(f[1] for g in groups for f in g["files"])
    print(f"files.js: version {manifest['version']}, {len(listed)} resource files ({total / 1048576:.1f} MB) "
          f"in {len(groups)} groups, {len(others)} other files")


if __name__ == "__main__":
    main()
