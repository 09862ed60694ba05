#!/usr/bin/env python3
"""The frame benchmark: runs the real game in a window under Xvfb and reports
from its frame log how smoothly it ran, how fast it started and how much
memory it took.

  1. Start-ups: the game is started --starts times (after one warm-up start)
     and stopped once its first frame is shown; the time from starting the
     process to the first frame is reported (median and each).
  2. A whole game: the game is started on a save folder whose best entry is
     the whole-game replay (scripts/demo-saves.sh) and left alone: the logo,
     the title, then the demonstration plays the whole game, all five stages
     and their loads. When the title shows again (or --seconds pass) the game
     is stopped and its frame log summarised (scripts/frame-report.py).

    scripts/frame-bench.py [--game build/game]... [--starts 7] [--seconds 600]
                           [--out DIR] [--no-whole-game]

Given --game more than once (say a build before a change and one after), it
measures each in turn in the same run, their start-ups interleaved.

Needs Xvfb. Measure on a quiet machine: everything else running shows up in
the intervals.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import importlib.util  # noqa: E402

_spec = importlib.util.spec_from_file_location("frame_report", os.path.join(HERE, "frame-report.py"))
frame_report = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(frame_report)


def free_display():
    for n in range(90, 130):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    sys.exit("no free X display number")


def start_xvfb():
    n = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return xvfb, f":{n}"
        time.sleep(0.05)
    xvfb.kill()
    sys.exit("Xvfb did not start")


def log_has(path, text):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return text in f.read()
    except FileNotFoundError:
        return False


def first_frame_seen(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return any(line.startswith("frame ") for line in f)
    except FileNotFoundError:
        return False


def stop(game):
    if game.poll() is None:
        game.send_signal(signal.SIGTERM)
    try:
        game.wait(timeout=10)
    except subprocess.TimeoutExpired:
        game.kill()
        game.wait()


def run_game(exe, saves, log, env):
    spawn = time.monotonic_ns()
    game = subprocess.Popen([exe, "--saves", saves, "--frame-log", log], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    return game, spawn


def measure_start(exe, saves, log, env):
    game, spawn = run_game(exe, saves, log, env)
    deadline = time.monotonic() + 20
    while not first_frame_seen(log) and game.poll() is None and time.monotonic() < deadline:
        time.sleep(0.01)
    stop(game)
    result = frame_report.summarise(frame_report.read_log(log), spawn_ns=spawn)
    return result["first_frame_ms"], result["first_frame_from_main_ms"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", action="append", help="a game folder (default build/game); may repeat")
    parser.add_argument("--starts", type=int, default=7)
    parser.add_argument("--seconds", type=float, default=600)
    parser.add_argument("--late-ms", type=float, default=33.0)
    parser.add_argument("--out", help="keep the frame logs here")
    parser.add_argument("--no-whole-game", action="store_true")
    args = parser.parse_args()

    games = [os.path.abspath(g) for g in (args.game or [os.path.join(HERE, "..", "build", "game")])]
    work = args.out or tempfile.mkdtemp(prefix="frame-bench-")
    os.makedirs(work, exist_ok=True)
    saves = os.path.join(work, "saves")
    subprocess.run(["bash", os.path.join(HERE, "demo-saves.sh"), saves, os.path.join(games[0], "torvane-tool")],
                   check=True)

    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display)
    env.pop("TORVANE_FRAME_LOG", None)
    try:
        if args.starts > 0:
            starts = {g: [] for g in games}
            for g in games:
                measure_start(os.path.join(g, "torvane"), saves, os.path.join(work, "warm-up.log"), env)
            for i in range(args.starts):
                for k, g in enumerate(games):
                    log = os.path.join(work, f"start-{k}-{i}.log")
                    starts[g].append(measure_start(os.path.join(g, "torvane"), saves, log, env))
            for g in games:
                spawn_ms = [s[0] for s in starts[g]]
                print(f"{g}: start-up to first frame, {len(spawn_ms)} starts: median"
                      f" {statistics.median(spawn_ms):.1f} ms (from main"
                      f" {statistics.median(s[1] for s in starts[g]):.1f} ms); each:"
                      f" {', '.join(f'{m:.0f}' for m in spawn_ms)}")
        if not args.no_whole_game:
            for k, g in enumerate(games):
                log = os.path.join(work, f"whole-game-{k}.log")
                game, spawn = run_game(os.path.join(g, "torvane"), saves, log, env)
                deadline = time.monotonic() + args.seconds
                # The demonstration ends where the title shows again.
                while game.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.5)
                    if log_has(log, "screen demonstration"):
                        with open(log, encoding="utf-8", errors="replace") as f:
                            after = f.read().split("screen demonstration", 1)[1]
                        if "note screen title" in after:
                            break
                stop(game)
                errors = game.stderr.read().decode(errors="replace").strip()
                if errors:
                    print(errors, file=sys.stderr)
                print(f"{g}: whole game ({log}):")
                frame_report.print_summary(frame_report.summarise(frame_report.read_log(log), args.late_ms, spawn),
                                           args.late_ms)
    finally:
        xvfb.terminate()
        xvfb.wait()
        if not args.out:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
