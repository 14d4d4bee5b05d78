#!/usr/bin/python3
"""album-share against album-web and python3 -m http.server, in the same run.

    share_bench.py ALBUM_WEB ALBUM_SHARE ALBUM_FOLDER WORK_FOLDER

  until the code shows: album-share from start until it prints its address,
      the first time (the page written into an empty cache) and the second
      (the page found there), each against album-web on the same album;
  eight clients downloading the album's page at once over loopback, from
      album-share and from python3 -m http.server serving the same file:
      their throughput, and how far album-share's resident memory grows.
Ratios only; each figure is the median of a few runs.
"""
import os
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse

ALBUM_WEB, ALBUM_SHARE, ALBUM, WORK = sys.argv[1:5]
RUNS = int(os.environ.get("SHARE_BENCH_RUNS", "3"))
CLIENTS = 8


def timed(action, processor=None):
    """Wall seconds of the action; its children's processor seconds are added
    to the list processor."""
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    started = time.monotonic()
    action()
    seconds = time.monotonic() - started
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if processor is not None:
        processor.append(after.ru_utime + after.ru_stime - used.ru_utime - used.ru_stime)
    return seconds


def start_share(cache):
    env = dict(os.environ, XDG_CACHE_HOME=cache, QT_QPA_PLATFORM="offscreen")
    process = subprocess.Popen([ALBUM_SHARE, "--terminal", "--quiet", "--address", "127.0.0.1",
                                ALBUM], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    url = process.stdout.readline().decode().strip()
    if not url:
        raise SystemExit("album-share did not share")
    return process, url


def stop(process):
    process.terminate()
    process.wait(10)


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def download_all(host, port, path, size):
    """Eight clients at once (curl, so that the clients cost the servers'
    processors little), each reading the whole page; seconds."""
    url = f"http://{host}:{port}{path}"
    started = time.monotonic()
    clients = [subprocess.Popen(["curl", "-s", "-o", "/dev/null", "-w", "%{size_download}", url],
                                stdout=subprocess.PIPE) for _ in range(CLIENTS)]
    got = [int(c.communicate()[0] or 0) for c in clients]
    seconds = time.monotonic() - started
    if any(g != size for g in got):
        raise SystemExit(f"short downloads: {got}")
    return seconds


def processor_seconds(pid):
    """User and system time of a process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    html = os.path.join(WORK, "album.html")
    cache = os.path.join(WORK, "cache")

    # The three in turn in each round, so that a change of the machine's load
    # falls on all of them.
    webs, firsts, seconds, web_cpu, first_cpu = [], [], [], [], []
    for _ in range(RUNS):
        webs.append(timed(lambda: subprocess.run([ALBUM_WEB, "--quiet", ALBUM, html],
                                                 check=True, stderr=subprocess.DEVNULL),
                          web_cpu))
        shutil.rmtree(cache, ignore_errors=True)
        firsts.append(timed(lambda: stop(start_share(cache)[0]), first_cpu))
        seconds.append(timed(lambda: stop(start_share(cache)[0])))
    web, first, second = (statistics.median(t) for t in (webs, firsts, seconds))
    size = os.path.getsize(html)
    print(f"album of {ALBUM}: page {size / 1e6:.1f} MB")
    print(f"album-web {web:.2f} s; album-share until the code shows: first {first:.2f} s, "
          f"second {second:.3f} s")
    print(f"RATIO first share / album-web: {first / web:.3f} (at most 1.05); processor "
          f"seconds {statistics.median(first_cpu):.2f} / {statistics.median(web_cpu):.2f} = "
          f"{statistics.median(first_cpu) / statistics.median(web_cpu):.3f}")
    print(f"RATIO second share / album-web: {second / web:.4f} (at most 0.05)")

    # Eight clients at once, from album-share and from python's server on the
    # same file, in turn in each round; both servers run throughout.
    process, url = start_share(cache)
    parts = urllib.parse.urlsplit(url)
    before = resident_kb(process.pid)  # sharing, nothing downloaded yet
    peak = before
    done = threading.Event()

    def sample():
        nonlocal peak
        while not done.is_set():
            peak = max(peak, resident_kb(process.pid))
            time.sleep(0.01)

    sampler = threading.Thread(target=sample)
    sampler.start()
    port = free_port()
    server = subprocess.Popen([sys.executable, "-m", "http.server", "--bind", "127.0.0.1",
                               "--directory", WORK, str(port)],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            time.sleep(0.05)
    share_get = lambda: download_all("127.0.0.1", parts.port, parts.path, size)
    python_get = lambda: download_all("127.0.0.1", port, "/album.html", size)
    share_get()  # the page in the page cache
    python_get()
    shared, python, ratios, share_cpu, python_cpu = [], [], [], 0.0, 0.0
    for _ in range(max(RUNS, 5)):
        cpu = processor_seconds(process.pid)
        shared.append(share_get())
        share_cpu += processor_seconds(process.pid) - cpu
        cpu = processor_seconds(server.pid)
        python.append(python_get())
        python_cpu += processor_seconds(server.pid) - cpu
        ratios.append(python[-1] / shared[-1])
    done.set()
    sampler.join()
    stop(process)
    stop(server)

    total = CLIENTS * size / 1e6
    print(f"{CLIENTS} clients: album-share {total / statistics.median(shared):.0f} MB/s "
          f"({share_cpu:.2f} processor s), python3 -m http.server "
          f"{total / statistics.median(python):.0f} MB/s ({python_cpu:.2f} processor s)")
    print(f"RATIO throughput album-share / http.server: {statistics.median(ratios):.2f} "
          f"(at least 1; the median of the rounds' ratios)")
    print(f"LIMIT resident memory growth of album-share: {(peak - before) / 1024:.1f} MB "
          f"(at most 16 MB)")


if __name__ == "__main__":
    main()
