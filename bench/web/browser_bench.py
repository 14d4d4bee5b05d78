#!/usr/bin/python3
"""The exported web page in headless Chromium on this machine: time from
opening the file to the cover shown (first contentful paint), a page turn
(click on 次 to the next frame), and the tab's memory after paging through
every page, for a small album and a large one; the ratio of the two memories.
The cover and the page turn again on a phone held upright (390 x 844 CSS px at
three device pixels to one, in Chromium's mobile emulation with touch), beside
the desktop window's figures.

    browser_bench.py SMALL.html LARGE.html
"""
import os
import statistics
import sys
import time
import urllib.parse

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


PHONE = {"width": 390, "height": 844, "pixelRatio": 3, "touch": True}


def chromium(phone=False):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for arg in ("--headless=new", "--no-sandbox", "--mute-audio", "--window-size=530,402",
                "--autoplay-policy=no-user-gesture-required"):
        options.add_argument(arg)
    if phone:
        options.add_experimental_option("mobileEmulation", {
            "deviceMetrics": PHONE,
            "userAgent": "Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 "
                         "(KHTML, like Gecko) Chrome/120.0.0.0 Mobile Safari/537.36"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def descendants(root):
    parents = {}
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open(f"/proc/{pid}/stat") as f:
                    parents[int(pid)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    found, todo = set(), [root]
    while todo:
        parent = todo.pop()
        for pid, ppid in parents.items():
            if ppid == parent and pid not in found:
                found.add(pid)
                todo.append(pid)
    return found


def renderer_rss_mb(driver):
    """Resident memory of this browser's largest renderer process: the tab's."""
    best = 0
    for pid in descendants(driver.service.process.pid):
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                cmd = f.read()  # the renderers rewrite theirs as one string
            if b"--type=renderer" not in cmd or b"--extension-process" in cmd:
                continue
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        best = max(best, int(line.split()[1]) / 1024)
        except OSError:
            continue
    return best


def measure(html, phone=False):
    url = "file://" + urllib.parse.quote(os.path.abspath(html))
    driver = chromium(phone)
    try:
        paints = []
        for _ in range(5):
            driver.get("about:blank")
            driver.get(url)
            for _ in range(100):
                fcp = driver.execute_script(
                    "var e = performance.getEntriesByName('first-contentful-paint');"
                    "return e.length ? e[0].startTime : null;")
                if fcp is not None:
                    break
                time.sleep(0.02)
            paints.append(fcp)
        driver.get(url + "#1")
        pages = int(driver.execute_script("return document.body.dataset.pages"))
        turns = []
        for turn in range(1, pages + 1):
            turns.append(driver.execute_async_script("""
                var page = arguments[0], done = arguments[1], t = performance.now();
                document.getElementById('Label4').click();
                var image = document.getElementById('Image1');
                var shown = function () {
                    requestAnimationFrame(function () {
                        setTimeout(function () { done(performance.now() - t); }, 0);
                    });
                };
                // The picture is decoded after the turn and drawn when ready.
                var wanted = document.getElementById('p' + page);
                var drawn = function () {
                    if (image.style.visibility === 'visible') shown();
                    else requestAnimationFrame(drawn);
                };
                if (wanted.dataset.picture) drawn();
                else shown();""", turn % pages + 1))
        time.sleep(1)
        return {
            "pages": pages,
            "cover_ms": statistics.median(paints),
            "turn_ms": statistics.median(turns),
            "turn_max_ms": max(turns),
            "rss_mb": renderer_rss_mb(driver),
            "heap_mb": driver.execute_script("return performance.memory.usedJSHeapSize") / 2**20,
        }
    finally:
        driver.quit()


def main():
    small, large = (measure(f) for f in sys.argv[1:3])
    for name, r in (("small", small), ("large", large)):
        print(f"{name} album, {r['pages']} pages: cover shown {r['cover_ms']:.0f} ms "
              f"(median of 5), page turn {r['turn_ms']:.1f} ms median, {r['turn_max_ms']:.1f} ms "
              f"at most; tab after paging through: {r['rss_mb']:.0f} MB resident, "
              f"{r['heap_mb']:.1f} MB script heap")
    for name, f, desktop in (("small", sys.argv[1], small), ("large", sys.argv[2], large)):
        r = measure(f, phone=True)
        print(f"{name} album on a phone ({PHONE['width']} x {PHONE['height']}, "
              f"{PHONE['pixelRatio']} device pixels a CSS px): cover shown {r['cover_ms']:.0f} ms "
              f"(desktop {desktop['cover_ms']:.0f} ms), page turn {r['turn_ms']:.1f} ms median, "
              f"{r['turn_max_ms']:.1f} ms at most (desktop {desktop['turn_ms']:.1f} ms, "
              f"{desktop['turn_max_ms']:.1f} ms)")
    print(f"LIMIT cover ms {large['cover_ms']:.0f} < 1000: {'yes' if large['cover_ms'] < 1000 else 'NO'}")
    print(f"RATIO tab memory {large['pages']} / {small['pages']} pages "
          f"{large['rss_mb'] / small['rss_mb']:.2f} (at most 2)")


if __name__ == "__main__":
    main()
