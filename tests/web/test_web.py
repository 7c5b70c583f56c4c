"""The web pages, the operator console and /metrics of a real pendula-server, in headless Chromium.

    test_web.py SERVER CONFIG SEED_DIR SCREENSHOT_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

import harness

SERVER, CONFIG, SEEDS, SHOTS = sys.argv[1:5]
HOSTILE = "<img src=x onerror=window.__pwned=1>"
BIDI = "\u202eevil\u202c"
RUNNERS = 60


def browser(language="en"):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=1280,1000", f"--lang={language}", "--force-device-scale-factor=1"):
        options.add_argument(argument)
    options.add_experimental_option("prefs", {"intl.accept_languages": language})
    driven = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    # Boards may be cached for a few seconds; the tests look right after they change them.
    driven.execute_cdp_cmd("Network.enable", {})
    driven.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
    return driven


def setUpModule():
    global server, driver
    os.makedirs(SHOTS, exist_ok=True)
    server = harness.Server(SERVER, CONFIG)
    try:
        seed()
    except BaseException:
        server.stop()
        raise
    driver = browser()


def seed():
    global seeded
    # Runs the server's verifier accepts: the recorded seed games, three per level.
    level0 = harness.honest_runs(SEEDS, 0)
    fast = level0[0]
    opens = harness.opening_ratings(CONFIG)

    def store(player, level, run):
        # A level's match is only for players whose rating has opened it.
        if player.profile.get("rating", 0) < opens[level]:
            player.rate(opens[level])
        return player.store_run(level, run, 3, harness.finish_ms(run))
    seeded = {"runners": []}
    for i in range(RUNNERS):
        player = harness.Player(server)
        player.rename(f"Runner {i + 1:02d}")
        player.run = store(player, 0, level0[i % 3])
        seeded["runners"].append(player)
    hostile = harness.Player(server)
    hostile.rename(HOSTILE)
    hostile.run = store(hostile, 0, fast)
    hostile.run2 = store(hostile, 2, harness.honest_runs(SEEDS, 2)[0])
    seeded["hostile"] = hostile
    cheater = harness.Player(server)
    cheater.rename("Cheater")
    cheater.run = store(cheater, 0, fast)
    cheater.run1 = store(cheater, 1, harness.honest_runs(SEEDS, 1)[0])
    seeded["cheater"] = cheater
    long = harness.Player(server)
    long.rename("Long Haul")
    long.run = store(long, 2, harness.honest_runs(SEEDS, 2)[2])
    seeded["long"] = long
    # A name from before names were checked: bidirectional controls stored as they are.
    bidi = harness.Player(server)
    bidi.run = store(bidi, 0, level0[2])
    with server.db() as db:
        db.execute("UPDATE accounts SET profile = json_set(profile, '$.name', ?) WHERE object_id = ?",
                   (BIDI, bidi.object_id))
    seeded["bidi"] = bidi


def tearDownModule():
    driver.quit()
    for player in seeded["runners"] + [seeded[k] for k in ("hostile", "cheater", "long", "bidi")]:
        player.close()
    server.stop()


def open_page(path, width=1280, height=1000, who=None):
    who = who or driver
    who.set_window_size(width, height)
    who.get(server.base + path)
    WebDriverWait(who, 20).until(lambda d: d.execute_script("return document.body.dataset.loaded || ''") != "")
    return who.execute_script("return document.body.dataset.loaded")


def shot(name, who=None):
    (who or driver).save_screenshot(os.path.join(SHOTS, name + ".png"))


def board_from_database(level):
    """The level's board as the database holds it: best times of players not banned, runs not hidden."""
    with server.db() as db:
        rows = db.execute(
            "SELECT b.object_id, b.time_ms, json_extract(a.profile, '$.name') AS name FROM best_times b"
            " JOIN accounts a ON a.object_id = b.object_id WHERE b.level = ?"
            " AND b.object_id NOT IN (SELECT object_id FROM bans) AND b.run_id NOT IN (SELECT run_id FROM hidden_runs)"
            " ORDER BY b.time_ms, b.achieved_ms, b.object_id", (level,)).fetchall()
    return [(row["object_id"], row["name"], row["time_ms"]) for row in rows]


def board_from_page(level, page):
    assert open_page(f"/levels/{level}?page={page}") == "yes"
    rows = []
    for tr in driver.find_elements(By.CSS_SELECTOR, "#board tbody tr"):
        cells = tr.find_elements(By.TAG_NAME, "td")
        rows.append((int(cells[0].text), tr.get_attribute("data-object-id"), cells[1].text, cells[2].text))
    return rows


def shown_time(ms):
    total = round(ms / 10)
    return f"{total // 6000}:{(total % 6000) / 100:05.2f}"


def canvas():
    return driver.execute_script("return document.getElementById('scene').toDataURL()")


class PublicPages(unittest.TestCase):
    def test_board_pages_hold_the_database_rows_in_order(self):
        expected = board_from_database(0)
        self.assertEqual(len(expected), RUNNERS + 3)
        first, second = board_from_page(0, 1), board_from_page(0, 2)
        self.assertEqual(len(first), 50)
        self.assertEqual([r[0] for r in first + second], list(range(1, len(expected) + 1)))
        self.assertEqual([(r[1], r[2], r[3]) for r in first + second],
                         [(oid, name, shown_time(ms)) for oid, name, ms in expected])
        self.assertEqual(driver.find_element(By.ID, "pageof").text, "Page 2 of 2")
        self.assertFalse(driver.find_element(By.ID, "next").is_displayed())

    def test_levels_page_shows_each_level_with_its_title_and_top_times(self):
        assert open_page("/") == "yes"
        shot("levels-1280")
        cards = driver.find_elements(By.CSS_SELECTOR, ".card")
        shipped = [str(level["level"]) for level in server.get_json("/api/levels")[1]["levels"]]
        self.assertEqual([c.get_attribute("data-level") for c in cards], shipped)
        self.assertEqual(shipped[:3], ["0", "1", "2"])
        self.assertEqual(cards[0].find_element(By.TAG_NAME, "h2").text, "First swing")
        top = [li.find_element(By.TAG_NAME, "bdi").text for li in cards[0].find_elements(By.CSS_SELECTOR, "ol li")]
        self.assertEqual(top, [name for _, name, _ in board_from_database(0)[:3]])

    def test_player_page_shows_best_time_and_place(self):
        runner = seeded["runners"][4]
        assert open_page(f"/players/{runner.object_id}") == "yes"
        shot("player-1280")
        self.assertEqual(driver.find_element(By.CSS_SELECTOR, "#name bdi").text, "Runner 05")
        place = [oid for oid, _, _ in board_from_database(0)].index(runner.object_id) + 1
        cells = driver.find_elements(By.CSS_SELECTOR, "#best tbody tr td")
        self.assertEqual(cells[0].text, "First swing")
        self.assertEqual(cells[2].text, str(place))

    def test_unknown_ids_show_the_not_found_page(self):
        for path in ("/players/0123456789abcdef0123456789abcdef", "/runs/0123456789abcdef0123456789abcdef",
                     "/levels/99", "/levels/0x1", "/players/..%2f..%2fetc", "/static/..%2fWebSite.cpp"):
            with self.subTest(path=path):
                self.assertEqual(open_page(path), "missing")
                self.assertIn("Nothing here", driver.find_element(By.TAG_NAME, "h1").text)

    def test_hostile_names_run_nothing_and_show_as_text(self):
        hostile, bidi = seeded["hostile"], seeded["bidi"]
        for path in ("/levels/0", "/", f"/players/{hostile.object_id}", f"/runs/{hostile.run}"):
            with self.subTest(path=path):
                driver.get("about:blank")
                assert open_page(path) == "yes"
                self.assertIsNone(driver.execute_script("return window.__pwned"))
                self.assertEqual(driver.find_elements(By.CSS_SELECTOR, "main img"), [])
                names = [b.text for b in driver.find_elements(By.CSS_SELECTOR, "bdi.name")]
                self.assertIn(HOSTILE, names)
        shot("hostile-board-1280")
        assert open_page("/levels/0?page=2") == "yes"
        isolated = driver.execute_script(
            "return [...document.querySelectorAll('bdi.name')].map(b => b.textContent)")
        self.assertIn(BIDI, isolated)
        status, data = server.get_json("/api/levels/2")
        shown = data["rows"][0]["userData"]
        self.assertEqual((shown["name"], shown["objectId"]), (HOSTILE, hostile.object_id))

    def test_pages_fit_phone_and_desktop_widths(self):
        paths = {"levels": "/", "board": "/levels/0", "player": f"/players/{seeded['runners'][0].object_id}",
                 "run": f"/runs/{seeded['long'].run}", "console": "/console"}
        for width in (360, 1280):
            for name, path in paths.items():
                with self.subTest(page=name, width=width):
                    open_page(path, width, 800)
                    inner, scroll = driver.execute_script(
                        "return [window.innerWidth, document.documentElement.scrollWidth]")
                    self.assertLessEqual(scroll, inner)
                    shot(f"{name}-{width}")

    def test_pages_follow_the_browser_language(self):
        russian = browser("ru")
        try:
            assert open_page("/", who=russian) == "yes"
            self.assertEqual(russian.find_element(By.TAG_NAME, "h1").text, "Уровни")
            self.assertEqual(russian.find_element(By.CSS_SELECTOR, ".card h2").text, "Первый мах")
            assert open_page(f"/runs/{seeded['long'].run}", who=russian) == "yes"
            self.assertEqual(russian.find_element(By.ID, "share").text, "Ссылка на заезд")
            shot("levels-ru-1280", russian)
        finally:
            russian.quit()

    def test_pages_send_their_policy_and_cache_headers(self):
        cases = [("/", "public, max-age=300"), ("/levels/0", "public, max-age=300"),
                 ("/api/levels/0", "public, max-age=5"), ("/api/levels", "public, max-age=5"),
                 ("/console", "no-store"), ("/console/api/figures", "no-store")]
        for path, cache in cases:
            with self.subTest(path=path):
                status, headers, _ = server.request("GET", path)
                self.assertEqual(headers["cache-control"], cache)
                policy = headers["content-security-policy"]
                self.assertIn("script-src 'self'", policy)
                self.assertNotIn("unsafe-inline", policy)
                self.assertEqual(headers["x-content-type-options"], "nosniff")
        # No page holds a script of its own: the policy forbids inline script, and the pages need none.
        static = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "server", "web", "static")
        for page in ("index", "level", "player", "run", "console", "missing"):
            with open(os.path.join(static, page + ".html")) as source:
                self.assertNotRegex(source.read(), r"<script(?![^>]*\bsrc=)|\son[a-z]+=", page)


class RunViewer(unittest.TestCase):
    def test_canvas_moves_while_playing_and_stops_when_paused(self):
        assert open_page(f"/runs/{seeded['long'].run}") == "yes"
        state = driver.execute_script("return window.pendulaViewer")
        self.assertTrue(state["playing"])
        self.assertGreater(state["duration"], 100)
        before = canvas()
        time.sleep(0.6)
        self.assertNotEqual(canvas(), before)
        shot("run-1280")
        driver.find_element(By.ID, "play").click()
        paused_at = driver.execute_script("return window.pendulaViewer.time")
        still = canvas()
        time.sleep(0.6)
        self.assertEqual(canvas(), still)
        self.assertEqual(driver.execute_script("return window.pendulaViewer.time"), paused_at)
        self.assertFalse(driver.execute_script("return window.pendulaViewer.playing"))

    def test_scrubber_and_shared_link_open_the_same_run_at_the_same_moment(self):
        run = seeded["long"].run
        assert open_page(f"/runs/{run}") == "yes"
        driver.find_element(By.ID, "play").click()
        driver.execute_script("const s = document.getElementById('scrub'); s.value = '61.3';"
                              "s.dispatchEvent(new Event('input'))")
        self.assertAlmostEqual(driver.execute_script("return window.pendulaViewer.time"), 61.3, places=2)
        driver.find_element(By.ID, "share").click()
        link = driver.find_element(By.ID, "link").get_attribute("value")
        self.assertEqual(link, f"{server.base}/runs/{run}?t=61.3")
        here = canvas()
        other = browser()
        try:
            other.get("about:blank")
            self.assertEqual(open_page(link[len(server.base):], who=other), "yes")
            state = other.execute_script("return window.pendulaViewer")
            self.assertEqual((state["runId"], state["time"], state["playing"]), (run, 61.3, False))
            self.assertEqual(other.execute_script("return document.getElementById('scene').toDataURL()"), here)
        finally:
            other.quit()

    def test_only_runs_the_server_hands_out_can_be_watched(self):
        # A slower race replaces the player's stored run (the opponent others get) but not their best time:
        # the board keeps the time, without a run to watch.
        runner = seeded["runners"][30]  # raced the fast seed
        slower = harness.honest_runs(SEEDS, 0)[2]
        newer = runner.store_run(0, slower, 3, harness.finish_ms(slower))
        status, page = server.get_json("/api/levels/0")
        rows = {row["userData"]["objectId"]: row for row in page["rows"]}
        old = rows[runner.object_id]["worldDataId"]
        self.assertNotEqual(old, newer)
        self.assertFalse(rows[runner.object_id]["watchable"])
        self.assertEqual(server.get_json(f"/api/runs/{old}")[0], 404)
        self.assertEqual(server.get_json(f"/api/runs/{newer}")[0], 200)
        assert open_page(f"/runs/{old}") == "missing"
        assert open_page("/levels/0") == "yes"
        row = driver.find_element(By.CSS_SELECTOR, f"#board tr[data-object-id='{runner.object_id}']")
        self.assertEqual(row.find_elements(By.CSS_SELECTOR, "a.watch"), [])


class Console(unittest.TestCase):
    def post(self, path, body, cookie=None, csrf=None, headers=None):
        sent = {"Content-Type": "application/json", **(headers or {})}
        if cookie:
            sent["Cookie"] = cookie
        if csrf:
            sent["X-Console-Token"] = csrf
        return server.request("POST", path, json.dumps(body), sent)

    def test_no_key_and_wrong_key_are_refused_and_wrong_keys_counted(self):
        wrong = server.metric("pendula_console_refusals_total", reason="wrong_key")
        status, _, _ = server.request("GET", "/console/api/find?q=Runner")
        self.assertEqual(status, 401)
        self.assertEqual(server.console_session(key="", source="127.0.0.3")[0], 401)
        self.assertEqual(server.console_session(key="not-the-key-at-all", source="127.0.0.3")[0], 403)
        self.assertEqual(server.console_session(key=server.keys["sharedKey"], source="127.0.0.3")[0], 403)
        self.assertEqual(server.metric("pendula_console_refusals_total", reason="wrong_key"), wrong + 2)
        status, _, body = server.request("GET", "/console/api/find?q=Runner", headers={"Cookie": "pendula_console=0123"})
        self.assertEqual(status, 401)

    def test_key_attempts_are_rate_limited_per_address(self):
        statuses = [server.console_session(key="guess-%d" % i, source="127.0.0.4")[0] for i in range(7)]
        self.assertEqual(statuses[:5], [403] * 5)
        self.assertEqual(statuses[5:], [429, 429])
        self.assertEqual(server.console_session(source="127.0.0.5")[0], 200)

    def test_forms_refuse_cross_site_requests(self):
        _, cookie, csrf = server.console_session(source="127.0.0.6")
        target = {"objectId": seeded["runners"][10].object_id, "banned": True, "reason": "forged"}
        cases = [("no token", cookie, None, {}), ("wrong token", cookie, "0" * 32, {}),
                 ("other origin", cookie, csrf, {"Origin": "http://evil.example"}),
                 ("form encoding", cookie, csrf, {"Content-Type": "application/x-www-form-urlencoded"}),
                 ("no session", None, csrf, {})]
        for name, c, token, headers in cases:
            with self.subTest(case=name):
                status, _, _ = self.post("/console/api/ban", target, c, token, headers)
                self.assertIn(status, (401, 403))
        with server.db() as db:
            banned = db.execute("SELECT COUNT(*) FROM bans WHERE object_id = ?", (target["objectId"],)).fetchone()[0]
        self.assertEqual(banned, 0)
        self.assertEqual(self.post("/console/api/ban", {**target, "banned": False}, cookie, csrf)[0], 200)

    def test_ban_from_the_console_clears_boards_pool_and_login_and_is_audited(self):
        cheater, asker = seeded["cheater"], seeded["runners"][0]
        asker.rate(harness.opening_ratings(CONFIG)[1])
        self.assertIn(cheater.object_id, [row["userData"]["objectId"] for row in asker.board(0)])
        self.assertEqual(asker.opponent(1)["objectId"], cheater.run1)

        assert open_page("/console") == "yes"
        driver.find_element(By.ID, "key").send_keys(harness.OPERATOR_KEY)
        driver.find_element(By.CSS_SELECTOR, "#login-form button").click()
        WebDriverWait(driver, 10).until(lambda d: d.find_element(By.ID, "work").is_displayed())
        driver.find_element(By.ID, "query").send_keys("cheat")
        driver.find_element(By.CSS_SELECTOR, "#find-form button").click()
        row = WebDriverWait(driver, 10).until(
            lambda d: d.find_element(By.CSS_SELECTOR, f"#found tr[data-object-id='{cheater.object_id}']"))
        row.find_element(By.TAG_NAME, "button").click()
        WebDriverWait(driver, 10).until(lambda d: d.find_element(By.ID, "player").is_displayed())
        self.assertEqual(sorted(tr.get_attribute("data-run-id") for tr in driver.find_elements(By.CSS_SELECTOR, "#runs tbody tr")),
                         sorted([cheater.run, cheater.run1]))
        self.assertGreaterEqual(len(driver.find_elements(By.CSS_SELECTOR, "#logins tbody tr")), 1)
        driver.find_element(By.ID, "ban-reason").send_keys("impossible times")
        driver.find_element(By.ID, "ban").click()
        WebDriverWait(driver, 10).until(
            lambda d: "ban" in [td.text for td in d.find_elements(By.CSS_SELECTOR, "#audit tbody tr td:nth-child(3)")])
        shot("console-1280")
        entry = driver.find_elements(By.CSS_SELECTOR, "#audit tbody tr")[0].find_elements(By.TAG_NAME, "td")
        self.assertEqual([td.text for td in entry[1:]], [harness.OPERATOR, "ban", cheater.object_id, "impossible times"])
        with server.db() as db:
            audit = db.execute("SELECT operator, action, target, detail FROM audit WHERE target = ?",
                               (cheater.object_id,)).fetchall()
        self.assertEqual([tuple(a) for a in audit], [(harness.OPERATOR, "ban", cheater.object_id, "impossible times")])

        self.assertNotIn(cheater.object_id, [oid for _, oid, _, _ in board_from_page(0, 1) + board_from_page(0, 2)])
        self.assertNotIn(cheater.object_id, [row["userData"]["objectId"] for row in asker.board(0)])
        self.assertNotIn(cheater.object_id, [row["userData"]["objectId"] for row in asker.board(-1)])
        self.assertNotEqual((asker.opponent(1) or {}).get("objectId"), cheater.run1)
        self.assertEqual(server.get_json(f"/api/runs/{cheater.run}")[0], 404)
        self.assertEqual(server.get_json(f"/api/players/{cheater.object_id}")[0], 404)
        status, body = cheater.login_status()
        self.assertEqual((status, body["errorCode"]["error_mesage"]), (403, "account banned"))

        _, cookie, csrf = server.console_session(source="127.0.0.7")
        status, _, _ = self.post("/console/api/ban", {"objectId": cheater.object_id, "banned": False}, cookie, csrf)
        self.assertEqual(status, 200)
        self.assertIn(cheater.object_id, [row["userData"]["objectId"] for row in asker.board(0)])
        self.assertEqual(cheater.login_status()[0], 200)

    def test_hidden_run_leaves_board_and_viewer_until_restored(self):
        runner = seeded["runners"][20]
        _, cookie, csrf = server.console_session(source="127.0.0.8")
        on_board = lambda: runner.object_id in [r[1] for r in board_from_page(0, 1) + board_from_page(0, 2)]
        for hidden in (True, False):
            status, _, _ = self.post("/console/api/hide", {"worldDataId": runner.run, "hidden": hidden}, cookie, csrf)
            self.assertEqual(status, 200)
            self.assertEqual(on_board(), not hidden)
            self.assertEqual(server.get_json(f"/api/runs/{runner.run}")[0], 404 if hidden else 200)
        with server.db() as db:
            actions = [a for (a,) in db.execute("SELECT action FROM audit WHERE target = ? ORDER BY at_ms", (runner.run,))]
        self.assertEqual(actions, ["hide", "restore"])

    def test_live_figures_count_the_channels_and_envelopes(self):
        _, cookie, _ = server.console_session(source="127.0.0.9")
        status, _, body = server.request("GET", "/console/api/figures", headers={"Cookie": cookie})
        figures = json.loads(body)
        self.assertEqual(status, 200)
        self.assertGreaterEqual(figures["channels"], RUNNERS + 4)
        self.assertEqual(set(figures["perSecond"]), {"1000", "1101", "1102", "1103", "1280", "1281"})


class Metrics(unittest.TestCase):
    def test_metrics_parse_with_promtool_and_count_the_traffic(self):
        status, headers, body = server.request("GET", "/metrics")
        self.assertEqual(status, 200)
        self.assertTrue(headers["content-type"].startswith("text/plain; version=0.0.4"))
        checked = subprocess.run(["promtool", "check", "metrics"], input=body, capture_output=True)
        self.assertEqual(checked.returncode, 0, checked.stderr.decode() + checked.stdout.decode())
        self.assertGreaterEqual(server.metric("pendula_envelopes_total", command="1102", outcome="answered"), RUNNERS + 5)
        self.assertGreaterEqual(server.metric("pendula_runs_stored_total"), RUNNERS + 5)
        self.assertGreaterEqual(server.metric("pendula_logins_total", outcome="registered"), RUNNERS + 4)
        self.assertGreaterEqual(server.metric("pendula_envelope_seconds_count", command="1102"), RUNNERS + 5)
        self.assertGreater(server.metric("pendula_store_commit_seconds_count"), 0)


class InsecureConsole(unittest.TestCase):
    def test_console_is_refused_without_tls_when_not_bound_to_loopback(self):
        open_to_all = harness.Server(SERVER, CONFIG, bind="0.0.0.0")
        try:
            for method, path in (("GET", "/console"), ("POST", "/console/api/session")):
                with self.subTest(path=path):
                    status, _, _ = open_to_all.request(method, path, json.dumps({"key": harness.OPERATOR_KEY}),
                                                       {"Content-Type": "application/json"})
                    self.assertEqual(status, 403)
            self.assertEqual(open_to_all.request("GET", "/levels/0")[0], 200)
        finally:
            open_to_all.stop()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
