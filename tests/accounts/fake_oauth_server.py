"""A loopback OAuth 2.0 authorisation server for the sign-in tests.

GET  /authorize  records the request and redirects to redirect_uri with a
                 code (or, by mode, a wrong state or an error).
POST /token      checks the authorization_code grant (code, redirect_uri,
                 client_id, PKCE S256 against the recorded challenge) and the
                 refresh_token grant, and answers with tokens.
GET  /stats      counts of token requests, as JSON.
POST /mode       sets the behaviour ("email": the identity token's address): {"authorize": "ok" | "wrong-state" |
                 "error", "expires_in": n, "refresh_delay": seconds}.

Prints the port it listens on, then serves until stdin closes.
"""
import base64
import hashlib
import json
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CLIENT_ID = "test-client.apps.example"
lock = threading.Lock()
state = {
    "mode": {"authorize": "ok", "expires_in": 3600, "refresh_delay": 0.0},
    "pending": {},  # code -> authorize parameters
    "authorize_requests": 0,
    "code_exchanges": 0,
    "refresh_requests": 0,
    "rejected": [],
}


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def id_token(email, name):
    header = b64url(json.dumps({"alg": "none"}).encode())
    payload = b64url(json.dumps({"email": email, "name": name}).encode())
    return header + "." + payload + ".sig"


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def reply(self, status, body, headers=None):
        data = json.dumps(body).encode() if not isinstance(body, bytes) else body
        self.send_response(status)
        for k, v in (headers or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def reject(self, why):
        with lock:
            state["rejected"].append(why)
        self.reply(400, {"error": "invalid_request", "error_description": why})

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        if url.path == "/stats":
            with lock:
                self.reply(200, {k: state[k] for k in
                                 ("authorize_requests", "code_exchanges", "refresh_requests", "rejected")})
            return
        if url.path != "/authorize":
            self.reply(404, {})
            return
        with lock:
            state["authorize_requests"] += 1
            mode = state["mode"]["authorize"]
        for key in ("client_id", "redirect_uri", "code_challenge", "state", "scope"):
            if not q.get(key):
                return self.reject("missing " + key)
        if q.get("code_challenge_method") != "S256" or q.get("response_type") != "code":
            return self.reject("not a PKCE S256 code request")
        if q["client_id"] != CLIENT_ID:
            return self.reject("unknown client")
        redirect = urllib.parse.urlsplit(q["redirect_uri"])
        if redirect.scheme != "http" or redirect.hostname != "127.0.0.1" or not redirect.port:
            return self.reject("redirect_uri is not a loopback address")
        code = "code-" + b64url(hashlib.sha256(q["state"].encode()).digest())[:12]
        with lock:
            state["pending"][code] = q
        if mode == "error":
            params = {"error": "access_denied", "error_description": "Denied", "state": q["state"]}
        elif mode == "wrong-state":
            params = {"code": code, "state": "not-" + q["state"]}
        else:
            params = {"code": code, "state": q["state"]}
        self.send_response(302)
        self.send_header("Location", q["redirect_uri"] + "?" + urllib.parse.urlencode(params))
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length).decode()
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/mode":
            with lock:
                state["mode"].update(json.loads(raw))
            return self.reply(200, {})
        if url.path != "/token":
            return self.reply(404, {})
        if self.headers.get("Content-Type") != "application/x-www-form-urlencoded":
            return self.reject("wrong content type")
        form = dict(urllib.parse.parse_qsl(raw, keep_blank_values=True))
        with lock:
            expires_in = state["mode"]["expires_in"]
            delay = state["mode"]["refresh_delay"]
        if form.get("client_id") != CLIENT_ID:
            return self.reject("unknown client")
        grant = form.get("grant_type")
        if grant == "authorization_code":
            with lock:
                state["code_exchanges"] += 1
                sent = state["pending"].pop(form.get("code", ""), None)
            if sent is None:
                return self.reject("unknown code")
            if form.get("redirect_uri") != sent["redirect_uri"]:
                return self.reject("redirect_uri differs from the authorize request")
            verifier = form.get("code_verifier", "")
            if b64url(hashlib.sha256(verifier.encode()).digest()) != sent["code_challenge"]:
                return self.reject("code_verifier does not match code_challenge")
            return self.reply(200, {
                "access_token": "access-1", "refresh_token": "refresh-1", "expires_in": expires_in,
                "token_type": "Bearer",
                "id_token": id_token(state["mode"].get("email", "ada@example.org"), "Ada Lovelace")})
        if grant == "refresh_token":
            with lock:
                state["refresh_requests"] += 1
                n = state["refresh_requests"]
            if delay:
                time.sleep(delay)
            if form.get("refresh_token") != "refresh-1":
                return self.reply(400, {"error": "invalid_grant", "error_description": "Token revoked"})
            return self.reply(200, {"access_token": "access-refreshed-%d" % n, "expires_in": expires_in,
                                    "token_type": "Bearer"})
        return self.reject("unsupported grant")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print(server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
