"""A private Dovecot on a free loopback port, everything under one temporary directory.

With tls=True it offers STARTTLS with a server certificate for 127.0.0.1 and localhost, signed
by a private CA made at start (ca_file names the CA's certificate).

Runs as root in the foreground (Dovecot refuses root as login or mail user, so those are
nobody/nogroup). Use as a context manager: the server is stopped on the way out, also when
the benchmark fails or is interrupted.
"""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


CONF = """\
base_dir = {dir}/run
state_dir = {dir}/state
listen = 127.0.0.1
protocols = imap
log_path = {dir}/dovecot.log
info_log_path = {dir}/dovecot.log
default_internal_user = root
default_internal_group = root
default_login_user = nobody
{ssl}
disable_plaintext_auth = no
auth_mechanisms = plain login
mail_location = maildir:~/Maildir
passdb {{
  driver = passwd-file
  args = {dir}/users
}}
userdb {{
  driver = static
  args = uid=nobody gid=nogroup home={dir}/home/%u
}}
protocol imap {{
  mail_max_userip_connections = 2000
}}
service imap-login {{
  inet_listener imap {{
    port = {port}
  }}
  inet_listener imaps {{
    port = 0
  }}
}}
"""


TLS_CONF = """\
ssl = yes
ssl_cert = <{dir}/server.pem
ssl_key = <{dir}/server.key"""

CA_SUBJECT = "/CN=Vantler Bench CA"
KEY_ARGS = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def make_certificates(folder):
    """A CA and a server certificate it signed, for 127.0.0.1 and localhost, made with the openssl CLI."""
    def openssl(*args):
        done = subprocess.run(["openssl", *args], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if done.returncode != 0:
            raise RuntimeError(f"openssl {' '.join(args)} failed: {done.stdout.decode(errors='replace')}")

    openssl("req", "-x509", *KEY_ARGS, "-keyout", "ca.key", "-out", "ca.pem", "-days", "3650",
            "-subj", CA_SUBJECT, "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *KEY_ARGS, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "3650", "-out", "server.pem", "-extfile", "server.ext")
    return os.path.join(folder, "ca.pem")


class PrivateDovecot:
    def __init__(self, users, keep=False, tls=False):
        """users: {name: password}; tls: offer STARTTLS (else the server speaks only in the clear)."""
        self.users = users
        self.keep = keep
        self.tls = tls
        self.ca_file = None
        self.dir = None
        self.port = None
        self.proc = None

    def home(self, user):
        return os.path.join(self.dir, "home", user)

    def maildir(self, user):
        return os.path.join(self.home(user), "Maildir")

    def __enter__(self):
        if shutil.which("dovecot") is None and not os.path.exists("/usr/sbin/dovecot"):
            raise RuntimeError("dovecot is not installed (tools/install-deps.sh installs it)")
        self.dir = tempfile.mkdtemp(prefix="vantler-bench-")
        os.chmod(self.dir, 0o755)
        for sub in ("run", "state", "home"):
            os.makedirs(os.path.join(self.dir, sub))
        with open(os.path.join(self.dir, "users"), "w") as f:
            for name, password in self.users.items():
                f.write(f"{name}:{{PLAIN}}{password}\n")
        self.port = free_port()
        ssl = "ssl = no"
        if self.tls:
            try:
                self.ca_file = make_certificates(self.dir)
            except BaseException:
                shutil.rmtree(self.dir, ignore_errors=True)
                raise
            ssl = TLS_CONF.format(dir=self.dir)
        with open(os.path.join(self.dir, "dovecot.conf"), "w") as f:
            f.write(CONF.format(dir=self.dir, port=self.port, ssl=ssl))
        for name in self.users:
            for sub in ("cur", "new", "tmp"):
                os.makedirs(os.path.join(self.maildir(name), sub))
        return self

    def start(self):
        """Starts the server once the maildirs are seeded (ownership is fixed here)."""
        subprocess.run(["chown", "-R", "nobody:nogroup", os.path.join(self.dir, "home")], check=True)
        dovecot = shutil.which("dovecot") or "/usr/sbin/dovecot"
        self.proc = subprocess.Popen([dovecot, "-F", "-c", os.path.join(self.dir, "dovecot.conf")],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("dovecot exited at start:\n" + self.log_tail())
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1) as s:
                    if s.recv(100).startswith(b"* OK"):
                        return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("dovecot did not answer within 15 s:\n" + self.log_tail())

    def log_lines(self):
        try:
            with open(os.path.join(self.dir, "dovecot.log"), errors="replace") as f:
                return f.readlines()
        except OSError:
            return ["(no dovecot log)\n"]

    def log_tail(self, lines=20):
        return "".join(self.log_lines()[-lines:])

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None

    def __exit__(self, *exc):
        self.stop()
        if self.dir and not self.keep:
            shutil.rmtree(self.dir, ignore_errors=True)
        return False
