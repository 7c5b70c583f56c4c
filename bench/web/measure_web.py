#!/usr/bin/python3
"""Figures of the web pages on a real pendula-server: the server time of a board page with 1,000 players on
the board (from the server's own histogram of request times), and the run viewer's frame times for a 180-s run
in headless Chromium.

    bench/web/measure_web.py BUILD_DIR
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import harness  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

PLAYERS = 1000


def histogram(server, route):
    """(count, sum, p99 bound) of pendula_http_request_seconds for `route`."""
    _, _, body = server.request("GET", "/metrics")
    buckets, count, total = [], 0, 0.0
    for line in body.decode().splitlines():
        if f'route="{route}"' not in line:
            continue
        key, _, value = line.rpartition(" ")
        if key.startswith("pendula_http_request_seconds_bucket"):
            buckets.append((key.split('le="')[1].rstrip('"}'), float(value)))
        elif key.startswith("pendula_http_request_seconds_count"):
            count = float(value)
        elif key.startswith("pendula_http_request_seconds_sum"):
            total = float(value)
    p99 = next((bound for bound, seen in buckets if seen >= 0.99 * count), "+Inf")
    return count, total, p99


def whole_match(build, level=12):
    """A run of the player model that lasts the whole 180-s match clock (it scores fewer than 3 points)."""
    tool = os.path.join(build, "tools", "pendula-tool")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "run.json")
        for seed in range(1, 40):
            subprocess.run([tool, "level", "play", "--level", str(level), "--autopilot", "--human", "--seed",
                            str(seed), "--fast", "--quiet", "--plain", "--record", path], check=True,
                           stdout=subprocess.DEVNULL)
            run = harness.load_run(path)
            stars = run.get("starStamps", [])
            if sum(1 for i in range(0, len(stars), 3) if stars[i + 1] == 2) < 3:
                return level, run
    raise RuntimeError(f"the player model finished level {level} in every seed: no whole-match run")


def main():
    build = sys.argv[1]
    server = harness.Server(os.path.join(build, "server", "pendula-server"),
                            os.path.join(ROOT, "content", "config", "config.json"),
                            # a thousand players seed from one address
                            extra=("--address-bytes-per-second", "1000000000"))
    try:
        # Only runs the server's verifier accepts stand: the shipped runs of level 0 for the board, and a
        # whole 180-s match of the player model for the viewer.
        seeds = os.path.join(ROOT, "server", "seeds")
        honest = harness.honest_runs(seeds, 0)
        began = time.time()
        for i in range(PLAYERS):
            player = harness.Player(server)
            run = honest[i % len(honest)]
            player.store_run(0, run, 3, harness.finish_ms(run))
            player.close()
        level, run = whole_match(build)
        points = sum(1 for i in range(0, len(run["starStamps"]), 3) if run["starStamps"][i + 1] == 2)
        long_run = harness.Player(server).store_run(level, run, points, 180000)
        print(f"seeded {PLAYERS} players in {time.time() - began:.1f} s")
        status, first = server.get_json("/api/levels/0")
        assert status == 200 and first["total"] == PLAYERS, first["total"]

        before = histogram(server, "api_levels")
        walls = []
        for i in range(400):
            started = time.perf_counter()
            status, _, _ = server.request("GET", f"/api/levels/0?page={i % 20 + 1}")
            walls.append(time.perf_counter() - started)
            assert status == 200
        after = histogram(server, "api_levels")
        count = after[0] - before[0]
        mean = (after[1] - before[1]) / count
        print(f"board page of {PLAYERS} players (/api/levels/0, pages 1-20, {int(count)} requests): "
              f"server time mean {mean * 1000:.2f} ms, p99 <= {float(after[2]) * 1000:.1f} ms (bucket bound); "
              f"client round trip median {statistics.median(walls) * 1000:.2f} ms")
        for _ in range(100):
            server.request("GET", "/levels/0")
        shell = histogram(server, "page")
        print(f"page shells: {int(shell[0])} answered, mean {shell[1] / max(shell[0], 1) * 1000:.3f} ms")

        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,1000"):
            options.add_argument(argument)
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        try:
            for speed in ("1", "4"):
                driver.get(f"{server.base}/runs/{long_run}")
                WebDriverWait(driver, 20).until(lambda d: d.execute_script("return document.body.dataset.loaded") == "yes")
                driver.execute_script(f"document.getElementById('speed').value = '{speed}';"
                                      "window.pendulaViewer.frames.length = 0; window.pendulaViewer.intervals.length = 0;")
                time.sleep(6)
                state = driver.execute_script("return window.pendulaViewer")
                frames = sorted(state["frames"])
                intervals = sorted(state["intervals"])
                p99 = lambda values: values[int(0.99 * (len(values) - 1))]
                width = driver.execute_script("return document.getElementById('scene').width")
                print(f"viewer, 180-s run at {speed}x ({len(frames)} frames in 6 s, canvas {width} px wide): "
                      f"draw mean {statistics.mean(frames):.3f} ms, p99 {p99(frames):.3f} ms, max {frames[-1]:.3f} ms; "
                      f"frame interval median {statistics.median(intervals):.2f} ms "
                      f"({1000 / statistics.median(intervals):.1f} fps), p99 {p99(intervals):.2f} ms")
        finally:
            driver.quit()
    finally:
        server.stop()


if __name__ == "__main__":
    main()
