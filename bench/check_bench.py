"""Check benchmark: one whole plain check of the real mail window against imap-list, then the
listing in the clear and over STARTTLS, imap-list against imaplib (starttls_listing.py).

Seeds maildir folders of the given sizes on a private Dovecot and runs, alternately and as
separate processes, imap-list (the kit's listing) and bench_check (the mail window and its
checking connection, offscreen: rows, submenu contents, seen keys, counts). Prints medians of
wall time, CPU time, peak RSS and the longest event-loop stall of the check.

Then the account submenu at the same sizes, on mailboxes where every message has a sender of
its own (the longest submenu): the time to open it as a Qt menu and, when a status-notifier
watcher is on the session bus (bench/run.sh --check runs this under the test desktop with one),
as the exported D-Bus menu a tray host opens; with the peak RSS of that whole check against the
size of the listing's answer. Last, 1,000 accounts checked at once as by Check Now: how long
the event loop was blocked at most (the tray's answer waits that long), the most descriptors
and connections open at once.

    python3 check_bench.py --bin-dir BUILD [--sizes 1000,10000,100000] [--reps 3] [--tls-reps 7] [--accounts 1000]
"""

import argparse
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

from listing_bench import PASSWORD, USER, Tool, fmt_mb, fmt_s, log, print_table_head, run_once  # noqa: E402
from maildir_seed import seed_folder  # noqa: E402
from private_dovecot import PrivateDovecot  # noqa: E402
import starttls_listing  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir", required=True)
    ap.add_argument("--sizes", default="1000,10000,100000")
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--accounts", type=int, default=1000)
    # The STARTTLS listing compares CPU times a shared machine moves by a tenth from run to run.
    ap.add_argument("--tls-reps", type=int, default=7)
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
    menus, menu_response = {}, {}
    desktop = os.environ.get("QT_QPA_PLATFORM") == "xcb"  # under the test desktop
    offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    with PrivateDovecot({USER: PASSWORD}) as server, tempfile.TemporaryDirectory() as scratch:
        for size in sizes:
            seed_folder(os.path.join(server.maildir(USER), f".m{size}"), size)
            seed_folder(os.path.join(server.maildir(USER), f".u{size}"), size, own_senders=True)
        seed_folder(os.path.join(server.maildir(USER), ".a10"), 10)
        server.start()
        out_path = os.path.join(scratch, "out")
        saved_env = dict(os.environ)
        os.environ.clear()
        os.environ.update(offscreen)  # the check rows as before: offscreen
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
        os.environ.clear()
        os.environ.update(saved_env)
        os.environ["VANTLER_BENCH_TRAY"] = "1"
        check = tools[1]
        for size in sizes:
            mailbox = f"u{size}"
            t0 = time.monotonic()
            run_once(check, mailbox, server.port, out_path, measure)
            menu_response[size] = int(run_once(floor, mailbox, server.port, out_path, measure)[3].strip())
            for rep in range(args.reps):
                wall, cpu, rss, text = run_once(check, mailbox, server.port, out_path, measure)
                words = text.replace(",", "").split()
                # "<n> messages longest stall <ms> ms rows <n> senders <n> submenu <ms> ms sender menu <ms> ms
                #  dbus submenu <ms> ms listed <n>"
                menus.setdefault(size, []).append((rss, float(words[11]), float(words[15]), float(words[19]),
                                                   int(words[22])))
            log(f"measured {mailbox} in {time.monotonic() - t0:.1f} s")
        accounts_text = ""
        if args.accounts > 0:
            env = dict(os.environ, IMAP_PASSWORD=PASSWORD, QT_QPA_PLATFORM="offscreen")
            t0 = time.monotonic()
            accounts_text = subprocess.run(
                [find("bench_check"), "--accounts", str(args.accounts), "127.0.0.1", str(server.port), USER, "a10"],
                env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, timeout=900).stdout.strip()
            log(f"measured {args.accounts} accounts in {time.monotonic() - t0:.1f} s")

    def med(size, name, i):
        return statistics.median(r[i] for r in results[(size, name)])

    print_table_head(
        "One whole plain check (login, list, examine, UID FETCH 1:* with envelopes, close, logout) of the real "
        "mail window, offscreen, against imap-list on the same mailbox; private Dovecot, loopback",
        f"medians of {args.reps} alternating runs, each a fresh process",
        f"{'messages':>9} | {'wall s: kit':>11} {'check':>7} {'ratio':>6} | {'CPU s: kit':>10} {'check':>7} | "
        f"{'resp MB':>7} {'RSS MB: kit':>11} {'check':>7} {'check/resp':>10} | {'longest stall ms':>16}")
    for size in sizes:
        wk, wc = med(size, "kit", 0), med(size, "check", 0)
        print(f"{size:>9} | {fmt_s(wk):>11} {fmt_s(wc):>7} {wc / wk:>6.2f} | {fmt_s(med(size, 'kit', 1)):>10} "
              f"{fmt_s(med(size, 'check', 1)):>7} | {fmt_mb(response[size]):>7} {fmt_mb(med(size, 'kit', 2)):>11} "
              f"{fmt_mb(med(size, 'check', 2)):>7} {med(size, 'check', 2) / response[size]:>10.2f} | "
              f"{statistics.median(stalls[size]):>16.1f}")
    print()
    print("goals at 100,000 messages: wall <= 2x imap-list, no stall above 100 ms, RSS <= 3x the response size")

    def mmed(size, i):
        return statistics.median(r[i] for r in menus[size])

    print_table_head(
        "The account submenu, every message from a sender of its own: opened as a Qt menu "
        f"({'on the test desktop' if desktop else 'offscreen'}) and as the exported D-Bus menu "
        "(AboutToShow and GetLayout from a second connection); the whole check's peak RSS",
        f"medians of {args.reps} runs, each a fresh process",
        f"{'messages':>9} | {'Qt submenu ms':>13} {'sender menu ms':>14} | {'D-Bus submenu ms':>16} "
        f"{'entries':>7} | {'resp MB':>7} {'RSS MB':>7} {'RSS/resp':>8}")
    for size in sizes:
        dbus = mmed(size, 3)
        print(f"{size:>9} | {mmed(size, 1):>13.1f} {mmed(size, 2):>14.1f} | "
              f"{(f'{dbus:.1f}' if dbus >= 0 else 'n/a'):>16} {int(mmed(size, 4)):>7} | "
              f"{fmt_mb(menu_response[size]):>7} {fmt_mb(mmed(size, 0)):>7} {mmed(size, 0) / menu_response[size]:>8.2f}")
    print()
    print("goals at 100,000 messages: the submenu opens in <= 100 ms on both tray kinds; RSS <= 3x the response size")
    if accounts_text:
        print()
        print(f"{args.accounts} accounts checked at once (Check Now), 10 messages each, offscreen:")
        print("  " + accounts_text)
        print("goals: the event loop never blocked 200 ms or more (the tray answers within 200 ms); "
              "descriptors under 64; at most 8 connections at once")

    tls_sizes = [s for s in sizes if s >= 20000] or sizes
    tls = starttls_listing.measure(find("imap-list"), measure, tls_sizes, args.tls_reps)
    starttls_listing.print_table(tls_sizes, tls, args.tls_reps)


if __name__ == "__main__":
    main()
