#!/usr/bin/python3
"""Beginner runs: records candidates with the player model and measures the shipped ones.

  beginner-runs.py table BUILD [--levels 0 1 2] [--seeds 20] [--model newcomer|human] [--jobs 4]
      plays the player model (seeds 1..N) against every beginner run the level manifest lists for each
      level, headless, and prints the wins per level per run (a win: the hero's third point comes first,
      or at 180 s it has more points), with the draws and losses.
  beginner-runs.py record BUILD --level N --seeds A-B [--model newcomer|human] [--seconds S] [--out DIR]
                          [more level play options, e.g. --reaction 500]
      records the player model on each seed into /tmp and prints its points' times (candidates for a
      beginner run: pick, then copy the file into server/seeds and list it in content/levels/levels.json).
"""
import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EVENT = re.compile(r"^\s*([0-9.]+) s  (enemy scored|scored) \((\d+)-(\d+)\)")


def model_flags(model):
    return ["--autopilot", "--human"] + (["--newcomer"] if model == "newcomer" else [])


def play(build, args):
    tool = os.path.join(build, "tools", "pendula-tool")
    out = subprocess.run([tool, "level", "play", "--fast"] + args, check=True, capture_output=True, text=True)
    return out.stdout


def points(text):
    """The times of the hero's and the enemy's points."""
    hero, enemy = [], []
    for line in text.splitlines():
        m = EVENT.match(line)
        if m:
            (enemy if m.group(2) == "enemy scored" else hero).append(float(m.group(1)))
    return hero, enemy


def outcome(hero, enemy, limit=180.0):
    third_hero = hero[2] if len(hero) >= 3 else float("inf")
    third_enemy = enemy[2] if len(enemy) >= 3 else float("inf")
    if third_hero < third_enemy:
        return "win"
    if third_enemy < third_hero:
        return "loss"
    a = len([t for t in hero if t <= limit])
    b = len([t for t in enemy if t <= limit])
    return "win" if a > b else "loss" if b > a else "draw"


def run_points(path):
    """The points of a recorded run (its star stamps of the score kind), in seconds."""
    with open(path) as f:
        run = json.load(f)
    return run_score_times(run)


def run_score_times(run):
    stamps = run.get("starStamps", [])
    # Flat triples: time in seconds, kind (0 offered, 1 grabbed, 2 scored), star.
    return sorted(stamps[i] for i in range(0, len(stamps) - 2, 3) if stamps[i + 1] == 2)


def manifest():
    with open(os.path.join(ROOT, "content", "levels", "levels.json")) as f:
        return json.load(f)


def table(a):
    levels = {entry["id"]: entry for entry in manifest()["levels"]}
    jobs = []
    for level in a.levels:
        for seed in levels[level]["seeds"]:
            if seed["grade"] != "beginner":
                continue
            path = os.path.join(ROOT, "server", "seeds", seed["file"])
            for s in range(1, a.seeds + 1):
                jobs.append((level, seed["file"], path, s))

    def one(job):
        level, name, path, s = job
        text = play(a.build, ["--level", str(level), "--opponent", path, "--seed", str(s)] + model_flags(a.model))
        return job, outcome(*points(text))

    results = {}
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for (level, name, path, s), result in pool.map(one, jobs):
            results.setdefault((level, name), []).append(result)
    print(f"model: {a.model}, seeds 1..{a.seeds}")
    print(f"{'level':>5}  {'beginner run':<28} {'its points (s)':<24} {'wins':>4} {'draws':>5} {'losses':>6}")
    worst = {}
    for (level, name), outcomes in results.items():
        try:
            times = run_points(os.path.join(ROOT, "server", "seeds", name))
        except (OSError, ValueError):
            times = []
        shown = ", ".join(f"{t:.1f}" for t in times)
        wins = outcomes.count("win")
        worst[level] = min(worst.get(level, wins), wins)
        print(f"{level:>5}  {name:<28} {shown:<24} {wins:>4} {outcomes.count('draw'):>5} "
              f"{outcomes.count('loss'):>6}")
    for level in sorted(worst):
        print(f"level {level}: the model beats every beginner run in at least {worst[level]} of {a.seeds} seeds")


def record(a):
    first, last = (int(x) for x in a.seeds.split("-"))
    out = a.out or tempfile.gettempdir()
    os.makedirs(out, exist_ok=True)

    def one(s):
        path = os.path.join(out, f"beginner_{a.level}_{a.model}_{s}.json")
        text = play(a.build, ["--level", str(a.level), "--seed", str(s), "--seconds", str(a.seconds),
                              "--record", path, "--plain", "--quiet"] + model_flags(a.model) + a.extra)
        return s, path, run_points(path), text.strip().splitlines()[-1]

    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for s, path, times, result in pool.map(one, range(first, last + 1)):
            print(f"seed {s:>3}: points at {', '.join(f'{t:.1f}' for t in times) or '-':<24} {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="verb", required=True)
    t = sub.add_parser("table")
    t.add_argument("build")
    t.add_argument("--levels", type=int, nargs="+", default=[0, 1, 2])
    t.add_argument("--seeds", type=int, default=20)
    t.add_argument("--model", choices=["newcomer", "human"], default="newcomer")
    t.add_argument("--jobs", type=int, default=4)
    r = sub.add_parser("record")
    r.add_argument("build")
    r.add_argument("--level", type=int, required=True)
    r.add_argument("--seeds", required=True)
    r.add_argument("--model", choices=["newcomer", "human"], default="newcomer")
    r.add_argument("--seconds", type=float, default=180.0)
    r.add_argument("--jobs", type=int, default=4)
    r.add_argument("--out", help="where the runs go (default: the temporary directory)")
    a, a.extra = parser.parse_known_args()
    if a.extra and a.verb != "record":
        parser.error("unknown arguments: " + " ".join(a.extra))
    (table if a.verb == "table" else record)(a)


if __name__ == "__main__":
    sys.exit(main())
