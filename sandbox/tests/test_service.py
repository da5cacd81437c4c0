"""Authentication, renderings, the request log, faults, persistence and the seeded data."""
import base64
import http.client
import json
import os
import shutil
import tempfile
import unittest

from tests.harness import KSEF, Sandbox, SandboxTest, b64, new_id, sample

LEGAL_FORMS = ["prosta spółka akcyjna", "spółka akcyjna", "spółka cywilna", "spółka jawna",
               "spółka komandytowa", "spółka komandytowo-akcyjna", "S.A.", "s.c.", "sp.j.",
               "sp.k.", "SA", "sp. z o.o.", "Sp. z o. o.", "sp.zoo",
               "spółka z ograniczoną odpowiedzialnością", "Sp. z o.o. sp.k."]


class Authentication(SandboxTest):
    def test_every_service_path_needs_the_right_basic_credentials(self):
        wrong = "Basic " + base64.b64encode(b"demo:wrong").decode()
        for auth in (None, wrong, "Bearer demo-key", "Basic !!!"):
            for method, path in (("GET", "/api/box/upload/invoice/x"),
                                 ("POST", "/api-test/invoice/metadata"),
                                 ("GET", "/api/nothing")):
                with self.subTest(auth=auth, path=path):
                    status, ctype, body = self.sb.call(method, path, {}, auth=auth)
                    self.assertEqual((status, ctype), (401, "application/json"))
                    self.assertEqual(json.loads(body)["error"]["code"], 401)

    def test_unknown_paths_and_methods(self):
        self.assertError(self.sb.json("GET", "/api/box/upload"), 404, 404)
        self.assertError(self.sb.json("GET", "/other/invoice/metadata"), 404, 404)
        self.assertError(self.sb.json("GET", "/api/invoice/metadata"), 405, 405)

    def test_request_log_keeps_everything_but_the_authorization(self):
        self.sb.inspect("DELETE", "/requests")
        body = {"subjectType": "Subject2", "pageOffset": 0}
        self.sb.call("POST", "/api/invoice/metadata?x=1&y=%2F", body,
                     headers={"User-Agent": "probe/1"})
        self.sb.call("GET", "/api/box/upload/batch/z", auth=None)
        wrong = "Basic " + base64.b64encode(b"demo:wrong").decode()
        self.sb.call("POST", "/api/box/upload/batch", b"\xff\x00", "application/zip", auth=wrong)
        first, second, third = self.sb.inspect("GET", "/requests")
        self.assertEqual((first["method"], first["path"], first["status"]),
                         ("POST", "/api/invoice/metadata?x=1&y=%2F", 400))
        self.assertEqual(json.loads(first["body"]), body)
        self.assertEqual(first["headers"]["User-Agent"], "probe/1")
        self.assertEqual([r["authorization"] for r in (first, second, third)],
                         ["valid", "absent", "invalid"])
        self.assertIsNone(third["body"])
        self.assertEqual(base64.b64decode(third["bodyBase64"]), b"\xff\x00")
        log = json.dumps([first, second, third])
        self.assertNotIn("Authorization", log)
        self.assertNotIn("demo-key", log)


class Renderings(SandboxTest):
    def visualize(self, path, body):
        return self.sb.call("POST", path, body)

    def invoice(self, fmt="html", lang="pl", xml=None, number=None):
        body = {"offline": number is None, "invoiceData": b64(xml or sample("invoice.xml")),
                "outputFormat": fmt, "outputLanguage": lang}
        if number:
            body["invoiceKsefNumber"] = number
        return self.visualize("/api/invoice/visualize", body)

    def test_invoice_html_in_both_languages(self):
        number = "5260250274-20261201-0A1B2C3D4E5F-44"
        for lang, labels in (("pl", ["Sprzedawca", "Nabywca", "Wartość brutto"]),
                             ("en", ["Seller", "Buyer", "Gross amount"])):
            with self.subTest(lang):
                status, ctype, body = self.invoice("html", lang, number=number)
                self.assertEqual((status, ctype), (200, "text/html; charset=utf-8"))
                page = body.decode("utf-8")
                for text in labels + ["ŁÓDŹ ŻÓŁW Spółka Jawna", "FV/12/2026", number,
                                      "Mąka pszenna typ 650", "3836.58 PLN"]:
                    self.assertIn(text, page)
        _, _, offline = self.invoice("html", "en")
        self.assertIn("<td>offline</td>", offline.decode())

    def test_names_are_escaped_in_html(self):
        xml = sample("invoice.xml").replace("ŁÓDŹ ŻÓŁW Spółka Jawna".encode(),
                                            b"&lt;b&gt;Bold&lt;/b&gt; &amp; &quot;Co&quot;")
        _, _, body = self.invoice("html", "en", xml=xml)
        self.assertIn("&lt;b&gt;Bold&lt;/b&gt; &amp; &quot;Co&quot;", body.decode())
        self.assertNotIn("<b>Bold", body.decode())

    def test_invoice_pdf_uses_an_embedded_unicode_font(self):
        status, ctype, body = self.invoice("pdf", "pl", number="5260250274-20261201-0A1B2C3D4E5F-44")
        self.assertEqual((status, ctype), (200, "application/pdf"))
        self.assertTrue(body.startswith(b"%PDF-"))
        self.assertTrue(body.rstrip().endswith(b"%%EOF"))
        self.assertIn(b"DejaVuSans", body)
        self.assertIn(b"/Title (Faktura VAT FV/12/2026)", body)
        self.assertIn(b"/Subject (5260250274-20261201-0A1B2C3D4E5F-44)", body)

    def test_upo_renderings(self):
        for fmt, ctype, probe in (("html", "text/html; charset=utf-8",
                                   "Urzędowe Poświadczenie Odbioru".encode()),
                                  ("pdf", "application/pdf", b"%PDF-")):
            with self.subTest(fmt):
                status, got, body = self.visualize("/api/invoice/upo/visualize", {
                    "upoData": b64(sample("upo.xml")), "outputFormat": fmt,
                    "outputLanguage": "pl"})
                self.assertEqual((status, got), (200, ctype))
                self.assertIn(probe, body)
        _, _, page = self.visualize("/api/invoice/upo/visualize", {
            "upoData": b64(sample("upo.xml")), "outputFormat": "html", "outputLanguage": "en"})
        for text in ("Official Confirmation of Receipt", "5260250274-20261201-0A1B2C3D4E5F-44",
                     "20261201-SO-3F2A1B0C9D-8E7F6A5B4C-1D"):
            self.assertIn(text, page.decode())

    def test_bad_rendering_requests(self):
        good = {"offline": True, "invoiceData": b64(sample("invoice.xml")),
                "outputFormat": "pdf", "outputLanguage": "en"}
        cases = [
            ("/api/invoice/visualize", {**good, "outputFormat": "xml"}, "outputFormat"),
            ("/api/invoice/visualize", {**good, "outputFormat": "PDF"}, "outputFormat"),
            ("/api/invoice/visualize", {**good, "outputLanguage": "de"}, "outputLanguage"),
            ("/api/invoice/visualize", {**good, "invoiceData": "%%%"}, "Base64"),
            ("/api/invoice/visualize", {**good, "invoiceData": b64(b"<a>")}, "well-formed"),
            ("/api/invoice/visualize", {**good, "invoiceData": ""}, "empty"),
            ("/api/invoice/visualize", {**good, "invoiceKsefNumber": "123"}, "KSeF"),
            ("/api/invoice/visualize", {**good, "offline": None}, "offline"),
            ("/api/invoice/upo/visualize", {"upoData": b64(sample("invoice.xml")),
                                            "outputFormat": "html", "outputLanguage": "pl"},
             "UPO"),
            ("/api/invoice/upo/visualize", {"upoData": b64(b"<<"), "outputFormat": "html",
                                            "outputLanguage": "pl"}, "well-formed"),
            ("/api/invoice/upo/visualize", {"upoData": b64(sample("upo.xml")),
                                            "outputFormat": "html"}, "outputLanguage"),
        ]
        for path, body, mention in cases:
            with self.subTest(mention=mention, body=str(body)[:60]):
                status, _, data = self.visualize(path, body)
                self.assertEqual(status, 400)
                self.assertIn(mention, json.loads(data)["error"]["details"])


class Faults(SandboxTest):
    ARGS = ("--ready-after", "0")

    def test_injected_answer_then_normal_service(self):
        self.sb.inspect("POST", "/faults", [{"match": "/invoice/metadata", "status": 500,
                                             "contentType": "text/html",
                                             "body": "<h1>down</h1>", "times": 2}])
        for _ in range(2):
            self.assertEqual(self.sb.call("POST", "/api/invoice/metadata", {}),
                             (500, "text/html", b"<h1>down</h1>"))
        self.assertEqual(self.sb.call("POST", "/api/invoice/metadata", {})[0], 400)
        self.assertEqual(self.sb.inspect("GET", "/faults"), [])

    def test_method_filter_and_default_error_body(self):
        self.sb.inspect("POST", "/faults", {"match": "/box/upload/invoice/", "method": "GET",
                                            "status": 503, "times": None})
        for _ in range(3):
            self.assertError(self.sb.json("GET", "/api/box/upload/invoice/x"), 503, 503)
        self.assertEqual(len(self.sb.inspect("GET", "/faults")), 1)
        self.sb.inspect("DELETE", "/faults")
        self.assertError(self.sb.json("GET", "/api/box/upload/invoice/x"), 404, 404)

    def raw(self, path):
        conn = http.client.HTTPConnection("127.0.0.1", self.sb.port, timeout=10)
        try:
            conn.request("GET", path)
            return conn.getresponse().read()
        finally:
            conn.close()

    def test_reset_and_truncate_break_the_answer(self):
        self.sb.inspect("POST", "/faults", [{"match": "/r", "action": "reset"},
                                            {"match": "/t", "action": "truncate",
                                             "status": 200, "body": "0123456789"}])
        with self.assertRaises((ConnectionError, http.client.HTTPException)):
            self.raw("/api/r")
        with self.assertRaises(http.client.IncompleteRead):
            self.raw("/api/t")
        self.assertEqual([r["fault"] for r in self.sb.inspect("GET", "/requests")],
                         ["reset", "truncate"])

    def test_bad_fault_specs_are_refused(self):
        for spec in ({"status": 500}, {"match": "/x", "action": "explode"},
                     {"match": "/x", "times": "2"}):
            status, _, _ = self.sb.call("POST", "/_sandbox/faults", spec, auth=None)
            self.assertEqual(status, 400)


class Persistence(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="brisval-sandbox-test-")
        self.addCleanup(shutil.rmtree, self.dir)

    def upload(self, sb, upload_id):
        sb.json("POST", "/api/box/upload/invoice", {
            "uploadId": upload_id, "offline": False, "notify": False, "upo": True,
            "invoiceData": b64(sample("invoice.xml"))})

    def test_uploads_and_jobs_survive_a_restart_with_data_dir(self):
        upload_id = new_id() + "/../../escape"
        sb = Sandbox("--data", self.dir, "--ready-after", "1")
        try:
            self.upload(sb, upload_id)
            path = "/api/box/upload/invoice/" + upload_id.replace("/", "%2F")
            self.assertEqual(sb.json("GET", path)[1]["error"]["code"], 100)
            count = sb.inspect("GET", "/info")["invoiceCount"]
        finally:
            sb.stop()
        self.assertEqual(sorted(os.listdir(self.dir)), ["invoices", "jobs"])
        sb = Sandbox("--data", self.dir, "--ready-after", "1")
        try:
            status, outcome = sb.json("GET", path)
            self.assertEqual(status, 200, outcome)
            self.assertEqual(sb.inspect("GET", "/info")["invoiceCount"], count)
            numbers = [r["ksefNumber"] for r in sb.inspect("GET", "/invoices")]
            self.assertIn(outcome["invoiceInfo"]["ksefNumber"], numbers)
            sb.inspect("POST", "/reset")
            self.assertEqual(sb.json("GET", path)[0], 404)
        finally:
            sb.stop()
        self.assertEqual(os.listdir(os.path.join(self.dir, "jobs")), [])

    def test_damaged_files_are_skipped(self):
        os.makedirs(os.path.join(self.dir, "jobs"))
        with open(os.path.join(self.dir, "jobs", "x.json"), "w") as f:
            f.write("{not json")
        sb = Sandbox("--data", self.dir, quiet=False)
        try:
            self.assertEqual(sb.inspect("GET", "/info")["dataDir"], self.dir)
        finally:
            err = sb.stop()
        self.assertIn("skipping", err)
        self.assertIn("x.json", err)

    def test_memory_only_without_data_dir(self):
        upload_id = new_id()
        sb = Sandbox()
        try:
            self.upload(sb, upload_id)
            seeded = [r["ksefNumber"] for r in sb.inspect("GET", "/invoices")]
        finally:
            sb.stop()
        sb = Sandbox()
        try:
            self.assertEqual(sb.json("GET", f"/api/box/upload/invoice/{upload_id}")[0], 404)
            again = [r["ksefNumber"] for r in sb.inspect("GET", "/invoices")]
        finally:
            sb.stop()
        # The seeded invoices are the same on every start; the upload is gone.
        self.assertEqual(again, seeded[:-1])


class Seeds(SandboxTest):
    def test_seeded_companies_cover_legal_forms_and_awkward_names(self):
        rows = self.sb.inspect("GET", "/invoices")
        self.assertGreaterEqual(len(rows), 40)
        names = {r["seller"]["name"] for r in rows} | {r["buyer"]["name"] for r in rows}
        for form in LEGAL_FORMS:
            self.assertTrue(any(n.endswith(form) for n in names), form)
        for probe in ('"', ";", ",", "\n", "/", "\\", ":", "ŁÓDŹ", "ŻÓŁW", "&", "<"):
            self.assertTrue(any(probe in n for n in names), probe)
        self.assertTrue(any(n.startswith(" ") for n in names))
        self.assertTrue(any(len(n) > 200 for n in names))
        self.assertIn(".,;-!?", names)
        for r in rows:
            self.assertRegex(r["ksefNumber"], KSEF)
            self.assertTrue(r["ksefNumber"].startswith(r["seller"]["nip"] + "-"))

    def test_seed_count_and_seed_options(self):
        sb = Sandbox("--seed-count", "5", "--seed", "7")
        try:
            rows = sb.inspect("GET", "/invoices")
        finally:
            sb.stop()
        self.assertEqual(len(rows), 5)
        mine = {r["ksefNumber"] for r in self.sb.inspect("GET", "/invoices")}
        self.assertFalse(mine & {r["ksefNumber"] for r in rows})


if __name__ == "__main__":
    unittest.main()


class RequestLogLines(unittest.TestCase):
    def test_one_line_per_request_without_credentials(self):
        sb = Sandbox(quiet=False)
        try:
            sb.call("POST", "/api/invoice/metadata?q=%01", {"x": 1})
            sb.call("GET", "/api/box/upload/invoice/u", auth="Basic c2VjcmV0OnNlY3JldA==")
            sb.call("GET", "/_sandbox/info", auth=None)
        finally:
            err = sb.stop()
        self.assertEqual(err.splitlines(), ["POST /api/invoice/metadata?q=%01 400",
                                            "GET /api/box/upload/invoice/u 401",
                                            "GET /_sandbox/info 200"])


class RenderEverySeededInvoice(SandboxTest):
    ARGS = ("--ready-after", "0")

    def test_awkward_names_render_in_both_formats(self):
        import io
        import zipfile
        archives = []
        self.sb.inspect("POST", "/config", {"maxRangeDays": 0})
        for subject in ("Subject1", "Subject2"):
            download_id = new_id()
            self.sb.json("POST", "/api/box/download/invoices", {
                "downloadId": download_id, "notify": False, "subjectType": subject,
                "range": {"from": "2000-01-01T00:00:00Z", "to": "2099-01-01T00:00:00Z"}})
            status, _, data = self.sb.call("GET", f"/api/box/download/invoices/{download_id}")
            archives.append(zipfile.ZipFile(io.BytesIO(data)))
        self.sb.inspect("POST", "/config", {"maxRangeDays": 93})
        names = [(a, n) for a in archives for n in a.namelist() if n.endswith(".xml")]
        self.assertEqual(len(names), len(self.sb.inspect("GET", "/invoices")))
        for archive, name in names:
            for fmt in ("html", "pdf"):
                status, _, body = self.sb.call("POST", "/api/invoice/visualize", {
                    "offline": False, "invoiceKsefNumber": name[:-4], "outputFormat": fmt,
                    "outputLanguage": "pl", "invoiceData": b64(archive.read(name))})
                self.assertEqual(status, 200, (name, fmt, body[:300]))
