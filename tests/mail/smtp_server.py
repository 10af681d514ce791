#!/usr/bin/python3
"""A mail server on 127.0.0.1 for the tests: stores every message it accepts and every login attempt.

usage: smtp_server.py FOLDER MODE [--reject ADDR]... [--cert CERT --key KEY --user U --password P]

MODE plain: no encryption, no login offered over it. MODE tls: STARTTLS, and AUTH (PLAIN, LOGIN)
only after it, with the user and password given. Prints the port on the first line of standard
output once the server answers, then runs until standard input closes.
Each accepted message becomes FOLDER/N.eml with FOLDER/N.env (MAIL FROM on line 1, then the
recipients); each login attempt appends "user<TAB>ok|fail<TAB>tls|plain" to FOLDER/auth.log.
"""
import argparse
import logging
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Handler:
    def __init__(self, folder, reject):
        self.folder = folder
        self.reject = {r.lower() for r in reject}
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in self.reject:
            return "550 5.1.1 mailbox unavailable"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, str(self.count))
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".env", "w") as f:
            f.write(envelope.mail_from + "\n" + "\n".join(envelope.rcpt_tos) + "\n")
        os.rename(base + ".eml.part", base + ".eml")
        return "250 Message accepted"


def main():
    # A client that refuses the test certificate is an expected case, not a traceback to print.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    ap = argparse.ArgumentParser()
    ap.add_argument("folder")
    ap.add_argument("mode", choices=["plain", "tls"])
    ap.add_argument("--reject", action="append", default=[])
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user", default="")
    ap.add_argument("--password", default="")
    a = ap.parse_args()
    os.makedirs(a.folder, exist_ok=True)
    log = os.path.join(a.folder, "auth.log")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = isinstance(auth_data, LoginPassword) and auth_data.login.decode() == a.user \
            and auth_data.password.decode() == a.password
        with open(log, "a") as f:
            login = auth_data.login.decode() if isinstance(auth_data, LoginPassword) else "?"
            f.write("%s\t%s\t%s\n" % (login, "ok" if ok else "fail",
                                      "tls" if session.ssl is not None else "plain"))
        # Not handled here: the server answers a failure with 535 itself.
        return AuthResult(success=ok, handled=False)

    kwargs = dict(authenticator=authenticator, auth_require_tls=False)
    if a.mode == "tls":
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(a.cert, a.key)
        kwargs.update(tls_context=ctx, require_starttls=True, auth_require_tls=True, auth_required=True)
    port = free_port()
    controller = Controller(Handler(a.folder, a.reject), hostname="127.0.0.1", port=port, **kwargs)
    controller.start()
    print(port, flush=True)
    try:
        sys.stdin.read()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
