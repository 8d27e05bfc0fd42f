#!/usr/bin/python3
"""A scripted mail server for what a real server cannot be made to do.

The scenario is a text file of steps, one per line, for one or more
connections (each begins with a line "== connection"; the first may omit it):

  S: text        send text + CRLF
  SB: text       send text + CRLF one byte per write
  SJ: escaped    send the bytes of a Python escaped text as one write, as is
  C: text        expect one line from the client equal to text
  C~: regex      expect one line from the client matching the regex in full;
                 its named groups may be used as ${name} in later S lines
  R: n           read exactly n raw bytes (a literal) from the client
  X: starttls    start TLS on the connection (server side)
  X: sleep s     wait s seconds
  X: close       close the connection
  X: drain       read until the client closes
  X: tlsclose    end TLS (close_notify) but keep the TCP connection open,
                 waiting for the client's close_notify or its hang-up, as
                 asyncio's TLS transport does when it is closed

Steps for hostile servers; each ends the connection quietly, as a success,
when the client hangs up during it:

  X: flood n text          send text + CRLF n times, as fast as the client reads
  X: bytes n               send n bytes of "x" (the body of a huge literal)
  X: drip every total text send the bytes of text + CRLF over and over, one
                           byte each `every` seconds, for `total` seconds

Every line and literal the client sent goes to the transcript (--log), each
line as "C: " + the line with its bytes escaped. A step that does not match
writes "MISMATCH ..." to the transcript and closes the connection; the exit
status is then 1. The listening port is printed on the first line of stdout.
"""
import argparse
import re
import socket
import ssl
import sys
import time


def esc(b):
    return b.decode('latin-1').encode('unicode_escape').decode('ascii')


class Conn:
    def __init__(self, sock, log):
        self.sock = sock
        self.buf = b''
        self.log = log

    def read_line(self):
        while b'\n' not in self.buf:
            data = self.sock.recv(65536)
            if not data:
                raise EOFError
            self.buf += data
        line, _, self.buf = self.buf.partition(b'\n')
        if line.endswith(b'\r'):
            line = line[:-1]
        self.log.write('C: ' + esc(line) + '\n')
        self.log.flush()
        return line

    def read_bytes(self, n):
        while len(self.buf) < n:
            data = self.sock.recv(65536)
            if not data:
                raise EOFError
            self.buf += data
        out, self.buf = self.buf[:n], self.buf[n:]
        self.log.write('L: ' + esc(out) + '\n')
        self.log.flush()
        return out


class Gone(Exception):
    """The client hung up while a hostile step was still sending."""


def send_hostile(sock, data):
    try:
        sock.sendall(data)
    except (BrokenPipeError, ConnectionResetError):
        raise Gone()


def flood(sock, count, line):
    batch = max(1, 65536 // len(line))
    while count > 0:
        n = min(batch, count)
        send_hostile(sock, line * n)
        count -= n


def filler(sock, count):
    chunk = b'x' * 1048576
    while count > 0:
        n = min(len(chunk), count)
        send_hostile(sock, chunk[:n])
        count -= n


def drip(sock, every, total, data):
    end = time.monotonic() + total
    i = 0
    while time.monotonic() < end:
        send_hostile(sock, data[i % len(data):i % len(data) + 1])
        i += 1
        time.sleep(every)


def run_connection(conn, steps, context):
    try:
        return run_steps(conn, steps, context)
    except Gone:
        return None


def run_steps(conn, steps, context):
    names = {}
    for kind, arg in steps:
        if kind in ('S', 'SB', 'SJ'):
            arg = re.sub(r'\$\{(\w+)\}', lambda m: names.get(m.group(1), ''), arg)
        if kind == 'S':
            conn.sock.sendall(arg.encode('utf-8') + b'\r\n')
        elif kind == 'SB':
            sock = conn.sock
            for byte in arg.encode('utf-8') + b'\r\n':
                sock.sendall(bytes([byte]))
                time.sleep(0.001)
        elif kind == 'SJ':
            conn.sock.sendall(arg.encode('latin-1').decode('unicode_escape').encode('latin-1'))
        elif kind == 'C':
            got = conn.read_line()
            if got != arg.encode('utf-8'):
                return 'MISMATCH expected %r got %r' % (arg, esc(got))
        elif kind == 'C~':
            got = conn.read_line()
            m = re.fullmatch(arg.encode('utf-8'), got, re.S)
            if not m:
                return 'MISMATCH expected /%s/ got %r' % (arg, esc(got))
            names.update({k: v.decode('latin-1') for k, v in m.groupdict().items() if v is not None})
        elif kind == 'R':
            conn.read_bytes(int(arg))
        elif kind == 'X':
            word, _, rest = arg.partition(' ')
            if word == 'starttls':
                # Bytes the client sent before the handshake would be lost;
                # a well-behaved client sends none.
                conn.sock = context.wrap_socket(conn.sock, server_side=True)
                conn.buf = b''
            elif word == 'sleep':
                time.sleep(float(rest))
            elif word == 'flood':
                n, _, text = rest.partition(' ')
                flood(conn.sock, int(n), text.encode('utf-8') + b'\r\n')
            elif word == 'bytes':
                filler(conn.sock, int(rest))
            elif word == 'drip':
                every, total, text = rest.split(' ', 2)
                drip(conn.sock, float(every), float(total), text.encode('utf-8') + b'\r\n')
            elif word == 'close':
                return None
            elif word == 'tlsclose':
                try:
                    conn.sock.unwrap()
                except (OSError, ssl.SSLError):
                    pass
                return None
            elif word == 'drain':
                try:
                    while conn.sock.recv(65536):
                        pass
                except OSError:
                    pass
                return None
    return None


def parse(path):
    conns = [[]]
    with open(path, encoding='utf-8') as f:
        for raw in f:
            line = raw.rstrip('\n')
            if not line.strip() or line.startswith('#'):
                continue
            if line.startswith('== connection'):
                if conns[-1]:
                    conns.append([])
                continue
            kind, _, arg = line.partition(':')
            if arg.startswith(' '):
                arg = arg[1:]
            conns[-1].append((kind.strip(), arg))
    return conns


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('scenario')
    ap.add_argument('--log', required=True)
    ap.add_argument('--cert')
    ap.add_argument('--key')
    ap.add_argument('--tls', action='store_true', help='TLS from the first byte')
    ap.add_argument('--timeout', type=float, default=30)
    args = ap.parse_args()
    conns = parse(args.scenario)
    context = None
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    srv = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(('127.0.0.1', 0))
    srv.listen(8)
    srv.settimeout(args.timeout)
    print(srv.getsockname()[1], flush=True)
    status = 0
    with open(args.log, 'w', encoding='utf-8') as log:
        for steps in conns:
            try:
                sock, _ = srv.accept()
            except socket.timeout:
                log.write('MISMATCH no connection came\n')
                status = 1
                break
            sock.settimeout(args.timeout)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            log.write('== connection\n')
            try:
                if args.tls:
                    sock = context.wrap_socket(sock, server_side=True)
                failure = run_connection(Conn(sock, log), steps, context)
            except EOFError:
                failure = 'MISMATCH the client closed the connection early'
            except (OSError, ssl.SSLError) as e:
                failure = 'MISMATCH %s' % e
            if failure:
                log.write(failure + '\n')
                status = 1
            log.flush()
            try:
                sock.close()
            except OSError:
                pass
    sys.exit(status)


if __name__ == '__main__':
    main()
