#!/usr/bin/env python3
"""Replays across builds: every replay given is played by the desktop
torvane-tool and by the browser build's torvane-tool under node, and both
must print the same `frames=F score=S stage=N outcome=O` line, and its score
must be the one the score table lists for it. A replay the table lists but
that is missing fails, as does a case of the replay test that leaves none.

The replays come from the test suite's replay test (run here into scratch
directories, on its fixture stages and on the game's own stages) and from
any save directories given with --saves (a game finished in the browser).

    tests/web/cross_replay.py --native-tool T --web-tool T.js --replay-test B
        --data-res DIR --game-dir DIR [--saves DIR:DATA ...] [--work DIR]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOOL_TIMEOUT = 300


def scores(tool, directory):
    out = subprocess.run([tool, "scores", directory], capture_output=True, text=True, timeout=60, check=True).stdout
    entries = []
    for line in out.splitlines()[1:]:
        m = re.match(r"(\d+)\s+(-?\d+)\s+(\S+)\s+(\d+)", line)
        if m and m.group(3) != "-":
            entries.append((m.group(3), int(m.group(4)), int(m.group(2))))
    return entries


def replay_line(command):
    result = subprocess.run(command, capture_output=True, text=True, timeout=TOOL_TIMEOUT)
    return result.returncode, result.stdout.strip(), result.stderr.strip()


def run_replay_test(binary, data_res, native_tool, work_root):
    """Runs each of the replay test's cases in a scratch directory of its own
    and returns those directories, replays in them."""
    work_root = os.path.abspath(work_root)
    game = os.path.join(work_root, "game")
    os.makedirs(os.path.join(game, "data"), exist_ok=True)
    if not os.path.exists(os.path.join(game, "torvane-tool")):
        os.symlink(os.path.abspath(native_tool), os.path.join(game, "torvane-tool"))
    if not os.path.exists(os.path.join(game, "data", "res")):
        os.symlink(os.path.abspath(data_res), os.path.join(game, "data", "res"))
    listed = subprocess.run([binary, "--gtest_list_tests"], capture_output=True, text=True, timeout=60,
                            check=True).stdout
    cases, suite = [], None
    for line in listed.splitlines():
        if not line.startswith(" "):
            suite = line.strip()
        else:
            cases.append(suite + line.strip().split()[0])
    dirs = []
    for case in cases:
        work = os.path.join(work_root, case.replace("/", "_").replace(".", "_"))
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        env = dict(os.environ, TORVANE_GAME_DIR=game)
        result = subprocess.run([os.path.abspath(binary), f"--gtest_filter={case}"], cwd=work, env=env,
                                capture_output=True, text=True, timeout=600)
        if result.returncode != 0:
            print(result.stdout[-3000:])
            raise SystemExit(f"the replay test {case} failed on the desktop")
        if not os.path.exists(os.path.join(work, "data", "sd", "sd.am")):
            print(result.stdout[-3000:])
            raise SystemExit(f"the replay test {case} left no replay")
        dirs.append((case, work, work))
    return dirs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--native-tool", required=True)
    parser.add_argument("--web-tool", required=True)
    parser.add_argument("--replay-test")
    parser.add_argument("--data-res")
    parser.add_argument("--game-dir")
    parser.add_argument("--saves", action="append", default=[], help="DIR:DATA_DIR")
    parser.add_argument("--whole-game", help="DIR:DATA_DIR: the whole-game replay and its expected line")
    parser.add_argument("--work")
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="torvane-cross-")
    os.makedirs(work, exist_ok=True)

    sources = []
    if args.replay_test:
        sources += run_replay_test(args.replay_test, args.data_res, args.native_tool, work)
    for item in args.saves:
        directory, data = item.split(":", 1)
        sources.append((os.path.basename(directory.rstrip("/")), directory, data))

    passed = failed = 0
    if args.whole_game:
        directory, data = args.whole_game.split(":", 1)
        with open(os.path.join(directory, "whole_game.txt")) as f:
            records = f.readline().strip().split("=", 1)[1]
            expected = f.readline().strip()
        tail = [os.path.abspath(os.path.join(directory, "whole_game.am")), records, "--data", os.path.abspath(data)]
        native = replay_line([args.native_tool, "replay"] + tail)
        web = replay_line(["node", args.web_tool, "replay"] + tail)
        same = native[0] == 0 and native == web and native[1] == expected
        print(f"{'ok' if same else 'DIFFERENT'}: whole game ({records} records), expected {expected}\n"
              f"    desktop: {native[1] or native[2]}\n    browser: {web[1] or web[2]}")
        passed += same
        failed += not same
    for name, directory, data in sources:
        for date, records, listed_score in scores(args.native_tool, directory):
            replay = os.path.abspath(os.path.join(directory, "data", "sd", f"r{date}.am"))
            if not os.path.exists(replay):
                print(f"MISSING: {name} r{date}.am, listed with score {listed_score}")
                failed += 1
                continue
            tail = [replay, str(records), "--data", os.path.abspath(data)]
            native = replay_line([args.native_tool, "replay"] + tail)
            web = replay_line(["node", args.web_tool, "replay"] + tail)
            played = re.search(r"\bscore=(-?\d+)\b", native[1])
            same = (native[0] == 0 and native == web and native[1].startswith("frames=") and played is not None
                    and int(played.group(1)) == listed_score)
            print(f"{'ok' if same else 'DIFFERENT'}: {name} r{date}.am ({records} records, listed score {listed_score})\n"
                  f"    desktop: {native[1] or native[2]}\n    browser: {web[1] or web[2]}")
            passed += same
            failed += not same
    if passed + failed == 0:
        print("no replays to compare")
        failed = 1
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
