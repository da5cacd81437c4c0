"""Invoice and batch uploads: jobs, polling codes, InvoiceInfo, UPO."""
import base64
import datetime as dt
import unittest
import xml.etree.ElementTree as ET

from tests.harness import (KSEF, RFC3339, SandboxTest, b64, multipart, new_id, sample,
                           zip_of)

OWN_NIP = "5260250274"


class InvoiceUpload(SandboxTest):
    ARGS = ("--ready-after", "2")

    def upload(self, xml, upo=True, upload_id=None, **extra):
        upload_id = upload_id or new_id()
        body = {"uploadId": upload_id, "offline": False, "notify": False,
                "invoiceData": b64(xml), **extra}
        if upo is not None:
            body["upo"] = upo
        self.assertEqual(self.sb.json("POST", "/api/box/upload/invoice", body),
                         (200, {"result": True}))
        return upload_id

    def finish(self, path):
        self.assertError(self.sb.json("GET", path), 400, 100)
        self.assertError(self.sb.json("GET", path), 400, 150)
        status, outcome = self.sb.json("GET", path)
        self.assertEqual(status, 200, outcome)
        return outcome

    def test_accepted_invoice_polls_100_then_150_then_outcome_with_upo(self):
        upload_id = self.upload(sample("invoice.xml"))
        outcome = self.finish(f"/api/box/upload/invoice/{upload_id}")
        self.assertEqual(outcome["uploadId"], upload_id)
        self.assertRegex(outcome["sessionId"], r"^\d{8}-SO-[0-9A-F]{10}-[0-9A-F]{10}-[0-9A-F]{2}$")
        info = outcome["invoiceInfo"]
        self.assertEqual(info["status"]["code"], 200)
        self.assertEqual(info["invoiceNumber"], "FV/12/2026")
        self.assertRegex(info["ksefNumber"], KSEF)
        self.assertRegex(info["acquisitionDate"], RFC3339)
        acquired = dt.datetime.fromisoformat(info["acquisitionDate"])
        self.assertIsNotNone(acquired.tzinfo)
        self.assertEqual(info["ksefNumber"][:19], f"{OWN_NIP}-{acquired:%Y%m%d}")
        self.assertNotIn("ordinal", info)
        upo = ET.fromstring(base64.b64decode(outcome["upo"], validate=True))
        ns = {"u": "http://upo.schematy.mf.gov.pl/KSeF/v4-3"}
        self.assertEqual(upo.findtext("u:Dokument/u:NumerKSeFDokumentu", namespaces=ns),
                         info["ksefNumber"])
        self.assertEqual(upo.findtext("u:NumerReferencyjnySesji", namespaces=ns),
                         outcome["sessionId"])
        # Finished jobs keep answering with their outcome.
        self.assertEqual(self.sb.json("GET", f"/api/box/upload/invoice/{upload_id}"),
                         (200, outcome))

    def test_upo_only_when_asked(self):
        for upo in (False, None):
            upload_id = self.upload(sample("invoice.xml"), upo=upo)
            outcome = self.finish(f"/api/box/upload/invoice/{upload_id}")
            self.assertEqual(outcome["invoiceInfo"]["status"]["code"], 200)
            self.assertNotIn("upo", outcome)

    def test_rejected_documents_give_status_450_with_details(self):
        valid = sample("invoice.xml")
        cases = [
            ("no P_2", sample("invalid-invoice.xml"), "P_2"),
            ("not XML", b"<Faktura><Fa>", "well-formed"),
            ("empty", b"", "empty"),
            ("other namespace", valid.replace(b"2025/06/25/13775", b"2023/06/29/12648"),
             "namespace"),
            ("bad date", valid.replace(b"<P_1>2026-12-01", b"<P_1>2026-02-30"), "P_1"),
            ("short NIP", valid.replace(b"<NIP>5260250274", b"<NIP>52602"), "NIP"),
            ("bad amount", valid.replace(b"<P_15>", b"<P_15>x"), "P_15"),
        ]
        for name, xml, mention in cases:
            with self.subTest(name):
                upload_id = self.upload(xml)
                outcome = self.finish(f"/api/box/upload/invoice/{upload_id}")
                status = outcome["invoiceInfo"]["status"]
                self.assertEqual(status["code"], 450)
                self.assertIn(mention, status["details"])
                self.assertNotIn("ksefNumber", outcome["invoiceInfo"])
                self.assertNotIn("upo", outcome)

    def test_request_checks(self):
        good = {"uploadId": new_id(), "offline": False, "notify": False,
                "invoiceData": b64(b"<x/>")}
        cases = [
            ("missing key", {k: v for k, v in good.items() if k != "invoiceData"},
             "invoiceData"),
            ("flag as text", {**good, "offline": "false"}, "offline"),
            ("null required", {**good, "notify": None}, "notify"),
            ("number as text", {**good, "invoiceData": 5}, "invoiceData"),
            ("upo as text", {**good, "upo": "yes"}, "upo"),
            ("bad base64", {**good, "invoiceData": "@@@"}, "Base64"),
            ("empty id", {**good, "uploadId": ""}, "uploadId"),
            ("array body", [good], "object"),
        ]
        for name, body, mention in cases:
            with self.subTest(name):
                self.assertError(self.sb.json("POST", "/api/box/upload/invoice", body),
                                 400, 400, mention)
        self.assertError(self.sb.json("POST", "/api/box/upload/invoice", b"{", ), 400, 400)
        self.assertError(self.sb.json("POST", "/api/box/upload/invoice", good,
                                      content_type="text/plain"), 415)

    def test_duplicate_and_unknown_identifiers(self):
        upload_id = self.upload(sample("invoice.xml"))
        self.assertError(self.sb.json("POST", "/api/box/upload/invoice", {
            "uploadId": upload_id, "offline": False, "notify": False,
            "invoiceData": b64(sample("invoice.xml"))}), 409, 409)
        self.assertError(self.sb.json("GET", f"/api/box/upload/invoice/{new_id()}"), 404, 404)
        # An invoice job is not a batch job.
        self.assertError(self.sb.json("GET", f"/api/box/upload/batch/{upload_id}"), 404, 404)

    def test_identifier_with_escaped_slash_is_one_segment(self):
        upload_id = self.upload(sample("invoice.xml"), upload_id="a/b c")
        self.assertError(self.sb.json("GET", "/api/box/upload/invoice/a%2Fb%20c"), 400, 100)
        self.assertError(self.sb.json("GET", "/api/box/upload/invoice/a/b%20c"), 404, 404)
        self.assertEqual(upload_id, "a/b c")

    def test_accepted_invoice_joins_the_store(self):
        upload_id = self.upload(sample("invoice.xml"), offline=True)
        info = self.finish(f"/api-test/box/upload/invoice/{upload_id}")["invoiceInfo"]
        self.assertEqual(info["invoicingMode"], "Offline")
        today = dt.datetime.fromisoformat(info["acquisitionDate"])
        _, page = self.sb.json("POST", "/api/invoice/metadata", {
            "subjectType": "Subject1", "pageOffset": 0, "pageSize": 100, "sortAsc": False,
            "range": {"from": (today - dt.timedelta(minutes=1)).isoformat(),
                      "to": (today + dt.timedelta(minutes=1)).isoformat()}})
        self.assertEqual([row["ksefNumber"] for row in page["invoices"]], [info["ksefNumber"]])
        row = page["invoices"][0]
        self.assertEqual((row["netAmount"], row["vatAmount"], row["grossAmount"]),
                         (3139.6, 696.98, 3836.58))
        self.assertEqual(row["buyer"]["name"], "ŁÓDŹ ŻÓŁW Spółka Jawna")


class BatchUpload(SandboxTest):
    ARGS = ("--ready-after", "0")

    def send(self, file_bytes, request=None, boundary="b0uNdArY"):
        request = request or {"uploadId": new_id(), "offline": False, "notify": False,
                              "upo": True, "invoiceVersion": "v3"}
        parts = [("request", None, "application/json", __import__("json").dumps(request).encode())]
        if file_bytes is not None:
            parts.append(("file", "batch.zip", "application/zip", file_bytes))
        body, ctype = multipart(parts, boundary)
        return request["uploadId"], self.sb.json("POST", "/api/box/upload/batch", body,
                                                 content_type=ctype)

    def test_one_info_per_xml_file_in_archive_order(self):
        archive = zip_of([("b.xml", sample("batch", "invoice-2.xml")),
                          ("readme.txt", b"not an invoice"),
                          ("sub/a.xml", sample("invalid-invoice.xml")),
                          ("c.XML", sample("batch", "invoice-3.xml"))])
        upload_id, reply = self.send(archive)
        self.assertEqual(reply, (200, {"result": True}))
        status, outcome = self.sb.json("GET", f"/api/box/upload/batch/{upload_id}")
        self.assertEqual(status, 200, outcome)
        infos = outcome["invoiceInfo"]
        self.assertEqual([(i["ordinal"], i["status"]["code"]) for i in infos],
                         [(1, 200), (2, 450), (3, 200)])
        self.assertEqual([i.get("invoiceNumber") for i in infos],
                         ["FV/14/2026", None, "FV/15/2026"])
        self.assertIn("sub/a.xml", infos[1]["status"]["details"])
        self.assertRegex(outcome["sessionId"], r"^\d{8}-SB-")
        upo = base64.b64decode(outcome["upo"]).decode()
        for info in (infos[0], infos[2]):
            self.assertIn(info["ksefNumber"], upo)

    def test_files_that_are_not_batches(self):
        for name, data, mention in [("not a zip", b"PK\x03\x04 broken", "not a ZIP"),
                                    ("xml file", sample("invoice.xml"), "not a ZIP"),
                                    ("no file part", None, "empty"),
                                    ("no invoices", zip_of([("a.txt", b"x")]), "no XML")]:
            with self.subTest(name):
                upload_id, reply = self.send(data)
                self.assertEqual(reply, (200, {"result": True}))
                _, outcome = self.sb.json("GET", f"/api/box/upload/batch/{upload_id}")
                [info] = outcome["invoiceInfo"]
                self.assertEqual(info["status"]["code"], 445)
                self.assertIn(mention, info["status"]["details"])
                self.assertNotIn("upo", outcome)

    def test_request_part_checks(self):
        good = {"uploadId": new_id(), "offline": False, "notify": False, "invoiceVersion": "v3"}
        for name, request, mention in [
                ("version v2", {**good, "invoiceVersion": "v2"}, "invoiceVersion"),
                ("missing version", {k: v for k, v in good.items() if k != "invoiceVersion"},
                 "invoiceVersion"),
                ("offline as number", {**good, "offline": 0}, "offline")]:
            with self.subTest(name):
                self.assertError(self.send(zip_of([]), request)[1], 400, 400, mention)
        body, ctype = multipart([("file", "x.zip", "application/zip", zip_of([]))])
        self.assertError(self.sb.json("POST", "/api/box/upload/batch", body,
                                      content_type=ctype), 400, 400, "request")
        self.assertError(self.sb.json("POST", "/api/box/upload/batch", body,
                                      content_type="application/json"), 400, 400, "multipart")

    def test_duplicate_batch_identifier(self):
        upload_id, _ = self.send(zip_of([("a.xml", sample("invoice.xml"))]))
        request = {"uploadId": upload_id, "offline": False, "notify": False,
                   "invoiceVersion": "v3"}
        self.assertError(self.send(zip_of([]), request)[1], 409, 409)


if __name__ == "__main__":
    unittest.main()
