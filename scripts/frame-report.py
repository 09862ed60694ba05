#!/usr/bin/env python3
"""Summarises a frame log written by `torvane --frame-log FILE`.

Prints the frame intervals (median, p99, max; the first frame, which is the
start-up, is not an interval), every frame later than the limit with what the
game was doing and what it loaded then, the time to the first frame, and the
peak memory with what the kit held in pictures and sounds.

    scripts/frame-report.py LOG [--late-ms 33] [--spawn-ns NS]

--spawn-ns is the CLOCK_MONOTONIC time at which the program was started (the
frame benchmark passes it); without it the start-up is counted from the
log's start line, which main writes first.
"""
import argparse
import math
import sys


def percentile(sorted_values, fraction):
    """Nearest-rank percentile of an ascending list."""
    if not sorted_values:
        return float("nan")
    rank = max(1, math.ceil(fraction * len(sorted_values) - 1e-9))
    return sorted_values[min(rank, len(sorted_values)) - 1]


def read_log(path):
    log = {"start": None, "frames": [], "memory": [], "end": None}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            head, _, events = line.partition(" | ")
            fields = head.split()
            kind = fields[0]
            if kind == "start":
                log["start"] = int(fields[1])
            elif kind == "frame" and len(fields) >= 5:
                log["frames"].append({
                    "n": int(fields[1]),
                    "t": int(fields[2]),
                    "work": float(fields[3].split("=")[1]),
                    "sleep": float(fields[4].split("=")[1]),
                    "events": events.split(" | ") if events else [],
                })
            elif kind == "memory":
                entry = {"t": int(fields[1])}
                for item in fields[2:]:
                    key, _, value = item.partition("=")
                    entry[key] = int(value)
                log["memory"].append(entry)
            elif kind == "end":
                log["end"] = int(fields[1])
    return log


def summarise(log, late_ms=33.0, spawn_ns=None):
    frames = log["frames"]
    result = {"frames": len(frames), "late": []}
    intervals = []
    context = {"screen": "", "stage": ""}
    for i, frame in enumerate(frames):
        for event in frame["events"]:
            if event.startswith("note screen"):
                context["screen"] = event[len("note "):]
                context["stage"] = ""
            elif event.startswith("note stage"):
                context["stage"] = event[len("note "):]
        if i == 0:
            continue
        ms = (frame["t"] - frames[i - 1]["t"]) / 1e6
        intervals.append(ms)
        if ms > late_ms:
            where = ", ".join(c for c in (context["screen"], context["stage"]) if c)
            result["late"].append((frame, ms, where))
    ordered = sorted(intervals)
    result["median"] = percentile(ordered, 0.5)
    result["p99"] = percentile(ordered, 0.99)
    result["max"] = ordered[-1] if ordered else float("nan")
    result["seconds"] = (frames[-1]["t"] - frames[0]["t"]) / 1e9 if len(frames) > 1 else 0.0
    origin = spawn_ns if spawn_ns is not None else log["start"]
    result["first_frame_ms"] = (frames[0]["t"] - origin) / 1e6 if frames and origin else float("nan")
    result["first_frame_from_main_ms"] = (frames[0]["t"] - log["start"]) / 1e6 if frames and log["start"] else float("nan")
    memory = log["memory"]
    result["peak_kb"] = max((m.get("peak", -1) for m in memory), default=-1)
    result["pictures_kb"] = max((m.get("pictures", -1) for m in memory), default=-1)
    result["sounds_kb"] = max((m.get("sounds", -1) for m in memory), default=-1)
    result["prepared_kb"] = max((m.get("prepared", 0) for m in memory), default=0)
    return result


def print_summary(result, late_ms, out=sys.stdout, shown=25):
    p = lambda *a: print(*a, file=out)
    p(f"frames: {result['frames']} over {result['seconds']:.1f} s")
    p(f"interval ms: median {result['median']:.2f}  p99 {result['p99']:.2f}  max {result['max']:.2f}")
    p(f"first frame: {result['first_frame_ms']:.1f} ms after the start"
      f" ({result['first_frame_from_main_ms']:.1f} ms after main)")
    if result["peak_kb"] >= 0:
        p(f"memory: peak {result['peak_kb'] / 1024:.1f} MB resident; the kit held at most"
          f" {result['pictures_kb'] / 1024:.1f} MB of pictures, {result['prepared_kb'] / 1024:.1f} MB prepared"
          f" ahead and {result['sounds_kb'] / 1024:.1f} MB of sounds")
    late = result["late"]
    p(f"frames over {late_ms:g} ms: {len(late)}" + (f", the {shown} worst shown" if len(late) > shown else ""))
    worst = sorted(late, key=lambda item: -item[1])[:shown] if shown else late
    for frame, ms, where in sorted(worst, key=lambda item: item[0]["n"]):
        loads = "; ".join(frame["events"]) or "-"
        p(f"  frame {frame['n']}: {ms:.1f} ms (work {frame['work']:.1f}, slept {frame['sleep']:.1f})"
          f" [{where or '-'}] {loads}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("log")
    parser.add_argument("--late-ms", type=float, default=33.0)
    parser.add_argument("--spawn-ns", type=int)
    parser.add_argument("--all", action="store_true", help="list every late frame, not only the worst")
    args = parser.parse_args()
    log = read_log(args.log)
    if not log["frames"]:
        sys.exit(f"{args.log}: no frames")
    print_summary(summarise(log, args.late_ms, args.spawn_ns), args.late_ms, shown=0 if args.all else 25)


if __name__ == "__main__":
    main()
