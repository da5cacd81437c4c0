"""The sandbox's own text rules: timestamps, request checks, multipart bodies, KSeF numbers."""
import datetime as dt
import unittest

from brisval_sandbox import invoice, multipart, wire


class Timestamps(unittest.TestCase):
    def test_parse_keeps_offset_and_cuts_fraction(self):
        cases = [("2026-03-05T09:15:30Z", dt.datetime(2026, 3, 5, 9, 15, 30, tzinfo=dt.timezone.utc)),
                 ("2026-03-05T10:15:30.1234567+01:00",
                  dt.datetime(2026, 3, 5, 10, 15, 30, 123456,
                              tzinfo=dt.timezone(dt.timedelta(hours=1)))),
                 ("2026-03-05t09:15:30.5-02:30",
                  dt.datetime(2026, 3, 5, 9, 15, 30, 500000,
                              tzinfo=dt.timezone(-dt.timedelta(hours=2, minutes=30))))]
        for text, expected in cases:
            with self.subTest(text):
                got = wire.parse_timestamp(text)
                self.assertEqual(got, expected)
                self.assertEqual(got.utcoffset(), expected.utcoffset())

    def test_parse_refuses_other_forms(self):
        for text in ("2026-03-05", "2026-03-05T09:15:30", "2026-03-05 09:15:30Z",
                     "2026-3-5T09:15:30Z", "2026-03-05T09:15:30+0100", "2026-02-30T00:00:00Z",
                     "2026-03-05T09:15:30+24:00"):
            with self.subTest(text), self.assertRaises(ValueError):
                wire.parse_timestamp(text)

    def test_format(self):
        plus1 = dt.timezone(dt.timedelta(hours=1))
        self.assertEqual(wire.format_timestamp(dt.datetime(2024, 1, 31, 23, 59, 59, tzinfo=plus1)),
                         "2024-01-31T23:59:59+01:00")
        self.assertEqual(wire.format_timestamp(
            dt.datetime(2024, 1, 31, 22, 59, 59, 500000, tzinfo=dt.timezone.utc)),
            "2024-01-31T22:59:59.500000Z")


class RecordChecks(unittest.TestCase):
    def test_first_problem_is_named(self):
        cases = [({}, "missing required property 'subjectType'"),
                 ({"subjectType": "S", "range": []}, "property 'range' must be an object"),
                 ({"subjectType": "S", "range": {"from": "2026-01-01T00:00:00Z"}},
                  "missing required property 'range.to'"),
                 ({"subjectType": "S", "range": {"from": "2026-01-01T00:00:00Z",
                                                 "to": "2026-01-02T00:00:00Z"},
                   "pageOffset": True}, "property 'pageOffset' must be a 32-bit integer")]
        for body, message in cases:
            with self.subTest(message), self.assertRaises(wire.RequestError) as caught:
                wire.check_record(body, wire.METADATA)
            self.assertEqual(caught.exception.details, message)

    def test_optional_null_is_absent(self):
        got = wire.check_record({"uploadId": "u", "offline": False, "notify": True,
                                 "upo": None, "invoiceData": ""}, wire.UPLOAD_INVOICE)
        self.assertNotIn("upo", got)


class Multipart(unittest.TestCase):
    def test_parts_in_order_with_binary_content(self):
        body = (b"preamble\r\n--B\r\nContent-Disposition: form-data; name=\"request\"\r\n"
                b"Content-Type: application/json\r\n\r\n{}\r\n--B\r\n"
                b"Content-Disposition: form-data; name=\"file\"; filename=\"a b.zip\"\r\n"
                b"Content-Type: application/zip\r\n\r\nPK\r\n\x00--B\xff\r\n--B--\r\n")
        parts = multipart.parse(body, multipart.boundary_of('multipart/form-data; boundary="B"'))
        self.assertEqual([(p["name"], p["filename"], p["contentType"], p["data"]) for p in parts],
                         [("request", None, "application/json", b"{}"),
                          ("file", "a b.zip", "application/zip", b"PK\r\n\x00--B\xff")])

    def test_malformed_bodies(self):
        for body in (b"", b"--B\r\nno header end", b"--B\r\nContent-Type: x\r\n\r\nx\r\n--B--",
                     b"--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx"):
            with self.subTest(body), self.assertRaises(multipart.MultipartError):
                multipart.parse(body, b"B")
        for ctype in ("application/json", "multipart/form-data"):
            with self.subTest(ctype), self.assertRaises(multipart.MultipartError):
                multipart.boundary_of(ctype)


class KsefNumbers(unittest.TestCase):
    def test_form_and_check_digits(self):
        number = invoice.ksef_number("5260250274", dt.date(2026, 12, 1), "0a1b2c3d4e5f")
        self.assertEqual(number, "5260250274-20261201-0A1B2C3D4E5F-44")
        self.assertRegex(number, invoice.KSEF_NUMBER)
        other = invoice.ksef_number("5260250274", dt.date(2026, 12, 1), "0A1B2C3D4E5E")
        self.assertNotEqual(number[-2:], other[-2:])


if __name__ == "__main__":
    unittest.main()
