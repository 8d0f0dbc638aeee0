"""Hostile-server benchmark: what one listing by imap-list costs when the server sends large data.

A scripted server on loopback (no Dovecot, no root) answers imap-list's session with one listing
row, shaped per case: an envelope whose subject is a literal of 1, 16 or 60 MiB, an envelope
with 20,000 addresses, and twelve 64 MiB SEARCH lines nobody asked for during the FETCH. Each
case runs as its own process under bench_measure; the table shows its exit code, wall time,
peak RSS, and for the envelopes the cost per byte: (peak RSS - the peak of a one-row listing)
divided by the bytes the envelope takes on the wire.

    python3 hostile_bench.py --bin-dir BUILD [--reps 3] [--imap-list PATH]

Goals: an envelope costs at most 4 times its size; the unasked SEARCH lines end normally and
the peak stays bounded (a few times the longest line, 64 MiB), whatever their number.

Measured on one machine (Release build, median of 3; before: the kit before large literals in
envelopes were shared, unasked SEARCH lines dropped and long subjects written in pieces; then:
also a large literal keeps the receive buffer's bytes instead of a copy; now: also tokens of
eight bytes grown in place, and a long line keeps the receive buffer's bytes):

    case                                       RSS MB before -> then -> now   RSS/envelope before -> then -> now
    one-row listing (base)                      19.4 ->  19.2 ->  19.2
    subject literal of 1 MiB                    25.2 ->  22.2 ->  22.2        5.55 -> 2.80 -> 2.87
    subject literal of 16 MiB                  123.2 ->  71.8 ->  71.5        6.19 -> 3.13 -> 3.12
    subject literal of 60 MiB                  402.3 -> 211.0 -> 211.8        6.09 -> 3.05 -> 3.06
    envelope of 20,000 addresses                27.5 ->  23.6 ->  21.6       11.80 -> 6.31 -> 3.44
    12 unasked 64 MiB SEARCH lines in a FETCH 1796.7 -> 232.6 -> 103.2

What remains of a large literal: the literal in the receive buffer's own bytes and the decoded
subject (UTF-16, twice the bytes). Of an envelope of many addresses: the line, its tokens (about
as many bytes as the text), the addresses kept and the printed row.
"""

import argparse
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import threading

MIB = 1024 * 1024
SEARCH_LINE = 64 * MIB


def envelope_row(subject, addresses=1):
    """One listing answer; returns (bytes, size of the envelope's data on the wire)."""
    if len(subject) >= 1024:
        subject_text = b"{%d}\r\n" % len(subject) + subject
    else:
        subject_text = b'"' + subject + b'"'
    people = b"".join(b'(NIL NIL "user%d" "example.org")' % i for i in range(addresses))
    envelope = b"(NIL " + subject_text + b" (" + people + b") NIL NIL NIL NIL NIL NIL NIL)"
    row = (b'* 1 FETCH (UID 2 FLAGS () INTERNALDATE "d" RFC822.SIZE 5 ENVELOPE ' + envelope + b")\r\n")
    return row, len(envelope)


def search_flood():
    line = b"* SEARCH" + b" 1" * ((SEARCH_LINE - 8) // 2) + b"\r\n"
    row, _ = envelope_row(b"Hi")
    return [line] * 12 + [row]


class Server:
    """Plays one imap-list session on each connection; `pieces` is the listing's answer."""

    def __init__(self, pieces):
        self.pieces = pieces
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        conn, _ = self.listener.accept()
        with conn, conn.makefile("rb") as lines:
            try:
                conn.sendall(b"* OK [CAPABILITY IMAP4rev1] hi\r\n")
                for line in lines:
                    tag, verb = line.split(b" ", 2)[:2]
                    if verb == b"LIST" and b'"*"' in line:
                        conn.sendall(b'* LIST () "/" INBOX\r\n' + tag + b" OK done\r\n")
                    elif verb == b"LIST":
                        conn.sendall(b'* LIST (\\Noselect) "/" ""\r\n' + tag + b" OK done\r\n")
                    elif verb == b"EXAMINE":
                        conn.sendall(b"* 1 EXISTS\r\n" + tag + b" OK [READ-ONLY] done\r\n")
                    elif verb == b"UID":
                        for piece in self.pieces:
                            conn.sendall(piece)
                        conn.sendall(tag + b" OK done\r\n")
                    elif verb == b"LOGOUT":
                        conn.sendall(b"* BYE\r\n" + tag + b" OK done\r\n")
                        break
                    else:
                        conn.sendall(tag + b" OK done\r\n")
            except OSError:
                pass  # the client cut the connection
        self.listener.close()


def run_once(imap_list, measure, pieces):
    server = Server(pieces)
    with tempfile.TemporaryDirectory() as tmp:
        report = os.path.join(tmp, "report")
        env = dict(os.environ, IMAP_PASSWORD="p")
        env.pop("SSL_CERT_FILE", None)
        with open(os.devnull, "wb") as out:
            done = subprocess.run([measure, report, imap_list, "127.0.0.1", str(server.port), "u", "INBOX"],
                                  env=env, stdout=out, stderr=subprocess.PIPE, timeout=600)
        with open(report) as f:
            wall, cpu, rss = f.read().split()[:3]
    server.thread.join(timeout=10)
    return done.returncode, float(wall), int(rss), done.stderr.decode(errors="replace").strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin-dir", required=True)
    parser.add_argument("--imap-list", help="another imap-list to measure (an older build, say)")
    parser.add_argument("--reps", type=int, default=3)
    args = parser.parse_args()
    imap_list = args.imap_list or os.path.join(args.bin_dir, "src/tools/imap-list/imap-list")
    measure = os.path.join(args.bin_dir, "bench/bench_measure")

    cases = [("one-row listing (base)", [envelope_row(b"Hi")[0]], None)]
    for mib in (1, 16, 60):
        row, size = envelope_row(b"x" * (mib * MIB))
        cases.append((f"subject literal of {mib} MiB", [row], size))
    row, size = envelope_row(b"Hi", 20000)
    cases.append(("envelope of 20,000 addresses", [row], size))
    cases.append(("12 unasked 64 MiB SEARCH lines in a FETCH", search_flood(), None))

    print(f"{'case':<44} | {'rc':>3} {'wall s':>7} {'RSS MB':>8} | {'envelope MB':>11} {'RSS/envelope':>12}")
    base = None
    for name, pieces, size in cases:
        runs = [run_once(imap_list, measure, pieces) for _ in range(args.reps)]
        rc = max(r[0] for r in runs)
        wall = statistics.median(r[1] for r in runs)
        rss = statistics.median(r[2] for r in runs)
        if base is None:
            base = rss
        ratio = f"{(rss - base) / size:12.2f}" if size else f"{'':>12}"
        env_mb = f"{size / 1e6:11.2f}" if size else f"{'':>11}"
        print(f"{name:<44} | {rc:>3} {wall:7.2f} {rss / 1e6:8.1f} | {env_mb} {ratio}", flush=True)
        if rc != 0:
            print(f"    {runs[0][3][:200]}")
    print("RSS/envelope = (peak RSS - base) / envelope bytes on the wire; goal <= 4.00. "
          "SEARCH lines: goal rc 0 and RSS bounded whatever their number.")


if __name__ == "__main__":
    sys.exit(main())
