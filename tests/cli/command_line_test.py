#!/usr/bin/python3
"""The command lines of the four album programs: for each argument list, the
exit status and exactly what is told on the error stream; and --help, in both
languages, naming every option the program takes and none it refuses.

    command_line_test.py KIT_FOLDER
"""
import os
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

KIT = os.path.abspath(sys.argv[1])
HINT = "（--help で使い方を表示します）"
# Any regular file passes as a SoundFont on the command line; it is read later.
SOME_FILE = os.path.abspath(__file__)
MISSING = "/nonexistent/album"

PATHS = {
    "album-video": "アルバムのフォルダと出力する MP4 ファイルを指定してください",
    "album-web": "アルバムのフォルダと出力する HTML ファイルを指定してください",
    "album-pdf": "アルバムのフォルダと出力する PDF ファイルを指定してください",
    "album-share": "アルバムのフォルダを 1 つ指定してください",
}
OPERANDS = {"album-video": 2, "album-web": 2, "album-pdf": 2, "album-share": 1}
OWN = {
    "album-video": [],
    "album-web": ["--autoplay"],
    "album-pdf": ["--paper"],
    "album-share": ["--terminal", "--address", "--port"],
}
SHARED = ["--quiet", "--progress-lines", "--help"]
TIMED = ["--page-seconds", "--soundfont"]
TAKES = {
    "album-video": TIMED + SHARED,
    "album-web": OWN["album-web"] + TIMED + SHARED,
    "album-pdf": OWN["album-pdf"] + SHARED,
    "album-share": OWN["album-share"] + TIMED + SHARED,
}
EVERY = sorted({o for options in TAKES.values() for o in options})


def run(program, args):
    with tempfile.TemporaryDirectory() as cwd:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        done = subprocess.run([os.path.join(KIT, program)] + args, cwd=cwd, env=env,
                              capture_output=True, timeout=60)
    return done.returncode, done.stderr.decode(), done.stdout.decode()


def usage(program, text):
    return f"{program}: {text}{HINT}\n"


def paths(program, first=MISSING):
    return [first, "out"][: OPERANDS[program]]


def cases():
    """(program, arguments, exit status, the whole error stream)"""
    for program in PATHS:
        wrong = usage(program, PATHS[program])
        yield program, [], 2, wrong
        yield program, ["a"] * (OPERANDS[program] + 1), 2, wrong
        yield program, ["--", "--help"] + ["a"] * OPERANDS[program], 2, wrong
        if OPERANDS[program] == 2:
            yield program, ["a"], 2, wrong
        for unknown in ["--bogus", "-x", "--paperx", "--page-secondsx", "--address="]:
            if unknown.rstrip("=") in TAKES[program]:
                continue
            yield program, [unknown] + paths(program), 2, usage(
                program, "知らないオプションです: " + unknown)
        # An option another program takes is unknown here, as given.
        for option, value in [("--paper", "a5"), ("--autoplay", None), ("--terminal", None),
                              ("--port", "8000"), ("--page-seconds", "5"),
                              ("--soundfont", SOME_FILE)]:
            if option in TAKES[program]:
                continue
            for given in ([option] if value is None else [option, option + "=" + value]):
                args = [given] + ([value] if value and "=" not in given else [])
                yield program, args + paths(program), 2, usage(
                    program, "知らないオプションです: " + given)
        if "--page-seconds" in TAKES[program]:
            for value in ["0", "0.09", "3601", "abc", "5s", "nan"]:
                told = usage(program, "--page-seconds には 0.1 以上 3600 以下の秒数を"
                             "指定してください: " + value)
                yield program, ["--page-seconds", value] + paths(program), 2, told
                yield program, ["--page-seconds=" + value] + paths(program), 2, told
            yield program, ["--page-seconds"], 2, usage(
                program, "--page-seconds には 0.1 以上 3600 以下の秒数を指定してください: ")
            for value in ["/nonexistent.sf2", "/"]:
                yield program, ["--soundfont", value] + paths(program), 2, usage(
                    program, "--soundfont には SoundFont のファイルを指定してください: " + value)
            yield program, ["--soundfont="] + paths(program), 2, usage(
                program, "--soundfont には SoundFont のファイルを指定してください: ")
        # Everything the program takes, well given, in both spellings: the
        # command line passes and the missing album is what is told.
        missing = f"{program}: アルバムのフォルダがありません: {MISSING}\n"
        good = {"album-video": [["--page-seconds", "0.1", "--soundfont", SOME_FILE, "-q"],
                                ["--page-seconds=3600", "--soundfont=" + SOME_FILE, "--quiet"]],
                "album-web": [["--autoplay", "--page-seconds", "2.5", "-q"],
                              ["--soundfont=" + SOME_FILE, "--quiet", "--autoplay"]],
                "album-pdf": [["--paper", "a5", "-q"], ["--paper=letter", "--quiet"],
                              ["--paper", "a4"]],
                "album-share": [["--terminal", "--port", "8000", "--page-seconds", "9", "-q"],
                                ["--terminal", "--address=127.0.0.1", "--port=65535",
                                 "--soundfont", SOME_FILE]]}[program]
        for args in good:
            yield program, args + paths(program), 1, missing
    yield "album-pdf", ["--paper", "b5", "a", "b"], 2, usage(
        "album-pdf", "--paper には a4、a5、letter のどれかを指定してください: b5")
    yield "album-pdf", ["--paper=A4", "a", "b"], 2, usage(
        "album-pdf", "--paper には a4、a5、letter のどれかを指定してください: A4")
    yield "album-pdf", ["--paper"], 2, usage(
        "album-pdf", "--paper には a4、a5、letter のどれかを指定してください: ")
    for value in ["0", "65536", "80x", "-1"]:
        yield "album-share", ["--port", value, "a"], 2, usage(
            "album-share", "--port には 1 から 65535 までの番号を指定してください: " + value)
    for value in ["8.8.8.8", "example", "::ffff:1.1.1.1"]:
        yield "album-share", ["--address", value, "a"], 2, usage(
            "album-share", "--address には家庭のネットワークのアドレスかループバックの"
            "アドレスを指定してください: " + value)
    for args in [["--port"], ["--port=", "a"], ["--address", "", "a"], ["--address=", "a"]]:
        name = args[0].rstrip("=")
        yield "album-share", args, 2, usage("album-share", name + " には値を指定してください")


class CommandLine(unittest.TestCase):
    def test_each_argument_list_ends_as_told(self):
        for program, args, status, stderr in cases():
            with self.subTest(program=program, args=args):
                got_status, got_stderr, got_stdout = run(program, args)
                self.assertEqual((got_status, got_stderr), (status, stderr))
                self.assertEqual(got_stdout, "")

    def test_help_names_every_option_taken_and_none_refused(self):
        for program in PATHS:
            for flag in ["--help", "-h"]:
                with self.subTest(program=program, flag=flag):
                    status, stderr, stdout = run(program, [flag, "--bogus"])
                    self.assertEqual((status, stderr), (0, ""))
                    japanese, _, english = stdout.partition("\nUsage: ")
                    self.assertTrue(japanese.startswith(f"使い方: {program} "), stdout)
                    self.assertTrue(english.startswith(f"{program} "), stdout)
                    for option in EVERY:
                        for half in (japanese, english):
                            self.assertEqual(f"{option} " in half or f"{option}\n" in half,
                                             option in TAKES[program], (option, half))
                    if "--page-seconds" in TAKES[program]:
                        self.assertIn("既定 6 秒", japanese)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
