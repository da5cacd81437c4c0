"""Metadata pages and invoice download archives."""
import datetime as dt
import io
import json
import unittest
import zipfile

from tests.harness import KSEF, RFC3339, SandboxTest, new_id

OWN_NIP = "5260250274"
METADATA_KEYS = {"invoiceType": str, "invoiceNumber": str, "ksefNumber": str,
                 "issueDate": str, "seller": dict, "buyer": dict, "currency": str,
                 "netAmount": float, "vatAmount": float, "grossAmount": float,
                 "acquisitionDate": str, "permanentStorageDate": str, "invoicingMode": str}
ARCHIVE_KEYS = ["issueDate", "permanentStorageDate", "invoicingDate", "acquisitionDate",
                "ksefNumber", "invoiceNumber", "seller", "buyer", "netAmount", "grossAmount",
                "vatAmount", "currency", "invoicingMode", "invoiceType", "formCode",
                "isSelfInvoicing", "hasAttachment", "invoiceHash", "thirdSubjects"]


def last_days(days):
    now = dt.datetime.now(dt.timezone(dt.timedelta(hours=1))).replace(microsecond=0)
    return {"from": (now - dt.timedelta(days=days)).isoformat(), "to": now.isoformat()}


class Metadata(SandboxTest):
    def page(self, offset, size, subject="Subject2", asc=True, rng=None):
        return self.sb.json("POST", "/api/invoice/metadata", {
            "subjectType": subject, "range": rng or last_days(90), "pageOffset": offset,
            "pageSize": size, "sortAsc": asc})

    def all_pages(self, size, **kw):
        rows, offset = [], 0
        while True:
            status, page = self.page(offset, size, **kw)
            self.assertEqual(status, 200, page)
            self.assertFalse(page["isTruncated"])
            rows += page["invoices"]
            if not page["hasMore"]:
                return rows, offset + 1
            offset += 1

    def expected(self, buyer=True):
        stored = self.sb.inspect("GET", "/invoices")
        if buyer:
            return [r["ksefNumber"] for r in stored if r["buyer"]["identifier"]["value"] == OWN_NIP]
        return [r["ksefNumber"] for r in stored if r["seller"]["nip"] == OWN_NIP]

    def test_pages_cover_the_subject_in_acquisition_order(self):
        rows, pages = self.all_pages(7)
        self.assertEqual([r["ksefNumber"] for r in rows], self.expected(buyer=True))
        self.assertEqual(pages, -(-len(rows) // 7))
        self.assertGreater(len(rows), 20)
        desc, _ = self.all_pages(50, asc=False)
        self.assertEqual(desc, rows[::-1])
        sold, _ = self.all_pages(50, subject="Subject1")
        self.assertEqual([r["ksefNumber"] for r in sold], self.expected(buyer=False))
        self.assertTrue(all(r["seller"]["identifier"] == OWN_NIP for r in sold))
        for subject in ("Subject3", "SubjectAuthorized"):
            self.assertEqual(self.page(0, 10, subject), (200, {
                "hasMore": False, "isTruncated": False, "invoices": []}))

    def test_rows_carry_thirteen_keys_of_the_right_kinds(self):
        _, page = self.page(0, 100)
        for row in page["invoices"]:
            self.assertEqual(set(row), set(METADATA_KEYS))
            for key, kind in METADATA_KEYS.items():
                self.assertIsInstance(row[key], kind, key)
            self.assertRegex(row["ksefNumber"], KSEF)
            self.assertRegex(row["issueDate"], r"^\d{4}-\d{2}-\d{2}$")
            self.assertRegex(row["acquisitionDate"], RFC3339)
            self.assertRegex(row["permanentStorageDate"], RFC3339)
            self.assertEqual(row["buyer"]["identifier"], OWN_NIP)
            self.assertAlmostEqual(row["netAmount"] + row["vatAmount"], row["grossAmount"], 2)

    def test_range_bounds_are_inclusive(self):
        _, page = self.page(0, 3)
        moment = page["invoices"][1]["acquisitionDate"]
        _, exact = self.page(0, 10, rng={"from": moment, "to": moment})
        self.assertEqual([r["acquisitionDate"] for r in exact["invoices"]], [moment])
        shifted = dt.datetime.fromisoformat(moment).astimezone(dt.timezone.utc)
        _, utc = self.page(0, 10, rng={"from": shifted.isoformat().replace("+00:00", "Z"),
                                       "to": shifted.isoformat()})
        self.assertEqual(utc["invoices"], exact["invoices"])

    def test_row_limit_truncates_and_refuses_pages_beyond_it(self):
        self.sb.inspect("POST", "/config", {"rowLimit": 10})
        try:
            status, first = self.page(0, 4)
            self.assertEqual((status, first["hasMore"], first["isTruncated"]), (200, True, True))
            _, third = self.page(2, 4)
            self.assertEqual((len(third["invoices"]), third["hasMore"]), (2, True))
            self.assertError(self.page(3, 4), 400, 400, "narrow the range")
            # A range within the limit is not flagged.
            moment = first["invoices"][0]["acquisitionDate"]
            _, small = self.page(0, 4, rng={"from": moment, "to": moment})
            self.assertEqual((small["hasMore"], small["isTruncated"]), (False, False))
        finally:
            self.sb.inspect("POST", "/config", {"rowLimit": 1000})

    def test_request_checks(self):
        good = {"subjectType": "Subject2", "range": last_days(10), "pageOffset": 0,
                "pageSize": 10, "sortAsc": True}
        cases = [
            ("unknown subject", {**good, "subjectType": "subject2"}, "subjectType"),
            ("fraction", {**good, "pageOffset": 1.5}, "pageOffset"),
            ("too big for int32", {**good, "pageSize": 2**31}, "pageSize"),
            ("negative page", {**good, "pageOffset": -1}, "pageOffset"),
            ("zero size", {**good, "pageSize": 0}, "pageSize"),
            ("missing range", {k: v for k, v in good.items() if k != "range"}, "range"),
            ("missing to", {**good, "range": {"from": good["range"]["from"]}}, "range.to"),
            ("no offset in timestamp", {**good, "range": {"from": "2026-01-01T00:00:00",
                                                          "to": good["range"]["to"]}},
             "range.from"),
            ("reversed", {**good, "range": {"from": good["range"]["to"],
                                            "to": good["range"]["from"]}}, "after"),
            ("too long", {**good, "range": last_days(120)}, "93 days"),
            ("sortAsc as text", {**good, "sortAsc": "true"}, "sortAsc"),
        ]
        for name, body, mention in cases:
            with self.subTest(name):
                self.assertError(self.sb.json("POST", "/api/invoice/metadata", body),
                                 400, 400, mention)


class Download(SandboxTest):
    ARGS = ("--ready-after", "1")

    def order(self, rng, subject="Subject2", download_id=None):
        download_id = download_id or new_id()
        reply = self.sb.json("POST", "/api/box/download/invoices", {
            "downloadId": download_id, "notify": False, "subjectType": subject, "range": rng})
        return download_id, reply

    def fetch(self, download_id):
        path = f"/api/box/download/invoices/{download_id}"
        self.assertError(self.sb.json("GET", path), 400, 100)
        status, ctype, data = self.sb.call("GET", path)
        self.assertEqual((status, ctype), (200, "application/zip"))
        return zipfile.ZipFile(io.BytesIO(data))

    def test_archive_holds_one_xml_per_invoice_and_metadata(self):
        download_id, reply = self.order(last_days(90))
        self.assertEqual(reply, (200, {"result": True}))
        archive = self.fetch(download_id)
        names = archive.namelist()
        self.assertEqual(names[-1], "_metadata.json")
        text = archive.read("_metadata.json")
        ordered = json.loads(text, object_pairs_hook=list)
        self.assertEqual([k for k, _ in ordered], ["invoices"])
        for pairs in ordered[0][1]:
            self.assertEqual([k for k, _ in pairs], ARCHIVE_KEYS)
        records = json.loads(text)["invoices"]
        numbers = [r["ksefNumber"] for r in records]
        self.assertEqual(names[:-1], [n + ".xml" for n in numbers])
        stored = {r["ksefNumber"]: r for r in self.sb.inspect("GET", "/invoices")}
        for record in records:
            self.assertEqual(record, stored[record["ksefNumber"]])
            self.assertEqual(record["buyer"]["identifier"], {"type": "Nip", "value": OWN_NIP})
            self.assertRegex(record["issueDate"], r"^\d{4}-\d{2}-\d{2}$")
            xml = archive.read(record["ksefNumber"] + ".xml")
            self.assertIn(f"<P_1>{record['issueDate']}</P_1>".encode(), xml)
        for info in archive.infolist():
            self.assertEqual(info.external_attr >> 16, 0o100644, info.filename)
        # The same invoices as the metadata query of the range.
        self.assertEqual(numbers, [n for n, r in stored.items()
                                   if r["buyer"]["identifier"]["value"] == OWN_NIP])

    def test_third_subjects_and_foreign_currency_are_carried(self):
        download_id, _ = self.order(last_days(90))
        records = json.loads(self.fetch(download_id).read("_metadata.json"))["invoices"]
        self.assertTrue(any(r["currency"] == "EUR" for r in records))
        third = [t for r in records for t in r["thirdSubjects"]]
        self.assertTrue(third)
        self.assertEqual(set(third[0]), {"identifier", "name", "role"})
        self.assertIsInstance(third[0]["role"], int)

    def test_empty_range_gives_only_the_metadata_file(self):
        download_id, _ = self.order({"from": "2020-01-01T00:00:00Z",
                                     "to": "2020-01-31T23:59:59Z"})
        archive = self.fetch(download_id)
        self.assertEqual(archive.namelist(), ["_metadata.json"])
        self.assertEqual(json.loads(archive.read("_metadata.json")), {"invoices": []})

    def test_request_checks_and_identifiers(self):
        download_id, _ = self.order(last_days(5))
        self.assertError(self.order(last_days(5), download_id=download_id)[1], 409, 409)
        self.assertError(self.sb.json("GET", f"/api/box/download/invoices/{new_id()}"),
                         404, 404)
        self.assertError(self.order(last_days(5), subject="Subject9")[1], 400, 400,
                         "subjectType")
        self.assertError(self.order({"from": "yesterday", "to": "today"})[1], 400, 400,
                         "range.from")
        self.assertError(self.sb.json("POST", "/api/box/download/invoices", {
            "downloadId": new_id(), "subjectType": "Subject2", "range": last_days(5)}),
            400, 400, "notify")


if __name__ == "__main__":
    unittest.main()
