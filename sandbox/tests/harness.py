"""Runs the sandbox as a child process on a free port and talks to it over HTTP."""
import base64
import io
import json
import os
import re
import subprocess
import unittest
import urllib.error
import urllib.request
import uuid
import zipfile

SANDBOX_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = os.path.join(SANDBOX_DIR, "brisval-sandbox")
SAMPLES = os.path.join(SANDBOX_DIR, "samples")
AUTH = "Basic " + base64.b64encode(b"demo:demo-key").decode()
KSEF = re.compile(r"^\d{10}-\d{8}-[0-9A-F]{12}-[0-9A-F]{2}$")
RFC3339 = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?(Z|[+-]\d{2}:\d{2})$")


def sample(*parts):
    with open(os.path.join(SAMPLES, *parts), "rb") as f:
        return f.read()


class Sandbox:
    def __init__(self, *args, quiet=True):
        flags = ["--quiet"] if quiet else []
        self.proc = subprocess.Popen([PROGRAM, "--port", "0", *flags, *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.port = None
        for line in self.proc.stdout:
            m = re.search(rb"listening on http://127\.0\.0\.1:(\d+)", line)
            if m:
                self.port = int(m.group(1))
                break
        if self.port is None:
            self.proc.kill()
            raise RuntimeError("sandbox did not start: " + self.proc.stderr.read().decode())
        self.base = f"http://127.0.0.1:{self.port}"

    def stop(self):
        """Ends the sandbox and returns what it wrote to standard error."""
        self.proc.terminate()
        _, err = self.proc.communicate(timeout=10)
        return err.decode()

    def call(self, method, path, body=None, content_type="application/json", auth=AUTH,
             headers=None):
        """Returns (status, content type, body bytes)."""
        data = body
        if isinstance(body, (dict, list)):
            data = json.dumps(body).encode()
        req = urllib.request.Request(self.base + path, data=data, method=method)
        if data is not None and content_type:
            req.add_header("Content-Type", content_type)
        if auth:
            req.add_header("Authorization", auth)
        for k, v in (headers or {}).items():
            req.add_header(k, v)
        try:
            with urllib.request.urlopen(req, timeout=30) as resp:
                return resp.status, resp.headers.get("Content-Type"), resp.read()
        except urllib.error.HTTPError as e:
            with e:
                return e.code, e.headers.get("Content-Type"), e.read()

    def json(self, method, path, body=None, **kw):
        status, _, data = self.call(method, path, body, **kw)
        return status, json.loads(data) if data else None

    def inspect(self, method, path, body=None):
        return self.json(method, "/_sandbox" + path, body, auth=None)[1]


class SandboxTest(unittest.TestCase):
    """One sandbox per test class, reset before every test."""
    ARGS = ()

    @classmethod
    def setUpClass(cls):
        cls.sb = Sandbox(*cls.ARGS)

    @classmethod
    def tearDownClass(cls):
        cls.sb.stop()

    def setUp(self):
        self.sb.inspect("POST", "/reset")

    def assertError(self, reply, http_status, code=None, mentions=None):
        status, body = reply
        self.assertEqual(status, http_status, body)
        self.assertEqual(set(body), {"error"})
        self.assertIsInstance(body["error"]["code"], int)
        self.assertIsInstance(body["error"]["description"], str)
        if code is not None:
            self.assertEqual(body["error"]["code"], code)
        if mentions is not None:
            self.assertIn(mentions, body["error"].get("details", ""))


def new_id():
    return str(uuid.uuid4())


def b64(data):
    return base64.b64encode(data).decode()


def zip_of(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buffer.getvalue()


def multipart(parts, boundary="XbOuNdArY42"):
    """parts: (name, filename or None, content type, bytes)."""
    out = b""
    for name, filename, ctype, data in parts:
        disp = f'form-data; name="{name}"' + (f'; filename="{filename}"' if filename else "")
        out += (f"--{boundary}\r\nContent-Disposition: {disp}\r\n"
                f"Content-Type: {ctype}\r\n\r\n").encode() + data + b"\r\n"
    return out + f"--{boundary}--\r\n".encode(), f"multipart/form-data; boundary={boundary}"
