#!/usr/bin/python3
"""A loopback TCP proxy that cuts a connection part-way.

  cut_proxy.py TARGET_PORT CUT_AFTER_BYTES
  cut_proxy.py TARGET_PORT --at REGEX [--nth N] [--times T] [--before]

Prints its listening port on the first line of stdout, then one line
"connection N" per accepted connection.

By bytes: the first connection is closed on both sides once more than
CUT_AFTER_BYTES have come from the server; later connections are relayed
whole.

By command (IMAP): the N-th client command (counted over all connections)
whose text after the tag matches REGEX in full decides the cut. The command
reaches the server, which carries it out, and the connection is closed on
both sides when the server's tagged reply to it comes, before the client sees
that reply. With --before the command itself is dropped and the connection
closed. "cut" is printed when that happens. With --times the next T-1
matching commands are cut the same way; every other connection and command
is relayed whole. Runs until killed.
"""
import argparse
import re
import socket
import threading

lock = threading.Lock()
state = {'seen': 0, 'done': False}


def relay(src, dst, limit, done):
    sent = 0
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            if limit is not None and sent + len(data) > limit:
                dst.sendall(data[:max(0, limit - sent)])
                break
            dst.sendall(data)
            sent += len(data)
    except OSError:
        pass
    done.set()


def announce_cut():
    print('cut', flush=True)


def client_to_server(src, dst, rule, watch, done):
    buf = b''
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            buf += data
            while b'\n' in buf:
                line, _, buf = buf.partition(b'\n')
                text = line.rstrip(b'\r').decode('latin-1')
                tag, _, command = text.partition(' ')
                cut_now = False
                with lock:
                    if not state['done'] and re.fullmatch(rule.at, command):
                        state['seen'] += 1
                        if state['seen'] >= rule.nth:
                            state['done'] = state['seen'] >= rule.nth + rule.times - 1
                            if rule.before:
                                cut_now = True
                            else:
                                watch['tag'] = tag.encode('latin-1')
                if cut_now:
                    announce_cut()
                    done.set()
                    return
                dst.sendall(line + b'\n')
    except OSError:
        pass
    done.set()


def server_to_client(src, dst, watch, done):
    buf = b''
    try:
        while True:
            data = src.recv(65536)
            if not data:
                break
            buf += data
            while b'\n' in buf:
                line, _, buf = buf.partition(b'\n')
                tag = watch.get('tag')
                if tag is not None and line.startswith(tag + b' '):
                    announce_cut()
                    done.set()
                    return
                dst.sendall(line + b'\n')
    except OSError:
        pass
    done.set()


def serve(client, target, limit, rule):
    upstream = socket.create_connection(('127.0.0.1', target))
    done = threading.Event()
    if rule is None:
        threading.Thread(target=relay, args=(client, upstream, None, done), daemon=True).start()
        threading.Thread(target=relay, args=(upstream, client, limit, done), daemon=True).start()
    else:
        watch = {}
        threading.Thread(target=client_to_server, args=(client, upstream, rule, watch, done), daemon=True).start()
        threading.Thread(target=server_to_client, args=(upstream, client, watch, done), daemon=True).start()
    done.wait()
    for s in (client, upstream):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('target', type=int)
    parser.add_argument('cut', type=int, nargs='?')
    parser.add_argument('--at')
    parser.add_argument('--nth', type=int, default=1)
    parser.add_argument('--times', type=int, default=1)
    parser.add_argument('--before', action='store_true')
    args = parser.parse_args()
    rule = args if args.at is not None else None
    lsock = socket.socket()
    lsock.bind(('127.0.0.1', 0))
    lsock.listen(16)
    print(lsock.getsockname()[1], flush=True)
    n = 0
    while True:
        client, _ = lsock.accept()
        n += 1
        print('connection %d' % n, flush=True)
        limit = args.cut if rule is None and n == 1 else None
        threading.Thread(target=serve, args=(client, args.target, limit, rule), daemon=True).start()


if __name__ == '__main__':
    main()
