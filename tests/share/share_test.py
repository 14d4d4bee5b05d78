#!/usr/bin/python3
"""album-share over loopback with real clients: the page's bytes and headers,
ranges, what is refused, slow peers, the end of the sharing, the code in the
terminal, and a phone in Chromium's mobile emulation.

    share_test.py ALBUM_WEB WEB_ALBUM_TOOL WORK_FOLDER ALBUM_SHARE
"""
import http.client
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from PIL import Image

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
import browser_test  # noqa: E402  (its phone, its taps)

ALBUM_WEB, TOOL, WORK, ALBUM_SHARE = sys.argv[1:5]


def start_share(album, cache, address="127.0.0.1"):
    """album-share in the terminal on loopback; the process and its address."""
    env = dict(os.environ, XDG_CACHE_HOME=cache, QT_QPA_PLATFORM="offscreen")
    process = subprocess.Popen(
        [ALBUM_SHARE, "--terminal", "--quiet", "--address", address, album],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    url = process.stdout.readline().decode().strip()
    if not url.startswith("http://"):
        process.kill()
        raise AssertionError("album-share did not share: " + process.stderr.read().decode())
    return process, url


def refuses(port, host="127.0.0.1"):
    try:
        socket.create_connection((host, port), timeout=0.5).close()
        return False
    except OSError:
        return True


def raw_request(port, text, source="127.0.0.1"):
    """The status code of a request sent byte for byte, and the answer's body;
    None when the connection was closed without an answer."""
    with socket.create_connection(("127.0.0.1", port), timeout=10,
                                  source_address=(source, 0)) as s:
        s.sendall(text)
        answer = b""
        while True:
            try:
                chunk = s.recv(65536)
            except ConnectionResetError:
                break
            if not chunk:
                break
            answer += chunk
            if b"\r\n\r\n" in answer:
                head, _, body = answer.partition(b"\r\n\r\n")
                length = re.search(rb"(?i)content-length: *(\d+)", head)
                if length and len(body) >= int(length.group(1)):
                    break
    if not answer:
        return None, b""
    status = int(answer.split(b" ", 2)[1])
    return status, answer.partition(b"\r\n\r\n")[2]


class Shared(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = os.path.join(WORK, "共有")
        shutil.rmtree(cls.work, ignore_errors=True)
        os.makedirs(cls.work)
        cls.album = os.path.join(cls.work, "ｱﾙﾊﾞﾑ")
        subprocess.run([TOOL, "make", cls.album], check=True)
        html = os.path.join(cls.work, "album.html")
        subprocess.run([ALBUM_WEB, "--quiet", cls.album, html], check=True, capture_output=True)
        with open(html, "rb") as f:
            cls.reference = f.read()
        cls.policy = re.search(rb'http-equiv="Content-Security-Policy" content="([^"]*)"',
                               cls.reference).group(1).decode()
        cls.cache = os.path.join(cls.work, "cache")
        cls.process, cls.url = start_share(cls.album, cls.cache)
        parts = urllib.parse.urlsplit(cls.url)
        cls.port = parts.port
        cls.path = parts.path
        cls.token = parts.path.strip("/")

    @classmethod
    def tearDownClass(cls):
        cls.process.terminate()
        cls.process.wait(10)

    def request(self, method="GET", path=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        connection.request(method, path or self.path, headers=headers or {})
        answer = connection.getresponse()
        body = answer.read()
        connection.close()
        return answer, body

    def test_the_page_is_album_webs_bytes_with_its_headers(self):
        self.assertRegex(self.token, r"^[0-9a-f]{32}$")
        answer, body = self.request()
        self.assertEqual(answer.status, 200)
        self.assertEqual(body, self.reference)
        for name, value in (("Content-Type", "text/html; charset=utf-8"),
                            ("Cache-Control", "no-store"),
                            ("X-Content-Type-Options", "nosniff"),
                            ("Referrer-Policy", "no-referrer"),
                            ("Content-Security-Policy", self.policy),
                            ("Accept-Ranges", "bytes")):
            self.assertEqual(answer.getheader(name), value, name)

    def test_head_and_single_ranges(self):
        size = len(self.reference)
        answer, body = self.request("HEAD")
        self.assertEqual((answer.status, body), (200, b""))
        self.assertEqual(int(answer.getheader("Content-Length")), size)
        self.assertEqual(answer.getheader("Content-Security-Policy"), self.policy)
        for header, first, last in (("bytes=100-199", 100, 199), ("bytes=-50", size - 50, size - 1),
                                    (f"bytes={size - 10}-", size - 10, size - 1),
                                    (f"bytes=5-{size + 100}", 5, size - 1)):
            with self.subTest(range=header):
                answer, body = self.request(headers={"Range": header})
                self.assertEqual(answer.status, 206)
                self.assertEqual(answer.getheader("Content-Range"), f"bytes {first}-{last}/{size}")
                self.assertEqual(body, self.reference[first:last + 1])
                self.assertEqual(answer.getheader("Content-Type"), "text/html; charset=utf-8")
        answer, body = self.request(headers={"Range": f"bytes={size}-"})
        self.assertEqual(answer.status, 416)
        self.assertEqual(answer.getheader("Content-Range"), f"bytes */{size}")
        answer, body = self.request(headers={"Range": "bytes=0-1,5-6"})
        self.assertEqual((answer.status, body), (200, self.reference), "several ranges: all")

    def test_wrong_paths_tokens_methods_and_headers_are_refused(self):
        t = self.token
        upper = t.upper() if t.upper() != t else t[:-1] + "g"
        paths = ["/", f"/{t}", f"/{t}/x", f"/{t}//", f"//{t}/", f"/{t[:-1]}/", f"/{t}0/",
                 f"/{upper}/", f"/{t[:16]}/", f"/%2e%2e/{t}/", f"/{t}/%2e%2e/", f"/{t}/..",
                 f"/x/../{t}/", f"/{t}%2f", f"\\{t}\\", f"/{t}\\", f"/{t}/index.html",
                 "/favicon.ico", f"/{t}/%00", "*", f"http://evil/{t}x/"]
        for path in paths:
            with self.subTest(path=path):
                status, body = raw_request(self.port, f"GET {path} HTTP/1.1\r\nHost: a\r\n\r\n"
                                           .encode())
                self.assertIn(status, (404, 400))
                self.assertNotIn(t.encode(), body)
                self.assertNotIn(b"<html", body)
        for method in ("POST", "PUT", "DELETE", "OPTIONS", "PATCH", "TRACE", "CONNECT"):
            with self.subTest(method=method):
                status, body = raw_request(
                    self.port,
                    f"{method} {self.path} HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\n\r\n"
                    .encode())
                self.assertEqual(status, 405)
                self.assertNotIn(b"<html", body)
        for name, request in (
                ("one long header", f"GET {self.path} HTTP/1.1\r\nHost: a\r\nX-Big: "
                 f"{'a' * 40000}\r\n\r\n"),
                ("many headers", f"GET {self.path} HTTP/1.1\r\nHost: a\r\n"
                 + "".join(f"X-{i}: {'b' * 60}\r\n" for i in range(600)) + "\r\n"),
                ("a long path", f"GET {self.path}{'c' * 40000} HTTP/1.1\r\nHost: a\r\n\r\n")):
            with self.subTest(oversize=name):
                try:
                    status, body = raw_request(self.port, request.encode())
                except (BrokenPipeError, ConnectionResetError):
                    status, body = None, b""
                self.assertIn(status, (None, 400, 413, 414, 431))
                self.assertNotIn(self.reference[:100], body)
        # Still serving after all that.
        self.assertEqual(self.request()[1], self.reference)

    def test_idle_and_trickling_connections_do_not_keep_a_new_phone_out(self):
        crowd = []
        try:
            for i in range(100):
                try:
                    s = socket.create_connection(("127.0.0.1", self.port), timeout=5,
                                                 source_address=("127.0.0.2", 0))
                except OSError:
                    continue  # refused at once: that is one way of not being kept
                crowd.append(s)
                if i % 2:
                    try:
                        s.sendall(b"GET " + self.path.encode()[:3])  # the rest never comes
                    except OSError:
                        pass  # turned away by the limit per peer
            for s in crowd[1::2]:
                try:
                    s.sendall(b"x")
                except OSError:
                    pass
            status, body = raw_request(
                self.port, f"GET {self.path} HTTP/1.1\r\nHost: a\r\n\r\n".encode(),
                source="127.0.0.3")
            self.assertEqual(status, 200)
            self.assertEqual(body, self.reference)
        finally:
            for s in crowd:
                s.close()

    def test_a_second_share_has_its_own_port_and_token_and_the_page_written_once(self):
        process, url = start_share(self.album, self.cache)
        try:
            self.assertNotEqual(urllib.parse.urlsplit(url).port, self.port)
            self.assertNotEqual(urllib.parse.urlsplit(url).path, self.path)
            pages = [n for n in os.listdir(os.path.join(self.cache, "album-share"))
                     if n.endswith(".html")]
            self.assertEqual(len(pages), 1, pages)
            answer = http.client.HTTPConnection("127.0.0.1", urllib.parse.urlsplit(url).port)
            answer.request("GET", urllib.parse.urlsplit(url).path)
            self.assertEqual(answer.getresponse().read(), self.reference)
            # The first share's token is not the second's.
            answer.request("GET", self.path)
            self.assertEqual(answer.getresponse().status, 404)
        finally:
            process.terminate()
            process.wait(10)

    def test_an_ipv6_address_is_shared_in_brackets(self):
        process, url = start_share(self.album, self.cache, "::1")
        try:
            parts = urllib.parse.urlsplit(url)
            self.assertEqual(parts.hostname, "::1")
            self.assertTrue(url.startswith("http://[::1]:"), url)
            connection = http.client.HTTPConnection("::1", parts.port, timeout=30)
            connection.request("GET", parts.path)
            self.assertEqual(connection.getresponse().read(), self.reference)
            self.assertTrue(refuses(parts.port), "not on IPv4 as well")
        finally:
            process.terminate()
            process.wait(10)

    def test_sigterm_closes_the_port_and_ends_transfers_within_a_second(self):
        process, url = start_share(self.album, self.cache)
        port = urllib.parse.urlsplit(url).port
        reader = socket.create_connection(("127.0.0.1", port), timeout=5)
        reader.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        reader.sendall(f"GET {urllib.parse.urlsplit(url).path} HTTP/1.1\r\nHost: a\r\n\r\n"
                       .encode())
        reader.recv(100)  # the transfer is under way; the rest waits in the server
        self.assertFalse(refuses(port))
        process.send_signal(signal.SIGTERM)
        sent = time.monotonic()
        while not refuses(port) and time.monotonic() - sent < 5:
            time.sleep(0.02)
        closed = time.monotonic() - sent
        self.assertLess(closed, 1.0, "the port stayed open")
        # The connection is kept alive after a whole answer, so only the end of
        # the sharing closes it, whatever part of the page had been sent.
        reader.settimeout(1)
        ended = False
        try:
            while reader.recv(1 << 20):
                pass
            ended = True
        except socket.timeout:
            pass
        except OSError:
            ended = True
        reader.close()
        self.assertTrue(ended, "the open transfer went on")
        self.assertEqual(process.wait(5), 0)

    def test_the_code_in_the_terminal_reads_as_the_address(self):
        process, url = start_share(self.album, self.cache)
        try:
            lines = []
            process.stdout.readline()  # the blank line
            while True:
                line = process.stdout.readline().decode().rstrip("\n")
                if not line:
                    break
                lines.append(line)
        finally:
            process.terminate()
            process.wait(10)
        self.assertGreater(len(lines), 10)
        self.assertTrue(set("".join(lines)) <= set("█▀▄ "), "half blocks only")
        scale = 6
        width = max(len(l) for l in lines)
        image = Image.new("L", (width * scale, len(lines) * 2 * scale), 0)
        for y, line in enumerate(lines):
            for x, c in enumerate(line):
                for half, light in ((0, c in "█▀"), (1, c in "█▄")):
                    if light:
                        image.paste(255, (x * scale, (2 * y + half) * scale,
                                          (x + 1) * scale, (2 * y + half + 1) * scale))
        png = os.path.join(self.work, "terminal.png")
        image.save(png)
        read = subprocess.run(["zbarimg", "--raw", "-q", png], capture_output=True, text=True)
        self.assertEqual(read.stdout.strip(), url)

    def test_a_phone_opens_the_cover_and_a_tap_turns_the_page(self):
        driver = browser_test.phone_chromium(390, 844)
        try:
            driver.get(self.url)
            cover = browser_test.rects(driver, ["cover"])["cover"]
            self.assertTrue(driver.find_element("id", "cover").is_displayed())
            self.assertGreater(cover[2] - cover[0], 100, "the cover is shown")
            browser_test.tap(driver, (cover[0] + cover[2]) / 2, (cover[1] + cover[3]) / 2)
            for _ in range(100):
                if driver.execute_script("return !document.getElementById('album').hidden"):
                    break
                time.sleep(0.02)
            text = lambda: driver.execute_script(
                "return document.getElementById('Text1').textContent")
            first = text()
            self.assertIn("一ページ目", first)
            r = browser_test.rects(driver, ["Label4"])["Label4"]
            browser_test.tap(driver, (r[0] + r[2]) / 2, (r[1] + r[3]) / 2)
            for _ in range(100):
                if text() != first:
                    break
                time.sleep(0.02)
            self.assertIn("二ページ目", text())
        finally:
            driver.quit()


class CommandLine(unittest.TestCase):
    def run_share(self, *args):
        return subprocess.run([ALBUM_SHARE, *args], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))

    def test_help_is_in_japanese_and_english(self):
        done = self.run_share("--help")
        self.assertEqual(done.returncode, 0)
        self.assertIn("使い方: album-share", done.stdout)
        self.assertIn("Usage: album-share", done.stdout)
        for option in ("--terminal", "--address", "--port"):
            self.assertEqual(done.stdout.count(option), 4, option)  # usage and text, twice

    def test_usage_errors(self):
        os.makedirs(WORK, exist_ok=True)
        album = tempfile.mkdtemp(dir=WORK)
        for args in (["--address", "8.8.8.8", album], ["--address", "fe80::1", album],
                     ["--address", "not-an-address", album], ["--address"],
                     ["--port", "0", album], ["--port", "70000", album], ["--port", "x", album],
                     [], [album, album], ["--bogus", album]):
            with self.subTest(args=args):
                done = self.run_share("--terminal", *args)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn("album-share: ", done.stderr)

    def test_a_missing_album_is_told(self):
        done = self.run_share("--terminal", "--address", "127.0.0.1",
                              os.path.join(WORK, "ない"))
        self.assertEqual(done.returncode, 1)
        self.assertIn("album-share: ", done.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
