#!/usr/bin/python3
"""An independent IMAP client for the synchronisation tests (imaplib).

  imap_peer.py PORT USER PASSWORD COMMAND [ARGS...]

Commands (mailbox names are UTF-8; the script encodes them):
  append FILE.json      FILE holds a list of {"folder", "raw", "flags", "date"}
                        (date: Unix seconds for INTERNALDATE)
  uids FOLDER           prints the UIDs, one per line
  flags FOLDER          prints "UID FLAGS..." per message
  subjects FOLDER       prints "UID<TAB>Subject" per message
  store FOLDER UID OP FLAGS   OP is + or -, FLAGS a space-separated list
  expunge FOLDER UID    marks the UID \\Deleted and expunges it
  mark-deleted FOLDER UID   only sets \\Deleted
  create NAME | delete NAME
  uidvalidity FOLDER
The connection is plain IMAP on 127.0.0.1 (the test server allows it there).
"""
import base64
import email
import imaplib
import json
import re
import sys
import time


def mutf7(name):
    out, buf = [], []

    def flush():
        if buf:
            b = base64.b64encode(''.join(buf).encode('utf-16-be')).decode().rstrip('=')
            out.append('&' + b.replace('/', ',') + '-')
            buf.clear()

    for ch in name:
        if 0x20 <= ord(ch) <= 0x7e:
            flush()
            out.append('&-' if ch == '&' else ch)
        else:
            buf.append(ch)
    flush()
    return ''.join(out)


def quote(name):
    return '"' + mutf7(name).replace('\\', '\\\\').replace('"', '\\"') + '"'


def check(typ, data):
    if typ != 'OK':
        sys.stderr.write('imap: %s %r\n' % (typ, data))
        sys.exit(2)
    return data


def main():
    port, user, password, cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    args = sys.argv[5:]
    m = imaplib.IMAP4('127.0.0.1', port)
    m.login(user, password)
    if cmd == 'append':
        items = json.load(open(args[0], encoding='utf-8'))
        for it in items:
            flags = '(' + ' '.join(it.get('flags', [])) + ')'
            date = imaplib.Time2Internaldate(it.get('date', time.time()))
            check(*m.append(quote(it['folder']), flags, date, it['raw'].encode('utf-8')))
    elif cmd in ('uids', 'flags', 'subjects'):
        check(*m.select(quote(args[0]), readonly=True))
        uids = check(*m.uid('SEARCH', 'ALL'))[0].split()
        for uid in uids:
            u = uid.decode()
            if cmd == 'uids':
                print(u)
            elif cmd == 'flags':
                data = check(*m.uid('FETCH', u, '(FLAGS)'))
                fl = re.search(rb'FLAGS \(([^)]*)\)', data[0]).group(1).decode()
                print(u, fl)
            else:
                data = check(*m.uid('FETCH', u, '(BODY.PEEK[HEADER.FIELDS (SUBJECT)])'))
                msg = email.message_from_bytes(data[0][1])
                print(u + '\t' + str(msg.get('Subject', '')))
    elif cmd == 'store':
        check(*m.select(quote(args[0])))
        check(*m.uid('STORE', args[1], args[2] + 'FLAGS', '(' + args[3] + ')'))
    elif cmd in ('expunge', 'mark-deleted'):
        check(*m.select(quote(args[0])))
        check(*m.uid('STORE', args[1], '+FLAGS', '(\\Deleted)'))
        if cmd == 'expunge':
            check(*m.expunge())
    elif cmd == 'create':
        check(*m.create(quote(args[0])))
    elif cmd == 'delete':
        check(*m.delete(quote(args[0])))
    elif cmd == 'uidvalidity':
        typ, data = m.status(quote(args[0]), '(UIDVALIDITY)')
        check(typ, data)
        print(re.search(rb'UIDVALIDITY (\d+)', data[0]).group(1).decode())
    else:
        sys.stderr.write('unknown command %s\n' % cmd)
        sys.exit(2)
    m.logout()


if __name__ == '__main__':
    main()
