#!/usr/bin/python3
"""A real SMTP submission server for tests: aiosmtpd on loopback.

Usage: smtp_server.py CONFIG.json

Listens on two ports the OS picks, printed as one JSON line on stdout:
{"plain": port, "tls": port}. The plain port offers STARTTLS (when a
certificate is given); the tls port speaks TLS from the first byte. Every
event goes as one JSON line to the record file named in the config:
  {"event": "auth", "mechanism", "user", "ok"}
  {"event": "mail", "from", "options"}
  {"event": "rcpt", "to"}
  {"event": "message", "from", "to", "options", "data" (base64 of the bytes
   after the server undid the dot-stuffing)}

Config keys: record, cert, key, users {name: password}, tokens {name: OAuth
token}, exclude_mechanisms [names], smtputf8 (bool), auth_require_tls (bool,
default true), refuse_mail (reply), refuse_rcpt {address: reply},
refuse_data (reply), drop_in_data (bool), silent_after_data (bool).
"""
import asyncio
import base64
import json
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, syntax


class Recorder:
    def __init__(self, path):
        self.path = path

    def write(self, **event):
        with open(self.path, "a", encoding="utf-8") as f:
            f.write(json.dumps(event) + "\n")


class Handler:
    def __init__(self, config, record):
        self.config = config
        self.record = record

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        self.record.write(event="mail", **{"from": address}, options=mail_options)
        refusal = self.config.get("refuse_mail")
        if refusal:
            return refusal
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        self.record.write(event="rcpt", to=address)
        refusal = self.config.get("refuse_rcpt", {}).get(address)
        if refusal:
            return refusal
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        data = envelope.original_content or b""
        self.record.write(event="message", **{"from": envelope.mail_from}, to=envelope.rcpt_tos,
                          options=envelope.mail_options, data=base64.b64encode(data).decode())
        if self.config.get("silent_after_data"):
            await asyncio.sleep(3600)
        refusal = self.config.get("refuse_data")
        if refusal:
            return refusal
        return "250 Message accepted for delivery"

    # XOAUTH2 as the large providers speak it: the initial response carries
    # the user and bearer token; a refusal is a 334 challenge with a JSON
    # status, answered by the client with an empty line, then 535.
    async def auth_XOAUTH2(self, server, args):
        raw = base64.b64decode(args[1]) if len(args) > 1 else b""
        fields = dict(p.split("=", 1) for p in raw.decode("utf-8", "replace").split("\x01") if "=" in p)
        user = fields.get("user", "")
        token = fields.get("auth", "")[len("Bearer "):]
        ok = self.config.get("tokens", {}).get(user) == token and token != ""
        self.record.write(event="auth", mechanism="XOAUTH2", user=user, ok=ok)
        if ok:
            return AuthResult(success=True, auth_data=user)
        status = base64.b64encode(json.dumps({"status": "401", "schemes": "bearer"}).encode()).decode()
        await server.push("334 " + status)
        await server._reader.readline()
        return AuthResult(success=False, handled=False)


class Server(SMTP):
    def __init__(self, handler, config, **kw):
        self.config = config
        super().__init__(handler, **kw)

    @syntax("DATA")
    async def smtp_DATA(self, arg):
        if self.config.get("drop_in_data") and self.envelope.rcpt_tos:
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await self._reader.readline()
            self.transport.close()
            return
        return await super().smtp_DATA(arg)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        config = json.load(f)
    record = Recorder(config["record"])
    users = config.get("users", {})

    def authenticator(server, session, envelope, mechanism, auth_data):
        user = auth_data.login.decode("utf-8", "replace")
        ok = users.get(user) == auth_data.password.decode("utf-8", "replace")
        record.write(event="auth", mechanism=mechanism, user=user, ok=ok)
        if ok:
            return AuthResult(success=True, auth_data=user)
        # Not handled: aiosmtpd then answers the refusal itself (535).
        return AuthResult(success=False, handled=False)

    ctx = None
    if config.get("cert"):
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(config["cert"], config["key"])

    handler = Handler(config, record)
    common = dict(authenticator=authenticator, hostname="localhost", decode_data=False,
                  enable_SMTPUTF8=bool(config.get("smtputf8")),
                  auth_exclude_mechanism=config.get("exclude_mechanisms", []))

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    plain = loop.run_until_complete(loop.create_server(
        lambda: Server(handler, config, tls_context=ctx,
                       auth_require_tls=config.get("auth_require_tls", True), **common),
        "127.0.0.1", 0))
    servers = {"plain": plain.sockets[0].getsockname()[1]}
    if ctx is not None:
        implicit = loop.run_until_complete(loop.create_server(
            lambda: Server(handler, config, auth_require_tls=False, **common),
            "127.0.0.1", 0, ssl=ctx))
        servers["tls"] = implicit.sockets[0].getsockname()[1]
    print(json.dumps(servers), flush=True)
    loop.run_forever()


if __name__ == "__main__":
    main()
