#!/usr/bin/env python3
"""Honest runs of every kind, re-simulated: the deviation's distribution per level and source.

Records runs with `pendula-tool level play` (the full autopilot and the player model over many seeds,
every boost, and optionally in a window under Xvfb with a busy loop on the same core), verifies each with
`pendula-tool run verify --deviations` and prints p50 / p99 / max of the deviation per level, with the
share of runs accepted. Usage:
  honest_deviation.py TOOL [--levels 0,1,2] [--seeds N] [--window DISPLAY [--window-seeds K]]
                     [--keep DIR] [--jobs J]
"""
import argparse
import itertools
import os
import re
import subprocess
import sys
import tempfile


def record(tool, level, path, extra, env=None, prefix=()):
    args = list(prefix) + [tool, "level", "play", "--level", str(level), "--record", path, "--plain", "--quiet"] + extra
    out = subprocess.run(args, capture_output=True, text=True, env=env, timeout=900)
    return out.returncode == 0, out.stdout + out.stderr


def verify(tool, level, path):
    out = subprocess.run([tool, "run", "verify", path, "--level", str(level), "--deviations"],
                         capture_output=True, text=True, timeout=600)
    lines = out.stdout.splitlines()
    values = [float(x) for x in lines if re.fullmatch(r"[0-9.e+-]+", x)]
    verdict = next((x for x in lines if x.startswith("verdict")), "verdict ?")
    speed = re.search(r"speed-max=([0-9.]+)", out.stdout)
    return values, verdict, float(speed.group(1)) if speed else 0.0


def quantile(values, share):
    if not values:
        return 0.0
    values = sorted(values)
    return values[min(len(values) - 1, max(0, int(share * len(values) + 0.999999) - 1))]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("tool")
    p.add_argument("--levels", default="0,1,2")
    p.add_argument("--seeds", type=int, default=8)
    p.add_argument("--window", help="an X display: also record runs in a window beside a busy loop")
    p.add_argument("--window-seeds", type=int, default=2)
    p.add_argument("--keep", help="keep the recorded runs in this directory")
    p.add_argument("--jobs", type=int, default=6)
    a = p.parse_args()
    levels = [int(x) for x in a.levels.split(",")]
    out_dir = a.keep or tempfile.mkdtemp(prefix="pendula-honest-")
    os.makedirs(out_dir, exist_ok=True)
    boosts = [[]] + [list(c) for c in (["--magnet"], ["--funnel"], ["--catapult"],
                                        ["--magnet", "--funnel", "--catapult"])]
    jobs = []
    for level in levels:
        for seed in range(1, a.seeds + 1):
            b = boosts[seed % len(boosts)]
            jobs.append((level, "autopilot", ["--autopilot", "--fast", "--seed", str(seed)] + b))
            jobs.append((level, "human", ["--autopilot", "--human", "--fast", "--seed", str(seed)] + b))
        if a.window:
            for seed in range(1, a.window_seeds + 1):
                b = boosts[seed % len(boosts)]
                jobs.append((level, "window", ["--autopilot", "--human", "--window", "--seed", str(seed)] + b))
    results = {}
    from concurrent.futures import ThreadPoolExecutor

    def one(job):
        level, source, extra = job
        name = "%s/%d_%s_%s.json" % (out_dir, level, source, "_".join(x.strip("-") for x in extra[1:]))
        env = dict(os.environ)
        busy = None
        prefix = ()
        if source == "window":
            # Uneven frames: the window shares one core with a busy loop.
            env["DISPLAY"] = a.window
            prefix = ("taskset", "-c", "3")
            busy = subprocess.Popen(list(prefix) + ["sh", "-c", "while :; do :; done"])
        try:
            ok, text = record(a.tool, level, name, extra, env, prefix)
        finally:
            if busy:
                busy.kill()
        if not ok:
            return job, None, text
        return job, verify(a.tool, level, name), name

    with ThreadPoolExecutor(a.jobs) as pool:
        for job, result, info in pool.map(one, jobs):
            level, source, extra = job
            if result is None:
                print("record failed:", level, source, extra, info[-300:], file=sys.stderr)
                continue
            values, verdict, speed = result
            results.setdefault(level, []).append((source, values, verdict, speed, info))
            if not verdict.startswith("verdict accepted"):
                print("REFUSED", info, verdict)
    print("level source runs accepted stamps p50 p99 max speed-max")
    for level in levels:
        rows = results.get(level, [])
        for source in sorted(set(r[0] for r in rows)) + ["all"]:
            chosen = [r for r in rows if source == "all" or r[0] == source]
            values = list(itertools.chain.from_iterable(r[1] for r in chosen))
            accepted = sum(1 for r in chosen if r[2].startswith("verdict accepted"))
            print("%d %s %d %d %d %.3g %.3g %.3g %.3g" % (level, source, len(chosen), accepted, len(values),
                                                      quantile(values, 0.5), quantile(values, 0.99),
                                                      max(values or [0]), max([r[3] for r in chosen] or [0])))


if __name__ == "__main__":
    main()
