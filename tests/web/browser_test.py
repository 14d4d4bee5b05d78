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
from selenium.webdriver.common.keys import Keys

ALBUM_WEB, TOOL, WORK = sys.argv[1:4]
AXE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "axe-core",
                   "axe.min.js")
# Phones and a tablet, upright, as CSS pixels.
DEVICES = [("small phone", 320, 568), ("phone", 375, 667), ("large phone", 390, 844),
           ("larger phone", 412, 915), ("tablet", 820, 1180), ("large tablet", 1024, 1366)]
PHONE_UA = ("Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/120.0.0.0 Mobile Safari/537.36")
CONTROLS = ["Command1", "Command2", "Command3", "Command4", "autoLabel", "Label4"]
SHOWN = ["Frame1", "Text1", "Label2", "Label3", "Command1", "Command2", "Command3", "Command4",
         "Label4"]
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


def phone_chromium(width, height):
    """Chromium's mobile emulation with touch: a page wider than the screen
    widens the layout, as on a phone."""
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--mute-audio",
                "--autoplay-policy=no-user-gesture-required", "--allow-file-access-from-files",
                "--disable-features=OverscrollHistoryNavigation"):
        options.add_argument(arg)
    options.add_experimental_option("mobileEmulation", {
        "deviceMetrics": {"width": width, "height": height, "pixelRatio": 2, "touch": True},
        "userAgent": PHONE_UA})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def turn_device(driver, width, height):
    """The device held the other way (or another device): the screen's new size."""
    upright = width < height
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": 2, "mobile": True,
        "screenOrientation": {"type": "portraitPrimary" if upright else "landscapePrimary",
                              "angle": 0 if upright else 90}})
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                           {"enabled": True, "maxTouchPoints": 5})


def tap(driver, x, y):
    for kind, points in (("touchStart", [{"x": x, "y": y}]), ("touchEnd", [])):
        driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})


def screenshot(driver):
    return Image.open(io.BytesIO(driver.get_screenshot_as_png())).convert("RGB")


def rects(driver, ids):
    return driver.execute_script("""
        var out = {};
        for (var id of arguments[0]) {
            var r = document.getElementById(id).getBoundingClientRect();
            out[id] = [r.left, r.top, r.right, r.bottom];
        }
        return out;""", ids)


def hit_rects(driver):
    """Each control's hit area on the screen: 次's includes the area around it
    that takes its taps."""
    found = rects(driver, CONTROLS)
    reach = driver.execute_script("""
        var l = document.getElementById('Label4'), s = getComputedStyle(l, '::before');
        var k = l.getBoundingClientRect().width / l.offsetWidth;
        return [parseFloat(s.left) * k, parseFloat(s.top) * k, parseFloat(s.right) * k,
                parseFloat(s.bottom) * k];""")
    r = found["Label4"]
    found["Label4"] = [r[0] + reach[0], r[1] + reach[1], r[2] - reach[2], r[3] - reach[3]]
    return found


def target_size_problems(found):
    """WCAG 2.2's target size (minimum): 24 x 24 CSS px, or a 24 px circle on
    the target's centre that meets no other target."""
    problems = []
    for name, (l, t, r, b) in found.items():
        if r - l >= 24 - 0.01 and b - t >= 24 - 0.01:
            continue
        cx, cy = (l + r) / 2, (t + b) / 2
        for other, (ol, ot, orr, ob) in found.items():
            if other == name:
                continue
            nx, ny = min(max(cx, ol), orr), min(max(cy, ot), ob)
            if math.hypot(nx - cx, ny - cy) < 12:
                problems.append(f"{name} {r - l:.1f}x{b - t:.1f} is near {other}")
    return problems


def luminance(rgb):
    def channel(c):
        c = c / 255
        return c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(float(v)) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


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
        return screenshot(self.driver)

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


    def test_axe_finds_no_violation_on_the_cover_and_a_page(self):
        if not os.path.exists(AXE):
            self.skipTest("axe-core is not installed: npm ci in tests/web (scripts/test.sh does)")
        with open(AXE, encoding="utf-8") as f:
            axe = f.read()
        run = """
            var done = arguments[arguments.length - 1];
            axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21aa',
                    'wcag22aa', 'best-practice']}}).then(function (r) {
                done({violations: r.violations.map(function (v) {
                          return v.id + ': ' + v.nodes.map(function (n) {
                              return n.target.join(' '); }).join(', '); }),
                      contrast: [].concat.apply([], r.incomplete.filter(function (v) {
                          return v.id === 'color-contrast'; }).map(function (v) {
                          return v.nodes.map(function (n) { return n.target[0]; }); }))});
            }, function (e) { done({violations: ['axe: ' + e], contrast: []}); });"""
        self.driver.set_script_timeout(60)
        for suffix in ("", "#1"):
            with self.subTest(address=suffix or "cover"):
                self.driver.get(self.url + suffix)
                if suffix:
                    self.assertTrue(self.picture_drawn())
                self.js(axe)
                found = self.driver.execute_async_script(run)
                self.assertEqual(found["violations"], [])
                # What axe cannot judge (text over the artwork or a gradient),
                # judged from the pixels: the text's colour against the
                # colour most of its box shows.
                shot = numpy.asarray(self.screenshot(), dtype=numpy.float64)
                for selector in found["contrast"]:
                    box = self.js("var r = document.querySelector(arguments[0])"
                                  ".getBoundingClientRect();"
                                  "return [r.left, r.top, r.right, r.bottom];", selector)
                    x0, y0, x1, y1 = (int(round(v)) for v in box)
                    pixels = shot[y0:y1, x0:x1].reshape(-1, 3)
                    lum = numpy.array([luminance(p) for p in pixels[::3]])
                    back = numpy.median(lum)
                    text = lum.min() if abs(lum.min() - back) > abs(lum.max() - back) else lum.max()
                    ratio = (max(text, back) + 0.05) / (min(text, back) + 0.05)
                    self.assertGreaterEqual(ratio, 4.5, selector)

    def test_keyboard_reaches_every_control_in_order(self):
        self.open_album()
        order = [self.js("return document.activeElement.id")]
        for _ in range(5):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            order.append(self.js("return document.activeElement.id"))
        self.assertEqual(order, ["Command1", "Command2", "Command3", "Command4", "Text1", "Label4"])
        self.js("document.getElementById('Command1').focus()")
        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT) \
            .perform()
        self.assertEqual(self.js("return document.activeElement.id"), "auto")
        # 次 focused: Enter turns one page.
        before = self.page_shown()
        self.js("document.getElementById('Label4').focus()")
        ActionChains(self.driver).send_keys(Keys.ENTER).perform()
        self.assertEqual(self.page_shown(), before + 1)

    def test_without_script_each_tune_and_sound_is_a_player(self):
        driver = chromium(script=False)
        try:
            driver.get(self.url)
            players = driver.execute_script(
                "return Array.from(document.querySelectorAll('#doc audio[controls]'))"
                ".map(a => [a.closest('section').id, a.src.slice(0, 15)]);")
            # Page 1's tune and page 2's sound; the tune page 2 carries is page 1's.
            self.assertEqual(players, [["p1", "data:audio/mp4;"], ["p2", "data:audio/mp4;"]])
            # The page's first blank line is kept.
            self.assertTrue(driver.execute_script(
                "return document.querySelector('#p3 pre').textContent").startswith("\n三"))
        finally:
            driver.quit()


class InTheHand(unittest.TestCase):
    """The page on phones and tablets in Chromium's mobile emulation with touch."""

    @classmethod
    def setUpClass(cls):
        cls.work = os.path.join(WORK, "手の中")
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        album = os.path.join(cls.work, "album")
        subprocess.run([TOOL, "make", album], check=True)
        cls.html = os.path.join(cls.work, "album.html")
        subprocess.run([ALBUM_WEB, "--quiet", album, cls.html], check=True, capture_output=True)
        cls.url = "file://" + urllib.parse.quote(cls.html)

    def setUp(self):
        self.driver = None

    def tearDown(self):
        if self.driver:
            self.driver.quit()

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def text(self):
        return self.js("return document.getElementById('Text1').textContent")

    def settle(self):
        """Waits for the window's fit after a change of the screen."""
        last = None
        for _ in range(50):
            now = self.js("return document.getElementById('stage').style.transform")
            if now == last:
                return
            last = now
            time.sleep(0.05)

    def load_at(self, width, height, suffix=""):
        """A browser of that screen (chromedriver sets its screen again at each
        page load), the page loaded."""
        if self.driver:
            self.driver.quit()
        self.driver = phone_chromium(width, height)
        self.driver.get(self.url + suffix)
        self.settle()

    def tap_and_open(self, x, y):
        tap(self.driver, x, y)
        for _ in range(50):
            if self.js("return !document.getElementById('album').hidden"):
                break
            time.sleep(0.02)
        self.settle()

    def open_at(self, width, height):
        """The page loaded on that screen and its cover tapped."""
        self.load_at(width, height)
        cover = rects(self.driver, ["cover"])["cover"]
        self.assertWhole(width, height, {"cover": cover})
        self.tap_and_open((cover[0] + cover[2]) / 2, (cover[1] + cover[3]) / 2)

    def album_state(self):
        return self.js("""
            return {text: document.getElementById('Text1').textContent,
                    auto: document.getElementById('auto').checked,
                    focus: document.activeElement.id,
                    playing: Array.from(document.querySelectorAll('#media audio'))
                        .filter(a => !a.paused).map(a => [a.id, a.currentTime])};""")

    def lower_leaf_bare(self):
        """Narrower than tall, the share of the lower leaf around its text and
        次 where the window's background shows instead of the book's artwork
        (the background painted a colour the artwork lacks), and what is
        found on top at the middle of the text and of 次."""
        found = self.js("""
            var client = document.getElementById('client');
            client.style.background = '#ff00ff';
            var out = {k: client.getBoundingClientRect().width / client.offsetWidth,
                       width: innerWidth, top: []};
            for (var id of ['Text1', 'Label4']) {
                var r = document.getElementById(id).getBoundingClientRect();
                out[id] = [r.left, r.top, r.right, r.bottom];
                var hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                out.top.push(hit && hit.closest('#' + id) ? id : hit && hit.id);
            }
            return out;""")
        shot = numpy.asarray(screenshot(self.driver), dtype=numpy.int32)
        self.js("document.getElementById('client').style.background = ''")
        s = shot.shape[1] / found["width"]
        text, nxt = found["Text1"], found["Label4"]
        # The leaf reaches 8 window pixels past them; half of that is looked at.
        reach = 4 * found["k"]
        box = [min(text[0], nxt[0]) - reach, min(text[1], nxt[1]) - reach,
               max(text[2], nxt[2]) + reach, max(text[3], nxt[3]) + reach]
        ys, xs = numpy.mgrid[0:shot.shape[0], 0:shot.shape[1]] / s
        inside = lambda r, grow: ((xs >= r[0] - grow) & (xs < r[2] + grow) &
                                  (ys >= r[1] - grow) & (ys < r[3] + grow))
        around = inside(box, 0) & ~inside(text, 1) & ~inside(nxt, 1)
        pixels = shot[around]
        bare = (pixels[:, 0] > 200) & (pixels[:, 1] < 80) & (pixels[:, 2] > 200)
        self.assertGreater(len(pixels), 1000, "the leaf's margin is looked at")
        return bare.mean(), found["top"]

    def assertWhole(self, width, height, found):
        view = self.js("return [innerWidth, document.documentElement.scrollWidth, "
                       "visualViewport.width, visualViewport.scale]")
        self.assertEqual(view[0], width, "the page is as wide as the screen")
        self.assertLessEqual(view[1], width, "nothing reaches past the screen's edge")
        self.assertAlmostEqual(view[2], width, delta=0.5)
        self.assertEqual(view[3], 1, "not zoomed")
        for name, (l, t, r, b) in found.items():
            self.assertTrue(l >= -0.5 and t >= -0.5 and r <= width + 0.5 and b <= height + 0.5,
                            f"{name} {[round(v) for v in (l, t, r, b)]} in {width}x{height}")

    def text_px(self):
        return self.js("var t = document.getElementById('Text1');"
                       "return parseFloat(getComputedStyle(t).fontSize) *"
                       " t.getBoundingClientRect().width / t.offsetWidth;")

    def test_every_size_upright_and_on_its_side(self):
        sizes = {}
        for name, w, h in DEVICES:
            for width, height in ((w, h), (h, w)):
                with self.subTest(device=name, size=f"{width}x{height}"):
                    self.open_at(width, height)
                    self.assertWhole(width, height, rects(self.driver, SHOWN))
                    self.assertEqual(target_size_problems(hit_rects(self.driver)), [])
                    sizes[(width, height)] = self.text_px()
                    if width < height:
                        bare, on_top = self.lower_leaf_bare()
                        self.assertLess(bare, 0.01, "the lower leaf shows the artwork")
                        self.assertEqual(on_top, ["Text1", "Label4"])
                    # One tap on 次, one page; and once more.
                    texts = []
                    for _ in range(2):
                        before = self.text()
                        r = rects(self.driver, ["Label4"])["Label4"]
                        tap(self.driver, (r[0] + r[2]) / 2, (r[1] + r[3]) / 2)
                        time.sleep(0.15)
                        texts.append(self.text())
                        self.assertNotEqual(texts[-1], before)
                    self.assertNotEqual(texts[0], texts[1], "a tap turns one page, not two")
                    self.assertIn("三ページ目", texts[1])
        print("\n  page text, CSS px: " + ", ".join(
            f"{w}x{h} {px:.1f}" for (w, h), px in sizes.items()), file=sys.stderr)
        self.assertGreaterEqual(sizes[(375, 667)], 12)
        self.assertGreaterEqual(sizes[(390, 844)], 14)

    def test_the_tap_that_opens_the_album_does_nothing_else(self):
        # The cover tapped, then double tapped as it asks, where 停止 will
        # stand once the album is open: page 1's tune plays on, and no control
        # took either touch.
        for name, w, h in DEVICES:
            for width, height in ((w, h), (h, w)):
                with self.subTest(device=name, size=f"{width}x{height}"):
                    self.load_at(width, height, "#1")
                    opened = self.album_state()
                    stop = rects(self.driver, ["Command2"])["Command2"]
                    for taps in (1, 2):
                        self.driver.get(self.url)
                        self.settle()
                        cover = rects(self.driver, ["cover"])["cover"]
                        l, t = max(stop[0], cover[0]) + 2, max(stop[1], cover[1]) + 2
                        r, b = min(stop[2], cover[2]) - 2, min(stop[3], cover[3]) - 2
                        self.assertTrue(l < r and t < b, "停止 will stand where the cover is")
                        x, y = (l + r) / 2, (t + b) / 2
                        if taps == 2:
                            tap(self.driver, x, y)
                            time.sleep(0.12)  # a finger's double tap
                        self.tap_and_open(x, y)
                        self.assertEqual(self.js(
                            "var e = document.elementFromPoint(arguments[0], arguments[1]);"
                            "return e && e.id;", x, y), "Command2", "停止 stands under the finger")
                        self.assertPageOnePlaysOn(opened, f"{taps} tap(s)")

    def assertPageOnePlaysOn(self, opened, how):
        time.sleep(0.3)
        for _ in range(60):  # the tune's time moving on, or stopped
            state = self.album_state()
            if len(state["playing"]) != 1 or state["playing"][0][1] > 0.2:
                break
            time.sleep(0.05)
        self.assertEqual(state["text"], opened["text"], "page 1 is shown after " + how)
        self.assertEqual([p[0] for p in state["playing"]],
                         [p[0] for p in opened["playing"]], "page 1's tune plays after " + how)
        self.assertEqual(len(state["playing"]), 1)
        self.assertGreater(state["playing"][0][1], 0.2, "and goes on after " + how)
        self.assertFalse(state["auto"])
        self.assertEqual(state["focus"], "Command1", "the focus stays on 再生 after " + how)

    def test_turning_the_device_fits_the_page_again(self):
        self.open_at(390, 844)
        tap_next = lambda: tap(self.driver, *(lambda r: ((r[0] + r[2]) / 2, (r[1] + r[3]) / 2))(
            rects(self.driver, ["Label4"])["Label4"]))
        tap_next()
        time.sleep(0.15)
        shown = self.text()
        for width, height in ((844, 390), (390, 844), (844, 390)):
            with self.subTest(size=f"{width}x{height}"):
                turn_device(self.driver, width, height)
                self.settle()
                self.assertWhole(width, height, rects(self.driver, SHOWN))
                self.assertEqual(self.text(), shown, "the page stays")
        # The browser's toolbar sliding away: a little taller.
        turn_device(self.driver, 844, 430)
        self.settle()
        self.assertWhole(844, 430, rects(self.driver, SHOWN))

    def test_a_tap_on_a_button_is_the_buttons_and_a_swipe_turns(self):
        self.open_at(390, 844)
        first = self.text()
        r = rects(self.driver, ["Command3"])["Command3"]
        x, y = (r[0] + r[2]) / 2, (r[1] + r[3]) / 2
        # A finger that slides off a button to the left: the button's, no turn.
        send = lambda kind, pts: self.driver.execute_cdp_cmd(
            "Input.dispatchTouchEvent", {"type": kind, "touchPoints": [{"x": a, "y": b}
                                                                       for a, b in pts]})
        send("touchStart", [(x, y)])
        send("touchMove", [(x - 30, y)])
        send("touchMove", [(x - 60, y + 2)])
        send("touchEnd", [])
        time.sleep(0.15)
        self.assertEqual(self.text(), first)
        t = rects(self.driver, ["Text1"])["Text1"]
        y = (t[1] + t[3]) / 2
        send("touchStart", [(t[2] - 10, y)])
        send("touchMove", [((t[0] + t[2]) / 2, y + 3)])
        send("touchMove", [(t[0] + 5, y + 5)])
        send("touchEnd", [])
        time.sleep(0.15)
        self.assertNotEqual(self.text(), first, "a swipe to the left turns the page")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
