"""Listing benchmark: the kit against the floor and against imaplib, on a private Dovecot.

Seeds maildir folders of the given sizes, starts a private Dovecot, warms its index and
cache, then for each size runs the three listings alternately, several times each, as
separate processes, and prints one table of medians: wall time, CPU time (user + system of
the child) and peak RSS, with the response size and the ratios kit/floor and kit/imaplib.
A second table shows the kit's fixed cost per process: imap-list on an empty mailbox, in the
clear and over STARTTLS (a second private Dovecot with a private CA named by SSL_CERT_FILE,
alone or after the whole system bundle).

    python3 listing_bench.py --bin-dir BUILD [--sizes 1000,10000,100000] [--reps 5]
"""

import argparse
import os
import platform
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # keep the source tree clean

from maildir_seed import seed_folder  # noqa: E402
from private_dovecot import PrivateDovecot  # noqa: E402

USER, PASSWORD = "bench", "bench-secret"
EMPTY = "m0"  # the empty mailbox of the fixed-cost runs
SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def log(text):
    print(text, file=sys.stderr, flush=True)


class Tool:
    def __init__(self, name, argv):
        self.name = name
        self.argv = argv


def run_once(tool, mailbox, port, out_path, measure, cert_file=None):
    """Runs one listing under bench_measure; returns (wall s, cpu s, peak RSS bytes, stdout text)."""
    env = dict(os.environ, IMAP_PASSWORD=PASSWORD)
    # Only the fixed-cost runs name CAs: the listings measure the listing, not the environment.
    env.pop("SSL_CERT_FILE", None)
    if cert_file:
        env["SSL_CERT_FILE"] = cert_file
    report = out_path + ".cost"
    with open(out_path, "wb") as out, open(out_path + ".err", "wb") as err:
        code = subprocess.call([measure, report] + tool.argv + ["127.0.0.1", str(port), USER, mailbox],
                               stdout=out, stderr=err, env=env)
    with open(out_path, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    if code != 0:
        with open(out_path + ".err", "rb") as f:
            detail = f.read().decode("utf-8", "replace").strip()
        raise RuntimeError(f"{tool.name} on {mailbox} exited with {code}: {detail[-2000:]}")
    with open(report) as f:
        wall, cpu, rss = f.read().split()
    return float(wall), float(cpu), int(rss), text


def listed_count(tool, text):
    """The message count a run reports, to check that every tool saw the whole mailbox."""
    lines = text.strip().splitlines()
    if not lines:
        return -1
    if tool.name == "kit":
        words = lines[-1].split()
        return int(words[0]) if words and words[0].isdigit() else -1
    if tool.name == "floor":
        return None  # the floor counts bytes, not messages
    return int(lines[-1])


def measure_fixed_cost(kit, plain_port, scratch, measure, reps):
    """imap-list on an empty mailbox in the clear (plain_port) and over STARTTLS (a second private
    Dovecot, started here). Returns [(case, [(wall, cpu, rss), ...])] in the order of the table."""
    with PrivateDovecot({USER: PASSWORD}, tls=True) as tls:
        seed_folder(os.path.join(tls.maildir(USER), "." + EMPTY), 0)
        tls.start()
        log(f"dovecot with STARTTLS on 127.0.0.1:{tls.port} ({tls.dir})")
        cases = [("plain", plain_port, None), ("STARTTLS, SSL_CERT_FILE: private CA", tls.port, tls.ca_file)]
        if os.path.exists(SYSTEM_BUNDLE):
            both = os.path.join(scratch, "system-and-private-ca.pem")
            with open(both, "wb") as out:
                for path in (SYSTEM_BUNDLE, tls.ca_file):
                    with open(path, "rb") as f:
                        out.write(f.read().rstrip(b"\n") + b"\n")
            cases.append(("STARTTLS, SSL_CERT_FILE: system bundle + private CA", tls.port, both))
        else:
            log(f"{SYSTEM_BUNDLE} is missing: no row for the system bundle")
        out_path = os.path.join(scratch, "fixed")
        runs = {name: [] for name, _, _ in cases}
        try:
            for name, port, cert_file in cases:  # a warm-up run each, which must list nothing
                _, _, _, text = run_once(kit, EMPTY, port, out_path, measure, cert_file)
                if listed_count(kit, text) != 0:
                    raise RuntimeError(f"imap-list ({name}) listed messages in the empty mailbox: {text[-200:]}")
            t0 = time.monotonic()
            for rep in range(reps):
                for name, port, cert_file in cases[rep % len(cases):] + cases[:rep % len(cases)]:
                    wall, cpu, rss, _ = run_once(kit, EMPTY, port, out_path, measure, cert_file)
                    runs[name].append((wall, cpu, rss))
            log(f"measured the fixed cost: {reps} rounds in {time.monotonic() - t0:.1f} s")
            # Every login on this server must have come over TLS, or the rows measure the wrong road.
            logins = [line for line in tls.log_lines() if "Login: " in line]
            clear = [line for line in logins if ", TLS" not in line]
            if len(logins) != len(cases) - 1 + reps * (len(cases) - 1) or clear:
                raise RuntimeError(f"expected every login over TLS; log has {len(logins)} logins, "
                                   f"{len(clear)} in the clear")
        except BaseException:
            log("STARTTLS dovecot log tail:\n" + tls.log_tail())
            raise
    return [(name, runs[name]) for name, _, _ in cases]


def fmt_s(x):
    return f"{x:.3f}" if x < 10 else f"{x:.2f}"


def fmt_mb(x):
    return f"{x / 1e6:.1f}"


def print_table_head(title, note, head):
    """A table's title and note after a blank line, then its column heads over a rule."""
    print()
    print(title)
    print(note)
    print()
    print(head)
    print("-" * len(head))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir", required=True, help="build directory holding bench_floor and imap-list")
    ap.add_argument("--sizes", default="1000,10000,100000")
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--record", help="write the floor's answer for the largest size to this file")
    ap.add_argument("--keep", action="store_true", help="keep the server's directory")
    args = ap.parse_args()
    # A plain kill still stops the private server and removes its files.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sizes = [int(s) for s in args.sizes.split(",") if s]

    def find(name):
        for root, _, files in os.walk(args.bin_dir):
            if name in files and os.access(os.path.join(root, name), os.X_OK):
                return os.path.join(root, name)
        return None

    floor_bin, measure = find("bench_floor"), find("bench_measure")
    if not floor_bin or not measure:
        sys.exit(f"bench_floor and bench_measure must be built under {args.bin_dir}")
    tools = [Tool("floor", [floor_bin]), Tool("imaplib", [sys.executable, os.path.join(HERE, "anchor_imaplib.py")])]
    kit_bin = find("imap-list")
    if kit_bin:
        tools.append(Tool("kit", [kit_bin]))
    else:
        log("imap-list is not built: the kit's columns stay empty")

    # What a child that does nothing shows: the launcher's memory before exec.
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.check_call([measure, os.path.join(scratch, "cost"), "true"])
        with open(os.path.join(scratch, "cost")) as f:
            baseline_rss = int(f.read().split()[2])

    results = {}  # (size, tool) -> list of (wall, cpu, rss)
    response_bytes = {}
    fixed = None
    with PrivateDovecot({USER: PASSWORD}, keep=args.keep) as server, tempfile.TemporaryDirectory() as scratch:
        for size in sizes:
            t0 = time.monotonic()
            written = seed_folder(os.path.join(server.maildir(USER), f".m{size}"), size)
            log(f"seeded m{size}: {size} messages, {written / 1e6:.1f} MB in {time.monotonic() - t0:.1f} s")
        seed_folder(os.path.join(server.maildir(USER), "." + EMPTY), 0)
        server.start()
        log(f"dovecot on 127.0.0.1:{server.port} ({server.dir})")
        out_path = os.path.join(scratch, "out")
        try:
            for size in sizes:
                mailbox = f"m{size}"
                t0 = time.monotonic()
                # Two warm-up listings build Dovecot's index and settle its cache decisions.
                for _ in range(2):
                    run_once(tools[0], mailbox, server.port, out_path, measure)
                for tool in tools:
                    _, _, _, text = run_once(tool, mailbox, server.port, out_path, measure)
                    count = listed_count(tool, text)
                    if count is not None and count != size:
                        raise RuntimeError(f"{tool.name} listed {count} of {size} messages in {mailbox}")
                log(f"warmed m{size} in {time.monotonic() - t0:.1f} s")
                if args.record and size == max(sizes):
                    subprocess.run([floor_bin, "127.0.0.1", str(server.port), USER, mailbox, "--save", args.record],
                                   check=True, stdout=subprocess.DEVNULL, env=dict(os.environ, IMAP_PASSWORD=PASSWORD))
                    log(f"recorded the listing of m{size} in {args.record}")

                t0 = time.monotonic()
                for rep in range(args.reps):
                    order = tools[rep % len(tools):] + tools[:rep % len(tools)]
                    for tool in order:
                        wall, cpu, rss, text = run_once(tool, mailbox, server.port, out_path, measure)
                        results.setdefault((size, tool.name), []).append((wall, cpu, rss))
                        if tool.name == "floor":
                            response_bytes[size] = int(text.strip())
                log(f"measured m{size}: {args.reps} rounds in {time.monotonic() - t0:.1f} s")
            if kit_bin:
                fixed = measure_fixed_cost(tools[-1], server.port, scratch, measure, args.reps)
        except BaseException:
            log("dovecot log tail:\n" + server.log_tail())
            raise

    print_table(sizes, results, response_bytes, args.reps, baseline_rss)
    if fixed:
        print_fixed_table(fixed, args.reps)


def print_table(sizes, results, response_bytes, reps, baseline_rss):
    def med(size, name, i):
        runs = results.get((size, name))
        return statistics.median(r[i] for r in runs) if runs else None

    def cell(value, form):
        return form(value) if value is not None else "-"

    print_table_head(
        "Listing of a whole mailbox: UID FETCH 1:* (UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE) on a private "
        "Dovecot, loopback",
        f"medians of {reps} alternating runs per tool; each run a fresh process (login to logout); "
        f"{os.cpu_count()} CPUs, Python {platform.python_version()}",
        f"{'messages':>9} {'resp MB':>8} | {'wall s: floor':>13} {'imaplib':>8} {'kit':>7} | "
        f"{'CPU s: floor':>12} {'imaplib':>8} {'kit':>7} | {'RSS MB: floor':>13} {'imaplib':>8} {'kit':>7} | "
        f"{'kit/floor wall':>14} {'kit/imaplib CPU':>15} {'kit RSS/resp':>12}")
    for size in sizes:
        resp = response_bytes.get(size)
        w = [med(size, n, 0) for n in ("floor", "imaplib", "kit")]
        c = [med(size, n, 1) for n in ("floor", "imaplib", "kit")]
        m = [med(size, n, 2) for n in ("floor", "imaplib", "kit")]
        r_wall = w[2] / w[0] if w[2] is not None and w[0] else None
        r_cpu = c[2] / c[1] if c[2] is not None and c[1] else None
        r_rss = m[2] / resp if m[2] is not None and resp else None
        print(f"{size:>9} {cell(resp, fmt_mb):>8} | {cell(w[0], fmt_s):>13} {cell(w[1], fmt_s):>8} "
              f"{cell(w[2], fmt_s):>7} | {cell(c[0], fmt_s):>12} {cell(c[1], fmt_s):>8} {cell(c[2], fmt_s):>7} | "
              f"{cell(m[0], fmt_mb):>13} {cell(m[1], fmt_mb):>8} {cell(m[2], fmt_mb):>7} | "
              f"{cell(r_wall, lambda x: f'{x:.2f}'):>14} {cell(r_cpu, lambda x: f'{x:.2f}'):>15} "
              f"{cell(r_rss, lambda x: f'{x:.2f}'):>12}")
    print()
    print(f"peak RSS counts from exec; a child that does nothing shows {baseline_rss / 1e6:.1f} MB. "
          f"imaplib's figures include starting Python. SSL_CERT_FILE is unset for every listing run.")
    print("targets at 100,000 messages: kit/floor wall <= 1.30, kit/imaplib CPU <= 0.30 (stretch 0.25), "
          "kit RSS/resp <= 3.00, kit peak RSS <= 20 MB")


def print_fixed_table(fixed, reps):
    print_table_head(
        "Fixed cost per process: imap-list on an empty mailbox (connect, login, select, logout), loopback",
        f"medians of {reps} alternating runs per connection; the private CA signed the STARTTLS server's certificate",
        f"{'connection':<52} | {'CPU s':>6} {'wall s':>7} {'RSS MB':>7} | {'CPU over plain s':>16}")
    plain_cpu = None
    for name, runs in fixed:
        wall, cpu, rss = (statistics.median(r[i] for r in runs) for i in range(3))
        if plain_cpu is None:
            plain_cpu = cpu
        print(f"{name:<52} | {fmt_s(cpu):>6} {fmt_s(wall):>7} {fmt_mb(rss):>7} | {cpu - plain_cpu:>+16.3f}")
    print()
    print("target: fixed cost over STARTTLS <= 0.03 s of CPU per process (the CPU s of the STARTTLS rows)")


if __name__ == "__main__":
    main()
