"""Writes a maildir folder of realistic messages straight to disk, deterministically.

Senders with plain, quoted and encoded-word names (UTF-8 and Latin-1, B and Q encodings),
subjects plain, encoded, quoted, folded and a few in raw UTF-8 (which Dovecot sends as
literals), replies with In-Reply-To, Cc lines, dates over three years in several zones,
about a third unseen, some flagged or answered, a few multipart messages and multi-KB bodies.
The same count always gives the same files, names and times.
"""

import base64
import datetime
import os
import random

FIRST = ["Alice", "Bob", "Carol", "David", "Emma", "Frank", "Grace", "Henry", "Isabel", "Jack",
         "Karen", "Liam", "Maria", "Noah", "Olivia", "Peter", "Quinn", "Rosa", "Samuel", "Tara",
         "Umar", "Vera", "Walter", "Xenia", "Yusuf", "Zoe"]
LAST = ["Smith", "Jansen", "de Vries", "Okafor", "Nakamura", "Kowalski", "Garcia", "Novak",
        "Svensson", "Rossi", "Dubois", "Fischer", "O'Brien", "Lindqvist", "Haddad", "Moreau"]
NON_ASCII = [("Jürgen Müller", "UTF-8", "B"), ("René Dupont", "ISO-8859-1", "Q"),
             ("Søren Kierkegård", "UTF-8", "Q"), ("Małgorzata Wiśniewska", "UTF-8", "B"),
             ("José Álvarez", "ISO-8859-1", "Q"), ("Ελένη Παπαδοπούλου", "UTF-8", "B"),
             ("山田 太郎", "UTF-8", "B"), ("Zoë Brontë", "UTF-8", "Q"), ("Ærøskøbing Færgeri", "UTF-8", "Q")]
DOMAINS = ["example.com", "example.org", "mail.example.net", "lists.example.org", "shop.example.com",
           "university.example.edu", "corp.example.co.uk", "bank.example.de"]
LISTS = ["dev-announce", "users", "kitchen", "board", "release-team"]
TOPICS = ["the quarterly report", "next week's release", "the parking garage", "server migration",
          "budget review", "holiday schedule", "the build farm", "office move", "team lunch",
          "contract renewal", "the new printer", "API deprecation", "security audit", "onboarding"]
COMPANIES = ["Acme Corp", "Globex", "Initech", "Umbrella Ltd", "Hooli", "Vandelay Industries"]
WEEKDAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday"]
ENCODED_SUBJECTS = [("Überprüfung der Rechnung {n}", "UTF-8", "B"), ("Café meeting on {d}", "UTF-8", "Q"),
                    ("Réunion du comité {n}", "ISO-8859-1", "Q"), ("Приглашение на встречу {n}", "UTF-8", "B"),
                    ("会議のお知らせ {n}", "UTF-8", "B"), ("Señal de vida — {d}", "UTF-8", "Q")]
RAW_SUBJECTS = ["Grüße aus München {n}", "Smörgåsbord på fredag {n}"]
WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt ut "
         "labore et dolore magna aliqua enim ad minim veniam quis nostrud exercitation ullamco laboris "
         "nisi aliquip ex ea commodo consequat duis aute irure in reprehenderit voluptate velit esse "
         "cillum fugiat nulla pariatur excepteur sint occaecat cupidatat non proident sunt culpa qui "
         "officia deserunt mollit anim id est laborum meeting report schedule please review attached "
         "thanks regards tomorrow deadline budget server release").split()


def encoded_word(text, charset, enc):
    raw = text.encode(charset)
    if enc == "B":
        return f"=?{charset}?B?{base64.b64encode(raw).decode()}?="
    out = []
    for b in raw:
        c = chr(b)
        if b == 0x20:
            out.append("_")
        elif c.isalnum() and b < 0x80:
            out.append(c)
        else:
            out.append(f"={b:02X}")
    return f"=?{charset}?Q?{''.join(out)}?="


def make_text_block(rng, size=1 << 18):
    lines, total = [], 0
    while total < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(6, 13)))
        lines.append(line)
        total += len(line) + 1
    return "\n".join(lines) + "\n"


class Seeder:
    def __init__(self, seed=20240901):
        self.rng = random.Random(seed)
        self.block = make_text_block(random.Random(seed + 1))
        self.people = []
        prng = random.Random(seed + 2)
        for i in range(400):
            kind = prng.random()
            first, last = prng.choice(FIRST), prng.choice(LAST)
            domain = prng.choice(DOMAINS)
            local = f"{first}.{last}".lower().replace(" ", "").replace("'", "")
            if kind < 0.15:
                name, cs, enc = NON_ASCII[i % len(NON_ASCII)]
                display = encoded_word(name, cs, enc)
                local = f"user{i}"
            elif kind < 0.25:
                display = f'"{last}, {first}"'
            elif kind < 0.32:
                display = ""
            else:
                display = f"{first} {last}"
            addr = f"{local}@{domain}"
            self.people.append(f"{display} <{addr}>" if display else addr)

    def body(self, length):
        start = self.rng.randrange(0, len(self.block) - length - 1) if length < len(self.block) - 1 else 0
        start = self.block.find("\n", start) + 1
        text = self.block[start:start + length]
        while len(text) < length:
            text += self.block[:length - len(text)]
        return text.rsplit("\n", 1)[0] + "\n"

    def subject(self, n):
        r = self.rng.random()
        topic = self.rng.choice(TOPICS)
        if r < 0.12:
            text, cs, enc = self.rng.choice(ENCODED_SUBJECTS)
            return encoded_word(text.format(n=n, d=self.rng.choice(WEEKDAYS)), cs, enc)
        if r < 0.13:
            return self.rng.choice(RAW_SUBJECTS).format(n=n)
        if r < 0.17:
            return f'The "final" draft of {topic}'
        if r < 0.22:
            # A long subject folded over two header lines.
            return (f"Minutes of the meeting about {topic} with {self.rng.choice(COMPANIES)} and the\n"
                    f" follow-up actions agreed for {self.rng.choice(WEEKDAYS)} (item {n})")
        if r < 0.45:
            return f"Re: {topic}"
        if r < 0.52:
            return f"Fwd: Invoice {n} from {self.rng.choice(COMPANIES)}"
        if r < 0.65:
            return f"[{self.rng.choice(LISTS)}] {topic}"
        if r < 0.72:
            return f"Your order #{100000 + n} has shipped"
        return f"About {topic} on {self.rng.choice(WEEKDAYS)}"

    def message(self, n, when, msgid_host, own_sender=False):
        rng = self.rng
        sender = rng.choice(self.people)
        if own_sender:  # every message from a sender of its own: the longest account submenu
            sender = f"Sender {n} <sender{n}@example.net>"
        tz = datetime.timezone(datetime.timedelta(hours=rng.choice([-7, -5, 0, 0, 1, 2, 9, 5.5])))
        date = datetime.datetime.fromtimestamp(when, tz).strftime("%a, %d %b %Y %H:%M:%S %z")
        headers = [
            f"Return-Path: <{sender.rsplit('<', 1)[-1].rstrip('>')}>",
            f"Received: from mx{rng.randint(1, 9)}.example.net (mx.example.net [192.0.2.{rng.randint(1, 254)}])\n"
            f"\tby mail.example.org with ESMTPS id {rng.getrandbits(48):012x}\n\tfor <bench@example.org>; {date}",
            f"From: {sender}",
            "To: Bench User <bench@example.org>",
        ]
        if rng.random() < 0.2:
            headers.append(f"Cc: {rng.choice(self.people)}, {rng.choice(self.people)}")
        headers.append(f"Subject: {self.subject(n)}")
        headers.append(f"Date: {date}")
        headers.append(f"Message-ID: <{n}.{when}.{rng.getrandbits(32):08x}@{msgid_host}>")
        if rng.random() < 0.3:
            headers.append(f"In-Reply-To: <{rng.randrange(1, n + 1)}.{when - 86400}@{msgid_host}>")
        headers.append("MIME-Version: 1.0")

        r = rng.random()
        if r < 0.03:
            length = rng.randint(8_000, 64_000)   # a few multi-KB bodies
        elif r < 0.25:
            length = rng.randint(1_500, 5_000)
        else:
            length = rng.randint(200, 1_500)
        text = self.body(length)
        if rng.random() < 0.12:
            boundary = f"=_b{n}_{rng.getrandbits(32):08x}"
            headers.append(f'Content-Type: multipart/alternative; boundary="{boundary}"')
            html = "<html><body><p>" + text.replace("\n", "</p>\n<p>") + "</p></body></html>\n"
            body = (f"--{boundary}\nContent-Type: text/plain; charset=utf-8\n\n{text}\n"
                    f"--{boundary}\nContent-Type: text/html; charset=utf-8\n\n{html}\n--{boundary}--\n")
        else:
            headers.append("Content-Type: text/plain; charset=utf-8")
            headers.append("Content-Transfer-Encoding: 8bit")
            body = text
        return ("\n".join(headers) + "\n\n" + body).encode("utf-8")

    def flags(self):
        r = self.rng.random()
        if r < 0.35:
            return ""
        if r < 0.40:
            return "FS"
        if r < 0.55:
            return "RS"
        return "S"


def seed_folder(folder, count, seed=20240901, own_senders=False):
    """Writes count messages into the maildir folder (cur/ new/ tmp/ are created); with
    own_senders every message has a sender of its own. Returns the total message bytes written."""
    for sub in ("cur", "new", "tmp"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    seeder = Seeder(seed + count)
    cur = os.path.join(folder, "cur")
    # Three years of mail, oldest first, a few minutes to a few hours apart.
    end = 1_717_200_000
    step = (3 * 365 * 86400) // max(count, 1)
    when = end - count * step
    total = 0
    for n in range(1, count + 1):
        when += seeder.rng.randint(step // 2, step + step // 2) if step > 1 else 1
        data = seeder.message(n, when, "mail.example.org", own_senders)
        vsize = len(data) + data.count(b"\n")
        name = f"{when}.M{n}P{count}.bench,S={len(data)},W={vsize}:2,{seeder.flags()}"
        path = os.path.join(cur, name)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (when, when))
        total += len(data)
    return total


if __name__ == "__main__":
    import sys
    print(seed_folder(sys.argv[1], int(sys.argv[2])))
