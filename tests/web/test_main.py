"""The main() of the browser test scripts (browser_test.py, loading_test.py,
share_test.py): the command line, the run, and the report every one of them
prints, "ok: CHECK" a line and "N passed, 0 failed", or "NAME FAILED:
REASON" and "0 passed, 1 failed" at the first check that failed."""
import argparse
import os
import signal
import sys


class Failure(Exception):
    """A check that did not hold; the test stops there."""


def main(name, add_arguments, run):
    """Parses the script's arguments (added by add_arguments(parser)) and
    --shots DIR (made when given), then runs run(args), which returns the
    checks that held, or (checks, report lines printed before them), and
    raises Failure at the first one that did not. Returns the exit status."""
    # Stopped from outside (the test command's time limit): the run's own
    # finally blocks close the browser and the server on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    parser = argparse.ArgumentParser()
    add_arguments(parser)
    parser.add_argument("--shots")
    args = parser.parse_args()
    if args.shots:
        os.makedirs(args.shots, exist_ok=True)
    try:
        result = run(args)
    except Failure as failure:
        print(f"{name} FAILED: {failure}")
        print("0 passed, 1 failed")
        return 1
    checks, report = result if isinstance(result, tuple) else (result, [])
    for line in report:
        print(line)
    for c in checks:
        print(f"ok: {c}")
    print(f"{len(checks)} passed, 0 failed")
    return 0
