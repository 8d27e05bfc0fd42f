#!/usr/bin/python3
"""Peak memory and time of quirn-sync --once against hostile IMAP servers.

  bench/imap_hostile_peak.py BUILD/tools/quirn-sync [case ...]

Cases (all by default):
  flood-select   SELECT answered by "* 1 RECENT" as fast as the client reads
  huge-literals  the body fetch answered by eight FETCH responses of 90 MB each
  drip-greeting  a greeting that arrives one byte every half second, for ever
  drip-select    a SELECT answer that arrives one byte every half second
  search-line    UID SEARCH answered by one line of 4 MB, all of it one-digit UIDs

For each case the server runs on a loopback port the OS picks, quirn-sync runs
one pass against it, and the line printed gives the pass's outcome (its last
line on standard error), its wall time and the peak resident memory of the
quirn-sync process.
"""
import json
import os
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time

LITERAL = 90 * 1048576
HEADER = b'From: a@example.com\r\nSubject: hostile\r\n\r\n'


class Gone(Exception):
    pass


# What the servers saw, for the line printed after each case.
notes = []
started = [0.0]


def send(sock, data):
    try:
        sock.sendall(data)
    except OSError:
        raise Gone()


def serve(sock, case):
    buf = b''

    def line():
        nonlocal buf
        while b'\n' not in buf:
            data = sock.recv(65536)
            if not data:
                raise Gone()
            buf += data
        out, _, buf = buf.partition(b'\n')
        return out.rstrip(b'\r')

    def drip(text):
        while True:
            for b in text:
                send(sock, bytes([b]))
                time.sleep(0.5)

    if case == 'drip-greeting':
        drip(b'* OK ' + b'x' * 100000)
    send(sock, b'* OK ready\r\n')
    while True:
        cmd = line()
        m = re.match(rb'(\S+) (\S+)(?: (\S+))?', cmd)
        if not m:
            continue
        tag, verb, arg = m.group(1), m.group(2).upper(), (m.group(3) or b'').upper()
        ok = tag + b' OK done\r\n'
        if verb == b'CAPABILITY':
            send(sock, b'* CAPABILITY IMAP4rev1\r\n' + ok)
        elif verb == b'LIST':
            send(sock, b'* LIST (\\HasNoChildren) "/" INBOX\r\n' + ok)
        elif verb in (b'SELECT', b'EXAMINE'):
            if case == 'flood-select':
                batch = b'* 1 RECENT\r\n' * 8192
                while True:
                    send(sock, batch)
            if case == 'drip-select':
                notes.append('%.1f s: %s answered by a drip' % (time.monotonic() - started[0], cmd.decode()))
                drip(b'* 1 RECENT\r\n')
            send(sock, b'* 1 EXISTS\r\n* OK [UIDVALIDITY 7] v\r\n* OK [UIDNEXT 2] n\r\n' + ok)
        elif verb == b'UID' and arg == b'SEARCH':
            if case == 'search-line':
                head = b'* SEARCH'
                send(sock, head + b' 1' * ((4 * 1048576 - len(head)) // 2) + b'\r\n' + ok)
            else:
                send(sock, b'* SEARCH 1\r\n' + ok)
        elif verb == b'UID' and arg == b'FETCH' and b'BODY.PEEK[]' in cmd:
            sent = 0
            try:
                for i in range(8):
                    send(sock, b'* 1 FETCH (UID 1 BODY[] {%d}\r\n' % LITERAL)
                    chunk = b'x' * 1048576
                    for _ in range(LITERAL // len(chunk)):
                        send(sock, chunk)
                        sent += len(chunk)
                    send(sock, b')\r\n')
                send(sock, ok)
                notes.append('body reply sent whole')
            except Gone:
                notes.append('the client hung up after %d MB of the body reply' % (sent >> 20))
                raise
        elif verb == b'UID' and arg == b'FETCH' and b'HEADER' in cmd:
            send(sock, b'* 1 FETCH (UID 1 FLAGS () INTERNALDATE "17-Jul-1996 02:44:25 -0700" RFC822.SIZE %d '
                 b'BODYSTRUCTURE ("TEXT" "PLAIN" NIL NIL NIL "7BIT" 10 1) BODY[HEADER.FIELDS (SUBJECT)] {%d}\r\n'
                 % (1000, len(HEADER)) + HEADER + b')\r\n' + ok)
        elif verb == b'UID' and arg == b'FETCH':
            send(sock, b'* 1 FETCH (UID 1 FLAGS ())\r\n' + ok)
        elif verb == b'LOGOUT':
            send(sock, b'* BYE\r\n' + ok)
            return
        else:
            send(sock, ok)


def run_case(tool, case):
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(('127.0.0.1', 0))
    srv.listen(8)
    port = srv.getsockname()[1]

    def accept_loop():
        while True:
            try:
                sock, _ = srv.accept()
            except OSError:
                return
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

            def one(s=sock):
                try:
                    serve(s, case)
                except (Gone, OSError):
                    pass
                finally:
                    s.close()
            threading.Thread(target=one, daemon=True).start()

    threading.Thread(target=accept_loop, daemon=True).start()
    with tempfile.TemporaryDirectory() as d:
        account = {
            'id': 'acct1', 'email': 'u@example.com', 'displayName': 'U', 'provider': 'other',
            'imap': {'host': '127.0.0.1', 'port': port, 'security': 'none'},
            'smtp': {'host': '127.0.0.1', 'port': 1, 'security': 'none'},
            'username': 'u', 'auth': 'password', 'aliases': [], 'signatureHTML': '', 'colorHex': '#336699',
            'enabled': True,
        }
        with open(os.path.join(d, 'accounts.json'), 'w') as f:
            json.dump([account], f)
        start = time.monotonic()
        started[0] = start
        p = subprocess.Popen([tool, '--data-dir', d, '--account', 'acct1', '--once', '--password-stdin'],
                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        p.stdin.write(b'pw\n')
        p.stdin.close()
        err = p.stderr.read().decode('utf-8', 'replace').strip().splitlines()
        _, status, usage = os.wait4(p.pid, 0)
        seconds = time.monotonic() - start
    srv.close()
    if os.environ.get('QUIRN_BENCH_VERBOSE'):
        print('\n'.join(err))
    last = err[-1] if err else '(nothing on standard error)'
    print('%-14s exit %d  %6.1f s  peak RSS %7.1f MB  %s' %
          (case, os.waitstatus_to_exitcode(status), seconds, usage.ru_maxrss / 1024.0, last), flush=True)
    for n in notes:
        print('%-14s server: %s' % ('', n), flush=True)
    notes.clear()


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    cases = sys.argv[2:] or ['flood-select', 'huge-literals', 'search-line', 'drip-greeting', 'drip-select']
    for case in cases:
        run_case(sys.argv[1], case)


if __name__ == '__main__':
    main()
