#!/usr/bin/env python3
"""Plots the difficulty curve from torvane-difficulty's CSV: each stage's
clear rate and median survival time, one line per skill, stages in the
order a game meets them.

    plot.py RUNS.csv OUT.png
"""
import csv
import statistics
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

STAGES = [(0, "Windy\nMeadow"), (3, "Guardian"), (1, "Sunken\nRuins"), (2, "Crystal\nCaves"), (4, "The\nPhantom")]
SKILLS = ["1 novice", "2 casual", "3 mid", "4 skilled", "5 expert"]
SECONDS_PER_FRAME = 0.031


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: plot.py RUNS.csv OUT.png")
    runs = {}
    with open(sys.argv[1], newline="") as f:
        for row in csv.DictReader(f):
            key = (int(row["stage"]), int(row["skill"]))
            runs.setdefault(key, []).append((row["end"] == "cleared", int(row["frames"])))
    if not runs:
        sys.exit("plot.py: no runs in " + sys.argv[1])
    per_cell = len(next(iter(runs.values())))
    fig, (rate_ax, time_ax) = plt.subplots(1, 2, figsize=(11, 4.4), constrained_layout=True)
    xs = range(len(STAGES))
    colours = plt.get_cmap("viridis")
    for k, name in enumerate(SKILLS, start=1):
        rates, medians = [], []
        for stage, _ in STAGES:
            cell = runs.get((stage, k), [])
            rates.append(100.0 * sum(c for c, _ in cell) / len(cell) if cell else 0.0)
            medians.append(statistics.median(fr for _, fr in cell) * SECONDS_PER_FRAME if cell else 0.0)
        colour = colours((k - 1) / (len(SKILLS) - 1) * 0.9)
        rate_ax.plot(xs, rates, marker="o", color=colour, label=name)
        time_ax.plot(xs, medians, marker="o", color=colour, label=name)
    for ax in (rate_ax, time_ax):
        ax.set_xticks(list(xs), [label for _, label in STAGES])
        ax.grid(True, alpha=0.3)
    rate_ax.set_ylim(-3, 103)
    rate_ax.set_ylabel("clear rate (%)")
    rate_ax.set_title("Stages cleared")
    rate_ax.axhline(50, color="grey", linestyle=":", linewidth=1)
    time_ax.set_ylabel("median survival (s)")
    time_ax.set_title("Time survived (until lost or cleared)")
    time_ax.set_ylim(bottom=0)
    rate_ax.legend(title="skill", fontsize="small")
    fig.suptitle(f"Torvane difficulty curve: scripted players with human limits, {per_cell} runs per stage and skill")
    fig.savefig(sys.argv[2], dpi=90)


if __name__ == "__main__":
    main()
