#!/usr/bin/python3
"""The exported web page in real browsers: headless Chromium through
chromedriver, and Firefox ESR's own headless screenshot.

    browser_test.py ALBUM_WEB WEB_ALBUM_TOOL WORK_FOLDER
"""
import io
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

import numpy
from PIL import Image
from selenium import webdriver
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By

ALBUM_WEB, TOOL, WORK = sys.argv[1:4]
HOSTILE = "</script><img src=x onerror=alert(1)>"
TITLE = 24  # the title bar above each window's client area


def psnr(a, b):
    a = numpy.asarray(a.convert("RGB"), dtype=numpy.float64)
    b = numpy.asarray(b.convert("RGB"), dtype=numpy.float64)
    mse = numpy.mean((a - b) ** 2)
    return math.inf if mse == 0 else 10 * math.log10(255 ** 2 / mse)


def chromium(script=True, extra=()):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--mute-audio",
                "--autoplay-policy=no-user-gesture-required", "--allow-file-access-from-files",
                "--hide-scrollbars", *extra):
        options.add_argument(arg)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    if not script:
        options.add_experimental_option(
            "prefs", {"profile.managed_default_content_settings.javascript": 2})
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    return driver


class Exported(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = os.path.join(WORK, "書き出し テスト")
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        cls.album = os.path.join(cls.work, "ｱﾙﾊﾞﾑ")
        subprocess.run([TOOL, "make", cls.album], check=True)
        cls.html = os.path.join(cls.work, "アルバム ページ.html")
        done = subprocess.run([ALBUM_WEB, "--quiet", cls.album, cls.html],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("album-web failed: " + done.stderr)
        cls.warnings = done.stderr
        cls.reference_dir = os.path.join(cls.work, "reference")
        subprocess.run([TOOL, "reference", cls.album, cls.reference_dir], check=True,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        with open(os.path.join(cls.reference_dir, "reference.json"), encoding="utf-8") as f:
            cls.reference = json.load(f)
        cls.url = "file://" + urllib.parse.quote(cls.html)
        cls.driver = chromium()
        win = cls.reference["window"]
        cls.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": win[2], "height": win[3] + TITLE, "deviceScaleFactor": 1, "mobile": False})

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    # --- helpers ---
    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def open_album(self, suffix=""):
        self.driver.get(self.url + suffix)
        if not suffix:
            cover = self.driver.find_element(By.ID, "cover")
            self.assertTrue(cover.is_displayed())
            self.assertFalse(self.driver.find_element(By.ID, "album").is_displayed())
            ActionChains(self.driver).double_click(cover).perform()
        self.assertTrue(self.driver.find_element(By.ID, "album").is_displayed())

    def shown_text(self):
        return self.js("return document.getElementById('Text1').textContent")

    def page_shown(self):
        text = self.shown_text()
        for number, page in enumerate(self.reference["pages"], 1):
            if text == "\n".join(page["lines"]):
                return number
        return 0

    def picture_drawn(self, timeout=5):
        """Waits until the frame shows the page's picture, decoded after the turn."""
        for _ in range(int(timeout / 0.02)):
            if self.js("return document.getElementById('Image1').style.visibility") == "visible":
                return True
            time.sleep(0.02)
        return False

    def next_page(self):
        self.driver.find_element(By.ID, "Label4").click()

    def client_origin(self):
        r = self.js("var r = document.getElementById('client').getBoundingClientRect();"
                    "return [r.left, r.top, r.width];")
        self.assertAlmostEqual(r[2], self.reference["window"][2], delta=0.5,
                               msg="the window is not drawn at its own size")
        return r[0], r[1]

    def screenshot(self):
        return Image.open(io.BytesIO(self.driver.get_screenshot_as_png())).convert("RGB")

    @staticmethod
    def firefox_screenshot(url, width, height):
        with tempfile.TemporaryDirectory() as home:
            shot = os.path.join(home, "firefox.png")
            subprocess.run(["firefox-esr", "--headless", "--no-remote", "--profile", home,
                            "--screenshot", shot, f"--window-size={width},{height}", url],
                           check=True, capture_output=True, timeout=60,
                           env=dict(os.environ, HOME=home, MOZ_HEADLESS="1"))
            return Image.open(shot).convert("RGB").crop((0, 0, width, height))

    def playing(self):
        return self.js("return Array.from(document.querySelectorAll('#media audio'))"
                       ".filter(a => !a.paused).map(a => [a.id, a.currentTime]);")

    # --- tests ---
    def test_cover_then_page_one_drawn_as_the_viewer_draws_it(self):
        self.driver.get(self.url)
        self.assertIn("ダブルクリックして下さい。",
                      self.driver.find_element(By.ID, "cover").text)
        self.open_album()
        for number, page in enumerate(self.reference["pages"], 1):
            with self.subTest(page=number):
                self.assertEqual(self.page_shown(), number)
                if "picture" in page:
                    self.assertTrue(self.picture_drawn(), "the picture is drawn")
                x0, y0 = self.client_origin()
                shot = self.screenshot()
                drawn = Image.open(os.path.join(self.reference_dir, f"page{number}.png"))

                def region(image, box, origin=(0, 0)):
                    return image.crop((origin[0] + box[0], origin[1] + box[1],
                                       origin[0] + box[0] + box[2], origin[1] + box[1] + box[3]))

                # The artwork: the strip above the frame and the text box, and
                # the right page below the text box left of 次.
                for box in ([0, 0, 530, 30], [272, 340, 200, 30]):
                    self.assertGreaterEqual(
                        psnr(region(shot, box, (x0, y0)), region(drawn, box)), 30, box)
                if "picture" in page:
                    box = page["picture"]
                    self.assertGreaterEqual(
                        psnr(region(shot, box, (x0, y0)), region(drawn, box)), 30)
                    shown = self.js("var r = document.getElementById('Image1')"
                                    ".getBoundingClientRect(); return [r.left, r.top, r.width,"
                                    " r.height];")
                    for got, want in zip(shown, [x0 + box[0], y0 + box[1], box[2], box[3]]):
                        self.assertAlmostEqual(got, want, delta=1)
                for name, want in page["controls"].items():
                    got = self.js("var r = document.getElementById(arguments[0])"
                                  ".getBoundingClientRect(); return [r.left, r.top, r.width,"
                                  " r.height];", name)
                    for g, w in zip(got, [x0 + want[0], y0 + want[1], want[2], want[3]]):
                        self.assertAlmostEqual(g, w, delta=1, msg=name)
                # The same lines, and none of them broken again by the browser.
                self.assertEqual(self.shown_text().split("\n"), page["lines"])
                lines_drawn = self.js("""
                    var t = document.getElementById('Text1'), r = document.createRange();
                    r.selectNodeContents(t);
                    var tops = new Set();
                    for (var rect of r.getClientRects()) tops.add(Math.round(rect.top));
                    return tops.size;""")
                self.assertLessEqual(lines_drawn, len(page["lines"]))
                notice = self.js("var n = document.getElementById('notice');"
                                 "return n.hidden ? '' : n.textContent;")
                self.assertEqual(notice, page["notice"])
                self.next_page()
        self.assertEqual(self.page_shown(), 1, "次 after the last page wraps to page 1")

    def test_address_opens_a_page_directly(self):
        self.driver.get(self.url + "#3")
        self.assertTrue(self.driver.find_element(By.ID, "album").is_displayed())
        self.assertEqual(self.page_shown(), 3)
        self.js("location.hash = '#2'")
        time.sleep(0.2)
        self.assertEqual(self.page_shown(), 2)

    def test_keys_turn_the_page(self):
        self.open_album()
        for key in ("ArrowRight", "PageDown", " "):
            with self.subTest(key=key):
                before = self.page_shown()
                self.js("document.getElementById('Text1').focus();")
                self.js("document.getElementById('Text1').dispatchEvent(new KeyboardEvent("
                        "'keydown', {key: arguments[0], bubbles: true}))", key)
                self.assertEqual(self.page_shown(), before + 1)

    def test_a_tap_opens_the_album_and_a_swipe_to_the_left_turns_the_page(self):
        # A browser of its own: a swipe to the right is the browser's "back",
        # which would leave the page under test for the one opened before it.
        driver = chromium(extra=("--disable-features=OverscrollHistoryNavigation",))
        send = lambda kind, points: driver.execute_cdp_cmd(
            "Input.dispatchTouchEvent",
            {"type": kind, "touchPoints": [{"x": x, "y": y} for x, y in points]})

        def touch(*points):
            """One finger put down at the first point, moved through the rest and lifted."""
            send("touchStart", points[:1])
            for point in points[1:]:
                send("touchMove", [point])
            send("touchEnd", [])

        def shown():
            return driver.execute_script(
                "return document.getElementById('Text1').textContent")

        try:
            win = self.reference["window"]
            driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                "width": win[2], "height": win[3] + TITLE, "deviceScaleFactor": 1,
                "mobile": False})
            driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                                   {"enabled": True, "maxTouchPoints": 1})
            driver.get(self.url)
            touch((200, 200))
            self.assertTrue(driver.find_element(By.ID, "album").is_displayed(),
                            "a tap on the cover opens the album")
            texts = ["\n".join(page["lines"]) for page in self.reference["pages"]]
            self.assertEqual(shown(), texts[0])
            swipes = [  # from, to, turns the page
                ((400, 300), (200, 310), True),
                ((200, 300), (400, 310), False),  # to the right
                ((300, 200), (260, 400), False),  # mostly down: a scroll, not a turn
                ((300, 300), (280, 300), False),  # too short to be meant
            ]
            for start, end, turns in swipes:
                with self.subTest(start=start, end=end):
                    before = texts.index(shown())
                    mid = ((start[0] + end[0]) // 2, (start[1] + end[1]) // 2)
                    touch(start, mid, end)
                    time.sleep(0.1)
                    self.assertEqual(texts.index(shown()), before + 1 if turns else before)
        finally:
            driver.quit()

    def test_tune_carries_on_and_stops_where_the_viewer_stops_it(self):
        self.open_album()
        time.sleep(0.6)
        first = self.playing()
        self.assertEqual(len(first), 1, "the tune plays on page 1")
        self.next_page()  # the "true" page
        time.sleep(0.4)
        carried = self.playing()
        self.assertEqual(len(carried), 1)
        self.assertEqual(carried[0][0], first[0][0], "the same element plays on")
        self.assertGreater(carried[0][1], first[0][1], "its time goes on")
        # The row buttons: the sound on this page, then the tune.
        self.driver.find_element(By.ID, "Command3").click()
        time.sleep(0.2)
        self.assertEqual(len(self.playing()), 2, "再生 of the WAV row plays the sound")
        self.driver.find_element(By.ID, "Command4").click()
        self.assertEqual([p[0] for p in self.playing()], [first[0][0]])
        self.driver.find_element(By.ID, "Command2").click()
        stopped_at = self.js("return document.getElementById(arguments[0]).currentTime",
                             first[0][0])
        self.assertEqual(self.playing(), [], "停止 stops the tune")
        self.driver.find_element(By.ID, "Command1").click()
        time.sleep(0.2)
        resumed = self.playing()
        self.assertEqual([p[0] for p in resumed], [first[0][0]])
        self.assertGreaterEqual(resumed[0][1], stopped_at, "再生 plays on from where it stopped")
        self.next_page()  # page 3 has no tune: the viewer stops it here
        self.assertEqual(self.playing(), [])
        # Closed, the tune holds no media any more (a player kept for every
        # tune heard once grows the tab with the album). The browser settles
        # an element's source after the click's task, so the state may pass
        # through "no source" first.
        for _ in range(50):
            state = self.js("return document.getElementById(arguments[0]).networkState",
                            first[0][0])
            if state == 0:
                break
            time.sleep(0.02)
        self.assertEqual(state, 0)

    def test_nothing_is_fetched_and_the_policy_says_so(self):
        self.driver.get_log("performance")  # what earlier tests left
        self.open_album()
        for _ in range(len(self.reference["pages"])):
            self.driver.find_element(By.ID, "Command1").click()
            self.driver.find_element(By.ID, "Command3").click()
            self.next_page()
        time.sleep(0.3)
        page_url = self.driver.current_url.split("#")[0]
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] != "Network.requestWillBeSent":
                continue
            url = message["params"]["request"]["url"]
            self.assertTrue(url.startswith(("data:", "blob:")) or url.split("#")[0] == page_url,
                            url[:120])
        policy = self.js("var m = document.querySelector("
                         "'meta[http-equiv=\"Content-Security-Policy\"]');"
                         "return m && m.content;")
        self.assertRegex(policy, r"^default-src 'none'; img-src data: blob:; media-src data: "
                                 r"blob:; font-src data:; style-src 'unsafe-inline'; "
                                 r"script-src 'sha256-[A-Za-z0-9+/]+=*'$")

    def test_hostile_text_is_only_text(self):
        self.driver.get(self.url + "#5")
        self.assertEqual(self.shown_text().replace("\n", ""), HOSTILE)
        self.assertEqual(self.js("return document.querySelectorAll('img[src=\"x\"]').length"), 0)
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text

    def test_without_script_every_page_text_is_in_the_document(self):
        driver = chromium(script=False)
        try:
            driver.get(self.url)
            body = driver.find_element(By.TAG_NAME, "body").text
            for page in self.reference["pages"]:
                for line in page["lines"]:
                    self.assertIn(line, body)
            self.assertFalse(driver.find_element(By.ID, "stage").is_displayed())
        finally:
            driver.quit()

    def test_autoplay_turns_the_pages_with_their_sounds_until_switched_off(self):
        html = os.path.join(self.work, "自動.html")
        subprocess.run([ALBUM_WEB, "--quiet", "--autoplay", "--page-seconds", "0.4", self.album,
                        html], check=True, capture_output=True)
        self.driver.get("file://" + urllib.parse.quote(html))
        ActionChains(self.driver).double_click(
            self.driver.find_element(By.ID, "cover")).perform()
        self.assertTrue(self.driver.find_element(By.ID, "auto").is_selected())
        # Page 2 holds a 1.5 s sound: it plays as the page is reached.
        for _ in range(50):
            if self.page_shown() == 2:
                break
            time.sleep(0.05)
        self.assertEqual(self.page_shown(), 2)
        self.assertEqual(len(self.playing()), 2, "the tune and page 2's sound")
        time.sleep(1.0)
        self.assertEqual(self.page_shown(), 2, "the page lasts its sound and a second")
        self.driver.find_element(By.ID, "auto").click()
        time.sleep(1.7)  # past the 2.5 s the page would have lasted
        self.assertEqual(self.page_shown(), 2, "switched off, the page stays")

    def test_firefox_draws_the_cover_and_page_one_like_chromium(self):
        win = self.reference["window"]
        for suffix, size in (("", (299, 378)), ("#1", (win[2], win[3]))):
            with self.subTest(address=suffix or "cover"):
                width, height = size[0], size[1] + TITLE
                self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
                    "width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
                self.driver.get(self.url + suffix)
                if suffix:
                    self.assertTrue(self.picture_drawn())
                time.sleep(0.3)
                chrome = self.screenshot().crop((0, 0, width, height))
                # Firefox takes its screenshot at the load event, and the
                # picture, decoded after it, is now and then not drawn yet:
                # a few tries, the closest kept.
                best = None
                for _ in range(5):
                    fox = self.firefox_screenshot(self.url + suffix, width, height)
                    whole = psnr(chrome, fox)
                    if best is None or whole > best[0]:
                        best = (whole, fox)
                    if whole >= 18:
                        break
                whole, fox = best
                # The artwork, below the title bar and above the controls.
                box = (0, TITLE, width, TITLE + 30)
                self.assertGreaterEqual(psnr(chrome.crop(box), fox.crop(box)), 30)
                self.assertGreaterEqual(whole, 18)
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": win[2], "height": win[3] + TITLE, "deviceScaleFactor": 1, "mobile": False})


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
