#!/usr/bin/python3
"""The bare-client side of the sync benchmark: the same UID SEARCH and UID
FETCH commands a first pass sends, issued with imaplib.

  sync_imaplib_pass.py [--tls CA_FILE] [--bodies N] PORT USER PASSWORD FOLDER:DAYS:CAP ...

With --tls it connects over IMAPS, trusting CA_FILE, as the client under
test does; otherwise over plain IMAP. With --bodies it then fetches the N
newest whole messages of INBOX, as the first pass caches them. Prints the elapsed seconds (from before
the connection is opened) and the number of messages fetched.
"""
import datetime
import imaplib
import ssl
import sys
import time

FIELDS = ('FROM TO CC REPLY-TO SUBJECT DATE MESSAGE-ID IN-REPLY-TO REFERENCES LIST-UNSUBSCRIBE '
          'LIST-UNSUBSCRIBE-POST LIST-ID PRECEDENCE AUTO-SUBMITTED X-AUTO-RESPONSE-SUPPRESS FEEDBACK-ID CONTENT-TYPE')
ITEMS = '(UID FLAGS INTERNALDATE RFC822.SIZE BODYSTRUCTURE BODY.PEEK[HEADER.FIELDS (%s)])' % FIELDS


def uid_set(uids):
    uids = sorted(uids)
    out, i = [], 0
    while i < len(uids):
        j = i
        while j + 1 < len(uids) and uids[j + 1] == uids[j] + 1:
            j += 1
        out.append(str(uids[i]) if i == j else '%d:%d' % (uids[i], uids[j]))
        i = j + 1
    return ','.join(out)


def main():
    args = sys.argv[1:]
    context = None
    if args[:1] == ['--tls']:
        context = ssl.create_default_context(cafile=args[1])
        args = args[2:]
    bodies = 0
    if args[:1] == ['--bodies']:
        bodies = int(args[1])
        args = args[2:]
    port, user, password = int(args[0]), args[1], args[2]
    start = time.monotonic()
    if context:
        m = imaplib.IMAP4_SSL('127.0.0.1', port, ssl_context=context)
    else:
        m = imaplib.IMAP4('127.0.0.1', port)
    m.login(user, password)
    fetched = 0
    for spec in args[3:]:
        folder, days, cap = spec.rsplit(':', 2)
        typ, _ = m.select('"%s"' % folder)
        if typ != 'OK':
            sys.exit('select failed: ' + folder)
        since = (datetime.date.today() - datetime.timedelta(days=int(days))).strftime('%d-%b-%Y')
        uids = [int(u) for u in m.uid('SEARCH', 'SINCE', since)[1][0].split()]
        if len(uids) < 50:
            every = [int(u) for u in m.uid('SEARCH', 'ALL')[1][0].split()]
            uids = sorted(set(uids) | set(every[-50:]))
        kept = sorted(uids)[-int(cap):]
        new = sorted(kept, reverse=True)
        for i in range(0, len(new), 150):
            typ, data = m.uid('FETCH', uid_set(new[i:i + 150]), ITEMS)
            if typ != 'OK':
                sys.exit('fetch failed: %s %r' % (typ, data[:1]))
            fetched += sum(1 for d in data if isinstance(d, tuple))
    if bodies > 0:
        m.select('INBOX', readonly=True)
        every = sorted(int(u) for u in m.uid('SEARCH', 'ALL')[1][0].split())
        newest = sorted(every[-bodies:], reverse=True)
        for i in range(0, len(newest), 20):
            typ, data = m.uid('FETCH', uid_set(newest[i:i + 20]), '(BODY.PEEK[])')
            if typ != 'OK':
                sys.exit('body fetch failed: %s %r' % (typ, data[:1]))
    m.logout()
    print('%.6f %d' % (time.monotonic() - start, fetched))


if __name__ == '__main__':
    main()
