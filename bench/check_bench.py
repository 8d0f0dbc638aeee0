"""Check benchmark: one whole plain check of the real mail window against imap-list, then the
listing in the clear and over STARTTLS, imap-list against imaplib (starttls_listing.py).

Seeds maildir folders of the given sizes on a private Dovecot and runs, alternately and as
separate processes, imap-list (the kit's listing) and bench_check (the mail window and its
checking connection, offscreen: rows, submenu contents, seen keys, counts). Prints medians of
wall time, CPU time, peak RSS and the longest event-loop stall of the check.

    python3 check_bench.py --bin-dir BUILD [--sizes 1000,10000,100000] [--reps 3]
"""

import argparse
import os
import signal
import statistics
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

from listing_bench import PASSWORD, USER, Tool, fmt_mb, fmt_s, log, run_once  # noqa: E402
from maildir_seed import seed_folder  # noqa: E402
from private_dovecot import PrivateDovecot  # noqa: E402
import starttls_listing  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir", required=True)
    ap.add_argument("--sizes", default="1000,10000,100000")
    ap.add_argument("--reps", type=int, default=3)
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    sizes = [int(s) for s in args.sizes.split(",") if s]

    def find(name):
        for root, _, files in os.walk(args.bin_dir):
            if name in files and os.access(os.path.join(root, name), os.X_OK):
                return os.path.join(root, name)
        sys.exit(f"{name} must be built under {args.bin_dir}")

    measure = find("bench_measure")
    tools = [Tool("kit", [find("imap-list")]), Tool("check", [find("bench_check")])]
    floor = Tool("floor", [find("bench_floor")])
    results, stalls, response = {}, {}, {}
    with PrivateDovecot({USER: PASSWORD}) as server, tempfile.TemporaryDirectory() as scratch:
        for size in sizes:
            seed_folder(os.path.join(server.maildir(USER), f".m{size}"), size)
        server.start()
        out_path = os.path.join(scratch, "out")
        for size in sizes:
            mailbox = f"m{size}"
            t0 = time.monotonic()
            for tool in tools:  # warm-up: Dovecot builds its index and cache
                run_once(tool, mailbox, server.port, out_path, measure)
            response[size] = int(run_once(floor, mailbox, server.port, out_path, measure)[3].strip())
            for rep in range(args.reps):
                order = tools[rep % 2:] + tools[:rep % 2]
                for tool in order:
                    wall, cpu, rss, text = run_once(tool, mailbox, server.port, out_path, measure)
                    results.setdefault((size, tool.name), []).append((wall, cpu, rss))
                    if tool.name == "check":
                        words = text.split()
                        if int(words[0]) != size:
                            raise RuntimeError(f"the check counted {words[0]} of {size} messages")
                        stalls.setdefault(size, []).append(float(words[4]))
            log(f"measured m{size} in {time.monotonic() - t0:.1f} s")

    def med(size, name, i):
        return statistics.median(r[i] for r in results[(size, name)])

    print()
    print("One whole plain check (login, list, examine, UID FETCH 1:* with envelopes, close, logout) of the real "
          "mail window, offscreen, against imap-list on the same mailbox; private Dovecot, loopback")
    print(f"medians of {args.reps} alternating runs, each a fresh process")
    print()
    head = (f"{'messages':>9} | {'wall s: kit':>11} {'check':>7} {'ratio':>6} | {'CPU s: kit':>10} {'check':>7} | "
            f"{'resp MB':>7} {'RSS MB: kit':>11} {'check':>7} {'check/resp':>10} | {'longest stall ms':>16}")
    print(head)
    print("-" * len(head))
    for size in sizes:
        wk, wc = med(size, "kit", 0), med(size, "check", 0)
        print(f"{size:>9} | {fmt_s(wk):>11} {fmt_s(wc):>7} {wc / wk:>6.2f} | {fmt_s(med(size, 'kit', 1)):>10} "
              f"{fmt_s(med(size, 'check', 1)):>7} | {fmt_mb(response[size]):>7} {fmt_mb(med(size, 'kit', 2)):>11} "
              f"{fmt_mb(med(size, 'check', 2)):>7} {med(size, 'check', 2) / response[size]:>10.2f} | "
              f"{statistics.median(stalls[size]):>16.1f}")
    print()
    print("goals at 100,000 messages: wall <= 2x imap-list, no stall above 100 ms, RSS <= 3x the response size")

    tls = starttls_listing.measure(find("imap-list"), measure, sizes, args.reps)
    starttls_listing.print_table(sizes, tls, args.reps)


if __name__ == "__main__":
    main()
