#!/usr/bin/env python3
"""A stand-in for the AI providers' HTTP interfaces on loopback.

Speaks the four wire formats by path (OpenAI-style and LM Studio chat
completions, Anthropic messages, Gemini generateContent, Ollama chat),
records every request, and answers from a script of steps, each
{"status", "body" (raw text), "answer" (wrapped in the format of the path),
"headers", "delay" (seconds), "drop" (close without answering)}; without a step it answers "fake answer".

Usage: fake_ai_provider.py [--tls CERT KEY]
Prints "<provider port> <control port>" on one line. The control port is
plain HTTP: POST /script (a JSON list of steps, appended), POST /reset,
GET /requests (the recorded requests as JSON). Ends when stdin closes.
"""
import json
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

lock = threading.Lock()
script = []
records = []


def wrap(path, answer):
    if path.endswith("/v1/messages"):
        return {"content": [{"type": "text", "text": answer}]}
    if path.endswith(":generateContent"):
        return {"candidates": [{"content": {"parts": [{"text": answer}]}}]}
    if path.endswith("/api/chat"):
        return {"message": {"role": "assistant", "content": answer}}
    return {"choices": [{"message": {"role": "assistant", "content": answer}}]}


class Quiet(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send(self, status, data, headers=None, content_type="application/json"):
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            for k, v in (headers or {}).items():
                self.send_header(k, v)
            self.send_header("Content-Length", str(len(data)))
            # Head and body in one write: two small writes would wait on the
            # client's delayed acknowledgement.
            self._headers_buffer.append(b"\r\n" + data)
            self.flush_headers()
        except OSError:
            pass  # the client gave up first


class Provider(Quiet):
    def do_POST(self):
        data = self.body()
        parts = urlsplit(self.path)
        with lock:
            records.append({
                "method": "POST",
                "path": parts.path,
                "query": parts.query,
                "headers": {k.lower(): v for k, v in self.headers.items()},
                "body": data.decode("utf-8", "replace"),
            })
            step = script.pop(0) if script else {}
        if step.get("delay"):
            time.sleep(float(step["delay"]))
        if step.get("drop"):
            # Hang up without a word, as a crashed server does.
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        status = int(step.get("status", 200))
        if "body" in step:
            out = step["body"].encode("utf-8")
        else:
            out = json.dumps(wrap(parts.path, step.get("answer", "fake answer"))).encode("utf-8")
        self.send(status, out, step.get("headers"))

    do_GET = do_POST


class Control(Quiet):
    def do_POST(self):
        data = self.body()
        with lock:
            if self.path == "/script":
                script.extend(json.loads(data or b"[]"))
            elif self.path == "/reset":
                script.clear()
                records.clear()
        self.send(200, b"{}")

    def do_GET(self):
        with lock:
            out = json.dumps(records).encode("utf-8")
        self.send(200, out)


def main():
    provider = ThreadingHTTPServer(("127.0.0.1", 0), Provider)
    provider.daemon_threads = True
    if len(sys.argv) == 4 and sys.argv[1] == "--tls":
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(sys.argv[2], sys.argv[3])
        # The handshake happens in each request's thread, so a client that
        # refuses the certificate never stalls the others.
        provider.socket = ctx.wrap_socket(provider.socket, server_side=True, do_handshake_on_connect=False)
    control = ThreadingHTTPServer(("127.0.0.1", 0), Control)
    control.daemon_threads = True
    for server in (provider, control):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(provider.server_address[1], control.server_address[1], flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
