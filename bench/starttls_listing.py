"""The listing over STARTTLS beside the same listing in the clear: imap-list against imaplib.

Two private Dovecots serve the same seeded folders (hard-linked copies): one in the clear, one
offering STARTTLS with a certificate from a private CA (named by SSL_CERT_FILE for the runs
over TLS). imap-list upgrades whenever the server offers STARTTLS; imaplib is told to. Each run
is a fresh process (login to logout); runs alternate between the four roads. Prints medians of
CPU and wall time and the kit's CPU as a share of imaplib's on the same road.

    python3 starttls_listing.py --bin-dir BUILD [--sizes 20000,100000] [--reps 5]
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True

from listing_bench import PASSWORD, USER, Tool, fmt_s, listed_count, log, print_table_head, run_once  # noqa: E402
from maildir_seed import seed_folder  # noqa: E402
from private_dovecot import PrivateDovecot  # noqa: E402

ROADS = ("plain", "STARTTLS")


def measure(kit_bin, measure_bin, sizes, reps):
    """Returns {(size, road, tool): [(wall, cpu, rss), ...]} for the kit and imaplib on both roads."""
    anchor = [sys.executable, os.path.join(HERE, "anchor_imaplib.py")]
    tools = {("plain", "kit"): Tool("kit", [kit_bin]), ("plain", "imaplib"): Tool("imaplib", anchor),
             ("STARTTLS", "kit"): Tool("kit", [kit_bin]),
             ("STARTTLS", "imaplib"): Tool("imaplib", anchor + ["--starttls"])}
    results = {}
    with PrivateDovecot({USER: PASSWORD}) as plain, PrivateDovecot({USER: PASSWORD}, tls=True) as tls, \
            tempfile.TemporaryDirectory() as scratch:
        for size in sizes:
            folder = os.path.join(tls.maildir(USER), f".m{size}")
            seed_folder(folder, size)
            subprocess.run(["cp", "-al", folder, plain.maildir(USER) + "/"], check=True)
        plain.start()
        tls.start()
        servers = {"plain": (plain.port, None), "STARTTLS": (tls.port, tls.ca_file)}
        out_path = os.path.join(scratch, "out")
        try:
            for size in sizes:
                mailbox = f"m{size}"
                t0 = time.monotonic()
                for (road, _), tool in tools.items():  # warm-up: each Dovecot builds its index and cache
                    port, ca = servers[road]
                    _, _, _, text = run_once(tool, mailbox, port, out_path, measure_bin, ca)
                    if listed_count(tool, text) != size:
                        raise RuntimeError(f"{tool.name} over {road} did not list {size} messages: {text[-200:]}")
                keys = list(tools)
                for rep in range(reps):
                    for road, name in keys[rep % len(keys):] + keys[:rep % len(keys)]:
                        port, ca = servers[road]
                        wall, cpu, rss, _ = run_once(tools[(road, name)], mailbox, port, out_path, measure_bin, ca)
                        results.setdefault((size, road, name), []).append((wall, cpu, rss))
                log(f"measured m{size} in the clear and over STARTTLS: {reps} rounds in {time.monotonic() - t0:.1f} s")
            logins = [line for line in tls.log_lines() if "Login: " in line]
            if not logins or any(", TLS" not in line for line in logins):
                raise RuntimeError("a login on the STARTTLS server came in the clear")
        except BaseException:
            log("STARTTLS dovecot log tail:\n" + tls.log_tail())
            raise
    return results


def print_table(sizes, results, reps):
    def med(size, road, name, i):
        return statistics.median(r[i] for r in results[(size, road, name)])

    def paired(size, road):
        # Runs of one round follow each other, so their ratio is little moved by the machine's
        # speed drifting between rounds (other tenants, clock changes).
        kit, lib = results[(size, road, "kit")], results[(size, road, "imaplib")]
        return statistics.median(k[1] / l[1] for k, l in zip(kit, lib))

    print_table_head(
        "The listing in the clear and over STARTTLS (private CA named by SSL_CERT_FILE): imap-list and imaplib, "
        "each on the same road; private Dovecot, loopback",
        f"medians of {reps} alternating runs, each a fresh process; paired: the median of each round's kit/imaplib",
        f"{'messages':>9} {'road':<9} | {'CPU s: kit':>10} {'imaplib':>8} {'kit/imaplib':>11} {'paired':>7} | "
        f"{'wall s: kit':>11} {'imaplib':>8}")
    for size in sizes:
        for road in ROADS:
            kit, lib = med(size, road, "kit", 1), med(size, road, "imaplib", 1)
            print(f"{size:>9} {road:<9} | {fmt_s(kit):>10} {fmt_s(lib):>8} {kit / lib:>11.2f} "
                  f"{paired(size, road):>7.2f} | "
                  f"{fmt_s(med(size, road, 'kit', 0)):>11} {fmt_s(med(size, road, 'imaplib', 0)):>8}")
    largest = max(sizes)
    tls_kit = med(largest, "STARTTLS", "kit", 1)
    print()
    print(f"at {largest} messages the kit over STARTTLS takes {tls_kit / med(largest, 'plain', 'imaplib', 1):.2f}x "
          f"imaplib's CPU in the clear and {tls_kit / med(largest, 'plain', 'kit', 1):.2f}x its own in the clear")
    print("goal at 100,000 messages: kit/imaplib CPU <= 0.30 over STARTTLS")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir", required=True)
    ap.add_argument("--sizes", default="20000,100000")
    ap.add_argument("--reps", type=int, default=5)
    args = ap.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))

    def find(name):
        for root, _, files in os.walk(args.bin_dir):
            if name in files and os.access(os.path.join(root, name), os.X_OK):
                return os.path.join(root, name)
        sys.exit(f"{name} must be built under {args.bin_dir}")

    if shutil.which("openssl") is None:
        sys.exit("the openssl command is needed for the private CA")
    sizes = [int(s) for s in args.sizes.split(",") if s]
    results = measure(find("imap-list"), find("bench_measure"), sizes, args.reps)
    print_table(sizes, results, args.reps)


if __name__ == "__main__":
    main()
