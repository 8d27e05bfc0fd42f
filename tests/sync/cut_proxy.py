#!/usr/bin/python3
"""A loopback TCP proxy that cuts its first connection part-way.

  cut_proxy.py TARGET_PORT CUT_AFTER_BYTES

Prints its listening port on the first line of stdout, then one line
"connection N" per accepted connection. The first connection is closed on
both sides once more than CUT_AFTER_BYTES have come from the server; later
connections are relayed whole. Runs until killed.
"""
import socket
import sys
import threading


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


def serve(client, target, limit):
    upstream = socket.create_connection(('127.0.0.1', target))
    done = threading.Event()
    threading.Thread(target=relay, args=(client, upstream, None, done), daemon=True).start()
    threading.Thread(target=relay, args=(upstream, client, limit, done), daemon=True).start()
    done.wait()
    for s in (client, upstream):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()


def main():
    target, cut = int(sys.argv[1]), int(sys.argv[2])
    lsock = socket.socket()
    lsock.bind(('127.0.0.1', 0))
    lsock.listen(16)
    print(lsock.getsockname()[1], flush=True)
    n = 0
    while True:
        client, _ = lsock.accept()
        n += 1
        print('connection %d' % n, flush=True)
        threading.Thread(target=serve, args=(client, target, cut if n == 1 else None), daemon=True).start()


if __name__ == '__main__':
    main()
