"""The anchor: what a Python mail checker does for the same listing with imaplib.

Logs in, lists the mailboxes, examines the mailbox, issues the listing's UID FETCH and
receives the whole answer (imaplib splits it into lines and literals), closes and logs out.
Prints the number of messages in the answer. With --starttls it upgrades the connection
first, verifying the server against the default trust store (SSL_CERT_FILE may name a CA).

    IMAP_PASSWORD=... python3 anchor_imaplib.py HOST PORT USER MAILBOX [--starttls]
"""

import imaplib
import os
import ssl
import sys


def main():
    args = [a for a in sys.argv[1:] if a != "--starttls"]
    host, port, user, mailbox = args[0], int(args[1]), args[2], args[3]
    imap = imaplib.IMAP4(host, port)
    if "--starttls" in sys.argv[1:]:
        imap.starttls(ssl.create_default_context())
    imap.login(user, os.environ["IMAP_PASSWORD"])
    imap.list()
    typ, _ = imap.select(mailbox, readonly=True)
    if typ != "OK":
        sys.exit(f"anchor: cannot examine {mailbox}")
    typ, data = imap.uid("FETCH", "1:*", "(UID FLAGS INTERNALDATE RFC822.SIZE ENVELOPE)")
    if typ != "OK":
        sys.exit("anchor: fetch failed")
    # A message whose envelope holds a literal arrives as tuples (text, literal) and the text
    # after it as further entries; only the entry that opens a message starts with its number.
    count = sum(1 for item in data if (item[0] if isinstance(item, tuple) else item or b"")[:1].isdigit())
    imap.close()
    imap.logout()
    print(count)


if __name__ == "__main__":
    main()
