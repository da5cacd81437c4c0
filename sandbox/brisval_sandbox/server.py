"""HTTP front of the sandbox: Basic auth, the request log, injected faults, inspection."""
import argparse
import base64
import binascii
import datetime as dt
import hmac
import json
import os
import signal
import socket
import struct
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

from . import seed
from .service import Service, Settings, archive_record, error_response, json_response
from .store import Store
from .wire import RequestError, parse_timestamp

PREFIXES = ("/api-test", "/api")
INSPECT = "/_sandbox"
MAX_LOGGED = 5000


class Faults:
    """Injected faults: each matches a path substring (and a method, when given)."""

    ACTIONS = ("respond", "reset", "stall", "truncate", "delay")

    def __init__(self):
        self.lock = threading.Lock()
        self.items = []

    def add(self, spec):
        if not isinstance(spec, dict) or not isinstance(spec.get("match"), str):
            raise ValueError("a fault needs a string 'match'")
        action = spec.get("action", "respond")
        if action not in self.ACTIONS:
            raise ValueError(f"unknown fault action {action!r}")
        fault = {"match": spec["match"], "method": spec.get("method"), "action": action,
                 "status": int(spec.get("status", 500)),
                 "contentType": spec.get("contentType", "application/json"),
                 "body": spec.get("body"), "headers": dict(spec.get("headers", {})),
                 "seconds": float(spec.get("seconds", 30 if action == "stall" else 0)),
                 "times": spec.get("times", 1)}
        if fault["times"] is not None and not isinstance(fault["times"], int):
            raise ValueError("'times' must be an integer or null")
        with self.lock:
            self.items.append(fault)

    def take(self, method, path):
        """The first matching fault, counted down; None when nothing matches."""
        with self.lock:
            for fault in self.items:
                if fault["match"] in path and fault["method"] in (None, method):
                    if fault["times"] is not None:
                        fault["times"] -= 1
                        if fault["times"] <= 0:
                            self.items.remove(fault)
                    return dict(fault)
        return None

    def listing(self):
        with self.lock:
            return [dict(f) for f in self.items]

    def clear(self):
        with self.lock:
            self.items.clear()


class Sandbox:
    """Everything one running sandbox holds."""

    def __init__(self, args):
        self.key_id, self.key = args.key_id, args.key
        self.quiet = args.quiet
        zone = _zone(args.zone)
        self.store = Store(args.data, args.seed_count, args.seed, zone)
        self.settings = Settings(args.ready_after, args.row_limit, args.max_range_days,
                                 seed.OWN_NIP)
        self.service = Service(self.store, self.settings)
        self.faults = Faults()
        self.max_body = args.max_body_mb * 1024 * 1024
        self.log_lock = threading.Lock()
        self.requests = []

    def check_auth(self, header):
        """'absent', 'valid' or 'invalid' for an Authorization header value."""
        if header is None:
            return "absent"
        scheme, _, value = header.partition(" ")
        if scheme.lower() != "basic":
            return "invalid"
        try:
            user, sep, password = base64.b64decode(value.strip(), validate=True) \
                .decode("utf-8").partition(":")
        except (binascii.Error, UnicodeDecodeError):
            return "invalid"
        ok = sep and hmac.compare_digest(user.encode(), self.key_id.encode()) \
            and hmac.compare_digest(password.encode(), self.key.encode())
        return "valid" if ok else "invalid"

    def record(self, entry):
        with self.log_lock:
            self.requests.append(entry)
            del self.requests[:-MAX_LOGGED]

    def info(self):
        return {"keyId": self.key_id, "ownCompany": {"nip": seed.OWN_NIP,
                                                      "name": seed.OWN_COMPANY[0]},
                "readyAfter": self.settings.ready_after, "rowLimit": self.settings.row_limit,
                "maxRangeDays": self.settings.max_range_days,
                "invoiceCount": len(self.store.invoices),
                "prefixes": list(PREFIXES), "dataDir": self.store.data_dir}


def _zone(name):
    if name.upper() == "UTC":
        return dt.timezone.utc
    try:
        from zoneinfo import ZoneInfo
        return ZoneInfo(name)
    except Exception:  # no time zone data: fall back to UTC
        return dt.timezone.utc


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "brisval-sandbox"
    sandbox = None  # set by make_server

    def log_message(self, format, *args):  # the one-line log is written by _log_line
        pass

    def do_GET(self):
        self._handle()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_GET

    # -- transport ------------------------------------------------------------------------

    def _read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks, total = [], 0
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                total += size
                if total > self.sandbox.max_body:
                    raise OverflowError
                chunks.append(self.rfile.read(size))
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        if length < 0 or length > self.sandbox.max_body:
            raise OverflowError
        return self.rfile.read(length)

    def _send(self, response, extra_headers=None):
        # Logged before the answer leaves: a caller that stops the sandbox as soon as it has
        # its answer must still find the line.
        self._log_line(response.status)
        self.send_response(response.status)
        self.send_header("Content-Type", response.content_type)
        self.send_header("Content-Length", str(len(response.body)))
        for name, value in (extra_headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(response.body)

    def _log_line(self, status):
        if not self.sandbox.quiet:
            path = "".join(c if c.isprintable() else f"\\x{ord(c):02x}" for c in self.path)
            sys.stderr.write(f"{self.command} {path} {status if status else '-'}\n")
            sys.stderr.flush()

    # -- one request ----------------------------------------------------------------------

    def _handle(self):
        path = urlsplit(self.path).path
        try:
            body = self._read_body()
        except (OverflowError, ValueError):
            self.close_connection = True
            self._send(error_response(RequestError(413, 413, "Payload too large",
                                                   "the request body is too large or malformed")))
            return
        if path == INSPECT or path.startswith(INSPECT + "/"):
            self._inspect(path, body)
            return
        auth = self.sandbox.check_auth(self.headers.get("Authorization"))
        entry = {"method": self.command, "path": self.path,
                 "headers": {k: v for k, v in self.headers.items()
                             if k.lower() != "authorization"},
                 "authorization": auth, "body": _text_or_none(body),
                 "bodyBase64": base64.b64encode(body).decode("ascii"), "status": None,
                 "time": dt.datetime.now(dt.timezone.utc).isoformat()}
        self.sandbox.record(entry)
        fault = self.sandbox.faults.take(self.command, self.path)
        if fault and fault["action"] != "delay":
            entry["status"] = self._fault(fault)
            entry["fault"] = fault["action"]
            self._log_line(entry["status"])
            return
        if fault:
            time.sleep(fault["seconds"])
        try:
            response, headers = self._service(path, auth, body)
        except Exception as e:  # a fault of the sandbox itself: answer it, keep serving
            sys.stderr.write(f"brisval-sandbox: internal error: {e!r}\n")
            response, headers = error_response(RequestError(
                500, 500, "Internal error", f"{type(e).__name__}: {e}")), {}
        entry["status"] = response.status
        self._send(response, headers)

    def _service(self, path, auth, body):
        if auth != "valid":
            return error_response(RequestError(
                401, 401, "Unauthorized", "missing or wrong API key identifier or key")), \
                {"WWW-Authenticate": 'Basic realm="brisval-sandbox"'}
        for prefix in PREFIXES:
            if path.startswith(prefix + "/"):
                rest = path[len(prefix):]
                return self.sandbox.service.dispatch(self.command, rest,
                                                     self.headers.get("Content-Type"), body), {}
        return error_response(RequestError(404, 404, "Not found",
                                           f"no service at {path}; use /api or /api-test")), {}

    def _fault(self, fault):
        self.close_connection = True
        if fault["action"] in ("reset", "stall"):
            time.sleep(fault["seconds"])
            # Close with RST rather than an orderly FIN.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            return None
        body = fault["body"]
        if body is None:
            body = json.dumps({"error": {"code": fault["status"],
                                         "description": "Injected fault"}})
        data = body.encode("utf-8") if isinstance(body, str) else json.dumps(body).encode()
        self.send_response(fault["status"])
        self.send_header("Content-Type", fault["contentType"])
        self.send_header("Content-Length", str(len(data)))
        for name, value in fault["headers"].items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data[:len(data) // 2] if fault["action"] == "truncate" else data)
        return fault["status"]

    # -- inspection endpoints (no auth; the server listens on 127.0.0.1 only) -------------

    def _inspect(self, path, body):
        sandbox = self.sandbox
        route = (self.command, path[len(INSPECT):])
        try:
            if route == ("GET", "/requests"):
                with sandbox.log_lock:
                    reply = json_response(list(sandbox.requests))
            elif route == ("DELETE", "/requests"):
                with sandbox.log_lock:
                    sandbox.requests.clear()
                reply = json_response({"result": True})
            elif route == ("POST", "/reset"):
                sandbox.store.reset()
                sandbox.faults.clear()
                with sandbox.log_lock:
                    sandbox.requests.clear()
                reply = json_response({"result": True})
            elif route == ("GET", "/faults"):
                reply = json_response(sandbox.faults.listing())
            elif route == ("POST", "/faults"):
                specs = json.loads(body or b"null")
                for spec in specs if isinstance(specs, list) else [specs]:
                    sandbox.faults.add(spec)
                reply = json_response({"result": True})
            elif route == ("DELETE", "/faults"):
                sandbox.faults.clear()
                reply = json_response({"result": True})
            elif route == ("GET", "/info"):
                reply = json_response(sandbox.info())
            elif route == ("POST", "/config"):
                self._configure(json.loads(body or b"{}"))
                reply = json_response(sandbox.info())
            elif route == ("GET", "/invoices"):
                with sandbox.store.lock:
                    rows = sorted(sandbox.store.invoices.values(), key=lambda e: (
                        parse_timestamp(e["acquisitionDate"]), e["ksefNumber"]))
                reply = json_response([archive_record(e) for e in rows])
            else:
                reply = error_response(RequestError(404, 404, "Not found",
                                                    f"no inspection endpoint {route[0]} {path}"))
        except (ValueError, TypeError) as e:
            reply = error_response(RequestError(400, 400, "Bad request", str(e)))
        self._send(reply)
        return reply.status

    def _configure(self, changes):
        settings = self.sandbox.settings
        for key, attr in (("readyAfter", "ready_after"), ("rowLimit", "row_limit"),
                          ("maxRangeDays", "max_range_days")):
            if key in changes:
                value = changes[key]
                if not isinstance(value, int) or isinstance(value, bool) or value < 0:
                    raise ValueError(f"{key} must be a non-negative integer")
                setattr(settings, attr, value)


def _text_or_none(body):
    try:
        return body.decode("utf-8")
    except UnicodeDecodeError:
        return None


def parse_args(argv):
    p = argparse.ArgumentParser(prog="brisval-sandbox",
                                description="Local stand-in for the Brisval service.")
    p.add_argument("--port", type=int, default=18089,
                   help="port on 127.0.0.1 (default 18089; 0 picks a free one)")
    p.add_argument("--key-id", default="demo", help="API key identifier (default demo)")
    p.add_argument("--key", default="demo-key", help="API key (default demo-key)")
    p.add_argument("--ready-after", type=int, default=1,
                   help="status polls answered 'not finished' before a job is done")
    p.add_argument("--data", help="directory that keeps uploads and jobs between runs")
    p.add_argument("--row-limit", type=int, default=1000,
                   help="most metadata rows served for one range (default 1000)")
    p.add_argument("--max-range-days", type=int, default=93,
                   help="longest time range in days, 0 for no limit (default 93)")
    p.add_argument("--seed-count", type=int, default=48,
                   help="number of seeded sample invoices (default 48)")
    p.add_argument("--seed", type=int, default=2026, help="seed of the sample data")
    p.add_argument("--zone", default="Europe/Warsaw",
                   help="time zone of the service's timestamps (default Europe/Warsaw)")
    p.add_argument("--max-body-mb", type=int, default=64, help="largest request body")
    p.add_argument("--quiet", action="store_true", help="no per-request log lines")
    args = p.parse_args(argv)
    for name in ("ready_after", "row_limit", "max_range_days", "seed_count"):
        if getattr(args, name) < 0:
            p.error(f"--{name.replace('_', '-')} must not be negative")
    if not 0 <= args.port <= 65535:
        p.error("--port must lie between 0 and 65535")
    return args


def make_server(args):
    sandbox = Sandbox(args)
    handler = type("BoundHandler", (Handler,), {"sandbox": sandbox})
    server = ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    server.daemon_threads = True
    return server, sandbox


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    try:
        server, sandbox = make_server(args)
    except OSError as e:
        sys.stderr.write(f"brisval-sandbox: cannot listen on 127.0.0.1:{args.port}: {e}\n")
        return 1
    port = server.server_address[1]
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    # The "listening" line comes last on standard output, in one write: callers wait for it
    # and may close the stream then. Later output to standard output goes to standard error.
    banner = (f"brisval-sandbox: key id {args.key_id!r}, key {args.key!r}; "
              f"{len(sandbox.store.invoices)} invoices; own company NIP {seed.OWN_NIP}\n"
              f"brisval-sandbox: service at http://127.0.0.1:{port}/api and /api-test, "
              f"inspection at http://127.0.0.1:{port}{INSPECT}/\n"
              f"brisval-sandbox listening on http://127.0.0.1:{port}\n").encode()
    try:
        sys.stdout.flush()
        os.write(sys.stdout.fileno(), banner)
    except OSError:
        pass
    os.dup2(sys.stderr.fileno(), sys.stdout.fileno())
    try:
        server.serve_forever()
    except (KeyboardInterrupt, SystemExit):
        pass
    finally:
        server.server_close()
    return 0
