#!/usr/bin/python3
"""A mail server for the tests: aiosmtpd on 127.0.0.1 with STARTTLS (or TLS from the start) and
AUTH. Each message it takes is parsed with Python's email package and written to the spool
folder as N.json (envelope, headers as decoded, every part, and whether the password occurs
anywhere in what the client sent), beside N.eml, its bytes.

  smtp_server.py PORT SPOOL CERT KEY USER PASSWORD MODE
MODE: starttls (STARTTLS required, AUTH), smtps (TLS from the start, AUTH), plain (neither),
refuse (every login refused), drop (the connection closed after the greeting's EHLO).
"""
import asyncio
import email
import email.header
import email.policy
import hashlib
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

port, spool, cert, key, user, password, mode = sys.argv[1:8]
port = int(port)
seen = {"count": 0}


def authenticator(server, session, envelope, mechanism, auth_data):
    if mode == "refuse" or not isinstance(auth_data, LoginPassword):
        return AuthResult(success=False, handled=False)
    ok = auth_data.login.decode() == user and auth_data.password.decode() == password
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


class Handler:
    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.default)
        parts = []
        for part in message.walk():
            entry = {"type": part.get_content_type(), "charset": part.get_content_charset(),
                     "filename": part.get_filename(), "encoding": part.get("Content-Transfer-Encoding")}
            if not part.is_multipart():
                payload = part.get_payload(decode=True) or b""
                entry["sha256"] = hashlib.sha256(payload).hexdigest()
                if part.get_content_maintype() == "text":
                    entry["text"] = payload.decode(part.get_content_charset() or "ascii")
            parts.append(entry)
        seen["count"] += 1
        n = seen["count"]
        with open(os.path.join(spool, f"{n}.eml"), "wb") as f:
            f.write(raw)
        record = {
            "mailFrom": envelope.mail_from,
            "rcptTos": envelope.rcpt_tos,
            "login": session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None,
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "from": str(message["From"]),
            "to": str(message["To"]),
            "subject": str(message["Subject"]),
            "rawSubject": raw.split(b"\r\nSubject: ", 1)[1].split(b"\r\n", 1)[0].decode("ascii", "replace") if b"\r\nSubject: " in raw else None,
            "date": str(message["Date"]),
            "mimeVersion": str(message["MIME-Version"]),
            "defects": [str(d) for d in message.defects],
            "parts": parts,
            "passwordInMessage": password.encode() in raw,
        }
        with open(os.path.join(spool, f"{n}.json.tmp"), "w") as f:
            json.dump(record, f)
        os.rename(os.path.join(spool, f"{n}.json.tmp"), os.path.join(spool, f"{n}.json"))
        return "250 OK"


class Dropping(SMTP):
    async def smtp_EHLO(self, hostname):
        self.transport.close()


def context():
    c = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    c.load_cert_chain(cert, key)
    return c


async def main():
    loop = asyncio.get_running_loop()
    kind = Dropping if mode == "drop" else SMTP
    options = {"authenticator": authenticator, "auth_require_tls": mode != "plain", "hostname": "mail.test"}
    if mode in ("starttls", "refuse"):
        options.update(tls_context=context(), require_starttls=True)
    if mode == "plain":
        options["auth_require_tls"] = False
    ssl_context = context() if mode == "smtps" else None
    server = await loop.create_server(lambda: kind(Handler(), **options), "127.0.0.1", port, ssl=ssl_context)
    print(f"listening on 127.0.0.1:{port}", flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
