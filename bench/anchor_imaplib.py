"""The anchor: what a Python mail checker does for the same listing with imaplib.

Logs in, lists the mailboxes, examines the mailbox, issues the listing's UID FETCH and
receives the whole answer (imaplib splits it into lines and literals), closes and logs out.
Prints the number of messages in the answer.

    IMAP_PASSWORD=... python3 anchor_imaplib.py HOST PORT USER MAILBOX
"""

import imaplib
import os
import sys


def main():
    host, port, user, mailbox = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    imap = imaplib.IMAP4(host, port)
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
