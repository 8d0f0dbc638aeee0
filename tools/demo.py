#!/usr/bin/python3
"""Runs Vantler against a private demo account: a private Dovecot on loopback with a few
messages, a settings file pointing at it, then the program. Each run starts from a new private
folder (settings, opened messages); when the program quits or the script is interrupted the
server is stopped and every folder the demo made is removed.

Usage (tools/run.sh --demo does this): demo.py PATH-TO-VANTLER
Needs Debian's python3 with python3-cryptography (the stored password is enciphered).
"""

import argparse
import base64
import os
import plistlib
import shutil
import signal
import subprocess
import sys
import tempfile
import textwrap
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench"))
from private_dovecot import PrivateDovecot  # noqa: E402

from cryptography.hazmat.primitives.ciphers.aead import AESGCM  # noqa: E402

USER, PASSWORD = "demo", "demo"
ADDRESS = "demo@vantler.test"
SETTINGS_NAME = "Vantler Voorkeuren.plist"


def encipher(password):
    """The settings file's password form: AES-128-GCM, nonce || ciphertext || tag, Base64 in
    lines of 76 characters."""
    key = os.environ.get("VANTLER_PASSWORD_KEY") or "Koffers Wander Q"
    raw = key.encode("utf-8")
    if len(raw) != 16:
        import hashlib
        raw = hashlib.sha256(raw).digest()[:16]
    nonce = os.urandom(12)
    sealed = nonce + AESGCM(raw).encrypt(nonce, password.encode("utf-8"), None)
    text = base64.b64encode(sealed).decode("ascii")
    return "\n".join(textwrap.wrap(text, 76))


def message(sender, subject, body, n):
    return (f"From: {sender}\r\nTo: {ADDRESS}\r\nSubject: {subject}\r\n"
            f"Date: {time.strftime('%a, %d %b %Y %H:%M:%S +0000', time.gmtime())}\r\n"
            f"Message-ID: <demo-{n}-{time.time_ns()}@vantler.test>\r\n\r\n{body}\r\n").encode()


def seed(server):
    letters = [("Alice Example <alice@example.org>", "Welcome to the demo", "Hello!"),
               ("Bob <bob@example.com>", "Lunch on Friday?", "Shall we?"),
               ("Alice Example <alice@example.org>", "Re: Welcome to the demo", "Another one.")]
    new = os.path.join(server.maildir(USER), "new")
    for n, (sender, subject, body) in enumerate(letters, 1):
        with open(os.path.join(new, f"{int(time.time())}.demo{n}.vantler"), "wb") as f:
            f.write(message(sender, subject, body, n))


def write_settings(folder, port):
    account = {
        "Email": ADDRESS, "MailServer": "127.0.0.1", "Port": port, "Gebruikersnaam": USER,
        "Boxname": "INBOX", "Wachtwoord": encipher(PASSWORD), "Interval": 1, "Sticky": False,
        "UNSeen": False, "Geluid": 1, "SoundFile": "", "NotifyType": 3, "UseMsgCount": True,
    }
    settings = {"Accounts": [account], "Alerts": [], "ColumWidths": "5%, 30%, 30%, *",
                "WinLeft": -1, "Wintop": -1, "WinHeight": -1, "WinWidth": -1}
    path = os.path.join(folder, SETTINGS_NAME)
    with open(path, "wb") as f:
        plistlib.dump(settings, f, sort_keys=False)
    os.chmod(path, 0o600)
    return path


def write_deliver_script(folder, port):
    path = os.path.join(folder, "deliver.sh")
    with open(path, "w") as f:
        f.write(textwrap.dedent(f"""\
            #!/bin/sh
            # Delivers one new message to the demo account: deliver.sh [SUBJECT]
            subject="${{1:-A new message $(date +%H:%M:%S)}}"
            message=$(mktemp)
            trap 'rm -f "$message"' EXIT
            printf 'From: Carol Demo <carol@example.net>\\r\\nTo: {ADDRESS}\\r\\nSubject: %s\\r\\nDate: %s\\r\\nMessage-ID: <%s@vantler.test>\\r\\n\\r\\nDelivered by the demo.\\r\\n' \\
                "$subject" "$(date -R)" "$(date +%s%N)" >"$message"
            # IMAP APPEND needs the size first, so curl is given a file, not a pipe.
            curl -sS --url 'imap://127.0.0.1:{port}/INBOX' --user '{USER}:{PASSWORD}' -T "$message" && echo "delivered: $subject"
            """))
    os.chmod(path, 0o755)
    return path


def program_from_arguments(arguments):
    """The program to run, from the command line. Help goes to stdout (exit 0); a wrong
    argument is told on stderr with the usage (exit 2), before any server starts."""
    parser = argparse.ArgumentParser(
        prog="tools/demo.py", usage="%(prog)s [-h] PATH-TO-VANTLER", allow_abbrev=False,
        description="Runs the given vantler against a private IMAP server with a demo account; "
                    "everything the demo made is removed when it ends.")
    parser.add_argument("program", metavar="PATH-TO-VANTLER", nargs="?",
                        help="the vantler program to run")
    known, unknown = parser.parse_known_args(arguments)
    program = known.program
    wrong = [a for a in unknown + [program or ""] if a.startswith("-")]
    if wrong:
        parser.error(f"unknown option {wrong[0]!r}")
    if unknown:
        parser.error(f"one program only, not also {unknown[0]!r}")
    if not program:
        parser.error("the path of a vantler program is needed")
    if not (os.path.isfile(program) and os.access(program, os.X_OK)):
        parser.error(f"{program!r} is not a program (no executable file there)")
    return os.path.abspath(program)


def main():
    program = program_from_arguments(sys.argv[1:])
    stopping = []

    def stop(signum, frame):
        stopping.append(signum)
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, stop)
    # Every run gets a new private folder for the settings and the opened messages, removed at
    # the end whatever happens, so no demo sees another's state or leaves any behind.
    folder = tempfile.mkdtemp(prefix="vantler-demo-")
    rc = 1
    try:
        config = os.path.join(folder, "config")
        scratch = os.path.join(folder, "tmp")
        os.mkdir(config, 0o700)
        os.mkdir(scratch, 0o700)
        rc = run_demo(program, config, scratch)
    except KeyboardInterrupt:
        rc = 130
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    sys.exit(rc if not stopping else 128 + stopping[0])


def run_demo(program, config, scratch):
    with PrivateDovecot({USER: PASSWORD}) as server:
        seed(server)
        server.start()
        settings = write_settings(config, server.port)
        deliver = write_deliver_script(config, server.port)
        display = os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY") or "?"
        print(textwrap.dedent(f"""\
            Vantler demo
              IMAP server : 127.0.0.1:{server.port} (user {USER}, password {PASSWORD}), 3 messages
              settings    : {settings}
              watch       : DISPLAY={os.environ.get('DISPLAY', ':0')} import -window root /tmp/vantler-screen.png
              new message : {deliver} "Hello from the demo"
            The first check runs about 15 seconds after start. Quit from the tray menu or press Ctrl-C.
            Everything the demo made is removed when it ends. (display {display})"""), flush=True)
        env = dict(os.environ, XDG_CONFIG_HOME=config, TMPDIR=scratch)
        child = subprocess.Popen([program], env=env)
        try:
            return child.wait()
        except KeyboardInterrupt:
            child.send_signal(signal.SIGTERM)
            try:
                return child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                pass
        finally:
            # Also after a second Ctrl-C: its folders go next, so it must not outlive the demo.
            if child.poll() is None:
                child.kill()
                child.wait()
        return child.returncode


if __name__ == "__main__":
    main()
