"""The nine operations of the service, independent of the HTTP transport."""
import base64
import binascii
import datetime as dt
import io
import json
import uuid
import zipfile
from urllib.parse import unquote

from . import invoice as inv
from . import render
from . import wire
from .wire import RequestError, bad_request, check_record, error_result, format_timestamp

# Job codes: the first "not finished" answer, and every later one.
CODE_STARTED, CODE_RUNNING = 100, 150
CODE_ACCEPTED, CODE_BAD_BATCH, CODE_REJECTED = 200, 445, 450
MAX_ENTRY_BYTES = 20 * 1024 * 1024
MAX_BATCH_BYTES = 200 * 1024 * 1024
MAX_BATCH_FILES = 10000
ZIP_FILE_MODE = 0o644


class Response:
    def __init__(self, status, content_type, body):
        self.status, self.content_type, self.body = status, content_type, body


def json_response(obj, status=200):
    return Response(status, "application/json",
                    json.dumps(obj, ensure_ascii=False).encode("utf-8"))


def error_response(err):
    return json_response(error_result(err.code, err.description, err.details), err.http_status)


class Settings:
    def __init__(self, ready_after=1, row_limit=1000, max_range_days=93, own_nip=""):
        self.ready_after = ready_after
        self.row_limit = row_limit
        self.max_range_days = max_range_days
        self.own_nip = own_nip


class Service:
    def __init__(self, store, settings):
        self.store = store
        self.settings = settings
        self.routes = [
            ("POST", "/box/upload/invoice", False, self.upload_invoice),
            ("GET", "/box/upload/invoice/", True, self.upload_invoice_status),
            ("POST", "/box/upload/batch", False, self.upload_batch),
            ("GET", "/box/upload/batch/", True, self.upload_batch_status),
            ("POST", "/box/download/invoices", False, self.download_invoices),
            ("GET", "/box/download/invoices/", True, self.download_invoices_result),
            ("POST", "/invoice/metadata", False, self.metadata),
            ("POST", "/invoice/visualize", False, self.visualize_invoice),
            ("POST", "/invoice/upo/visualize", False, self.visualize_upo),
        ]

    def dispatch(self, method, path, content_type, body):
        """path is the part after "/api" or "/api-test", without the query."""
        try:
            known_path = False
            for route_method, route, with_id, handler in self.routes:
                if with_id:
                    if not path.startswith(route) or "/" in path[len(route):] \
                            or path == route:
                        continue
                    try:
                        arg = unquote(path[len(route):], errors="strict")
                    except UnicodeDecodeError:
                        raise bad_request("the identifier in the path is not UTF-8") from None
                elif path != route:
                    continue
                else:
                    arg = None
                known_path = True
                if method != route_method:
                    continue
                if with_id:
                    return handler(arg)
                return handler(content_type, body)
            if known_path:
                raise RequestError(405, 405, "Method not allowed",
                                   f"{method} is not allowed on {path}")
            raise RequestError(404, 404, "Not found", f"no operation at {path}")
        except RequestError as err:
            return error_response(err)

    # -- helpers --------------------------------------------------------------------------

    @staticmethod
    def _json_body(content_type, body, fields):
        if not (content_type or "").lower().startswith("application/json"):
            raise RequestError(415, 415, "Unsupported media type",
                               "the request body must be application/json")
        try:
            obj = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, json.JSONDecodeError) as e:
            raise bad_request(f"the request body is not valid JSON: {e}") from None
        return check_record(obj, fields)

    @staticmethod
    def _base64(text, key):
        try:
            return base64.b64decode(text.encode("ascii"), validate=True)
        except (binascii.Error, UnicodeEncodeError):
            raise bad_request(f"property {key!r} is not valid Base64") from None

    @staticmethod
    def _identifier(value, key):
        if not value or len(value) > 256:
            raise bad_request(f"property {key!r} must hold 1 to 256 characters")
        return value

    def _range(self, req):
        start, end = req["range"]["from"], req["range"]["to"]
        if start > end:
            raise bad_request("range.from is after range.to")
        limit = self.settings.max_range_days
        if limit and end - start > dt.timedelta(days=limit):
            raise bad_request(f"the time range exceeds {limit} days")
        return start, end

    @staticmethod
    def _subject(req):
        if req["subjectType"] not in wire.SUBJECT_TYPES:
            raise bad_request(f"unknown subjectType {req['subjectType']!r}; expected one of "
                              + ", ".join(wire.SUBJECT_TYPES))
        return req["subjectType"]

    def _session_id(self, kind):
        now = self.store.clock()
        hexes = uuid.uuid4().hex.upper()
        return f"{now:%Y%m%d}-{kind}-{hexes[:10]}-{hexes[10:20]}-{hexes[20:22]}"

    @staticmethod
    def _accepted_info(entry, ordinal=None):
        info = {"status": {"code": CODE_ACCEPTED, "description": "Invoice accepted"},
                "invoiceNumber": entry["invoiceNumber"], "ksefNumber": entry["ksefNumber"],
                "acquisitionDate": entry["acquisitionDate"],
                "permanentStorageDate": entry["permanentStorageDate"],
                "invoicingMode": entry["invoicingMode"]}
        if ordinal is not None:
            info["ordinal"] = ordinal
        return info

    @staticmethod
    def _failed_info(code, details, ordinal=None):
        description = "Batch rejected" if code == CODE_BAD_BATCH else "Invoice rejected"
        info = {"status": {"code": code, "description": description, "details": details}}
        if ordinal is not None:
            info["ordinal"] = ordinal
        return info

    def _submit(self, xml, offline, ordinal=None):
        try:
            entry = self.store.accept(xml, offline)
        except inv.InvoiceRejected as e:
            return self._failed_info(CODE_REJECTED, str(e), ordinal), None
        return self._accepted_info(entry, ordinal), entry

    def _outcome(self, upload_id, info, session, accepted, want_upo):
        outcome = {"uploadId": upload_id, "invoiceInfo": info, "sessionId": session}
        if want_upo and accepted:
            upo = inv.build_upo(session, self.settings.own_nip, accepted,
                                format_timestamp(self.store.clock()))
            outcome["upo"] = base64.b64encode(upo).decode("ascii")
        return outcome

    def _duplicate(self, kind, job_id):
        return RequestError(409, 409, "Conflict", f"a {kind} job with identifier {job_id!r} "
                            "already exists")

    def _poll(self, kind, job_id):
        """The job when it is done; otherwise raises the "not finished" or unknown error."""
        job, before = self.store.poll(kind, job_id)
        if job is None:
            raise RequestError(404, 404, "Not found", f"no {kind} job with identifier {job_id!r}")
        if before < self.settings.ready_after:
            if before == 0:
                raise RequestError(400, CODE_STARTED, "Processing started")
            raise RequestError(400, CODE_RUNNING, "Processing in progress")
        return job

    # -- operations -----------------------------------------------------------------------

    def upload_invoice(self, content_type, body):
        req = self._json_body(content_type, body, wire.UPLOAD_INVOICE)
        upload_id = self._identifier(req["uploadId"], "uploadId")
        xml = self._base64(req["invoiceData"], "invoiceData")
        with self.store.lock:
            if ("invoice", upload_id) in self.store.jobs:
                raise self._duplicate("upload", upload_id)
            info, entry = self._submit(xml, req["offline"])
            outcome = self._outcome(upload_id, info, self._session_id("SO"),
                                    [entry] if entry else [], req.get("upo", False))
            self.store.add_job("invoice", upload_id, outcome)
        return json_response({"result": True})

    def upload_invoice_status(self, upload_id):
        return json_response(self._poll("invoice", upload_id)["outcome"])

    def upload_batch(self, content_type, body):
        from . import multipart
        try:
            parts = multipart.parse(body, multipart.boundary_of(content_type or ""))
        except multipart.MultipartError as e:
            raise bad_request(str(e)) from None
        by_name = {}
        for part in parts:
            by_name.setdefault(part["name"], part)
        if "request" not in by_name:
            raise bad_request("missing multipart part 'request'")
        request_part = by_name["request"]
        req = self._json_body(request_part["contentType"] or "application/json",
                              request_part["data"], wire.UPLOAD_BATCH)
        upload_id = self._identifier(req["uploadId"], "uploadId")
        if req["invoiceVersion"] != "v3":
            raise bad_request(f"unsupported invoiceVersion {req['invoiceVersion']!r}; "
                              "this service takes v3 (FA(3)) batches")
        data = by_name["file"]["data"] if "file" in by_name else b""
        with self.store.lock:
            if ("batch", upload_id) in self.store.jobs:
                raise self._duplicate("upload", upload_id)
            infos, accepted = self._batch_infos(data, req["offline"])
            outcome = self._outcome(upload_id, infos, self._session_id("SB"), accepted,
                                    req.get("upo", False))
            self.store.add_job("batch", upload_id, outcome)
        return json_response({"result": True})

    def _batch_infos(self, data, offline):
        if not data:
            return [self._failed_info(CODE_BAD_BATCH, "the batch file is empty")], []
        try:
            archive = zipfile.ZipFile(io.BytesIO(data))
            members = [m for m in archive.infolist()
                       if not m.is_dir() and m.filename.lower().endswith(".xml")]
        except (zipfile.BadZipFile, OSError, ValueError) as e:
            return [self._failed_info(CODE_BAD_BATCH,
                                      f"the batch file is not a ZIP archive: {e}")], []
        if not members:
            return [self._failed_info(CODE_BAD_BATCH, "the batch holds no XML invoices")], []
        if len(members) > MAX_BATCH_FILES:
            return [self._failed_info(CODE_BAD_BATCH,
                                      f"the batch holds more than {MAX_BATCH_FILES} files")], []
        infos, accepted, total = [], [], 0
        for ordinal, member in enumerate(members, 1):
            total += member.file_size
            if member.file_size > MAX_ENTRY_BYTES or total > MAX_BATCH_BYTES:
                infos.append(self._failed_info(CODE_REJECTED,
                                               f"{member.filename}: the file is too large", ordinal))
                continue
            try:
                with archive.open(member) as f:
                    xml = f.read(MAX_ENTRY_BYTES + 1)
            except (zipfile.BadZipFile, OSError, NotImplementedError, RuntimeError) as e:
                infos.append(self._failed_info(CODE_REJECTED,
                                               f"{member.filename}: cannot read entry: {e}",
                                               ordinal))
                continue
            info, entry = self._submit(xml, offline, ordinal)
            if entry is None:
                info["status"]["details"] = f'{member.filename}: {info["status"]["details"]}'
            else:
                accepted.append(entry)
            infos.append(info)
        return infos, accepted

    def upload_batch_status(self, upload_id):
        return json_response(self._poll("batch", upload_id)["outcome"])

    def download_invoices(self, content_type, body):
        req = self._json_body(content_type, body, wire.DOWNLOAD_INVOICES)
        download_id = self._identifier(req["downloadId"], "downloadId")
        subject = self._subject(req)
        start, end = self._range(req)
        with self.store.lock:
            if ("download", download_id) in self.store.jobs:
                raise self._duplicate("download", download_id)
            rows = self.store.select(subject, start, end, True, self.settings.own_nip)
            self.store.add_job("download", download_id, None, archive_of(rows))
        return json_response({"result": True})

    def download_invoices_result(self, download_id):
        return Response(200, "application/zip", self._poll("download", download_id)["blob"])

    def metadata(self, content_type, body):
        req = self._json_body(content_type, body, wire.METADATA)
        subject = self._subject(req)
        start, end = self._range(req)
        offset, size = req["pageOffset"], req["pageSize"]
        if offset < 0:
            raise bad_request("pageOffset must not be negative")
        if not 1 <= size <= 1000:
            raise bad_request("pageSize must lie between 1 and 1000")
        rows = self.store.select(subject, start, end, req["sortAsc"], self.settings.own_nip)
        limit = self.settings.row_limit
        first = offset * size
        if len(rows) > limit and first >= limit:
            raise bad_request(f"the range holds more than {limit} invoices; pages beyond "
                              "that are not served, narrow the range")
        page = rows[:limit][first:first + size]
        return json_response({"hasMore": first + size < len(rows),
                              "isTruncated": len(rows) > limit,
                              "invoices": [metadata_row(e) for e in page]})

    @staticmethod
    def _render_options(req):
        fmt, lang = req["outputFormat"], req["outputLanguage"]
        if fmt not in ("html", "pdf"):
            raise bad_request(f"unsupported outputFormat {fmt!r}; expected html or pdf")
        if lang not in render.LABELS:
            raise bad_request(f"unsupported outputLanguage {lang!r}; expected en or pl")
        return fmt, lang

    def visualize_invoice(self, content_type, body):
        req = self._json_body(content_type, body, wire.VISUALIZE_INVOICE)
        fmt, lang = self._render_options(req)
        number = req.get("invoiceKsefNumber")
        if number is not None and not inv.KSEF_NUMBER.match(number):
            raise bad_request(f"invoiceKsefNumber {number!r} is not a KSeF number")
        xml = self._base64(req["invoiceData"], "invoiceData")
        try:
            meta = inv.read_invoice(xml)
        except inv.InvoiceRejected as e:
            raise bad_request(f"invoiceData: {e}") from None
        sections = render.invoice_sections(meta, number, lang)
        return _rendered(fmt, lang, sections, number or "offline")

    def visualize_upo(self, content_type, body):
        req = self._json_body(content_type, body, wire.VISUALIZE_UPO)
        fmt, lang = self._render_options(req)
        xml = self._base64(req["upoData"], "upoData")
        try:
            upo = inv.read_upo(xml)
        except ValueError as e:
            raise bad_request(f"upoData: {e}") from None
        return _rendered(fmt, lang, render.upo_sections(upo, lang), upo["session"])


def _rendered(fmt, lang, sections, subject):
    if fmt == "html":
        return Response(200, "text/html; charset=utf-8", render.to_html(sections, lang))
    return Response(200, "application/pdf", render.to_pdf(sections, subject))


def _amount(text):
    return float(text)


def metadata_row(entry):
    """One KsefInvoiceMetadata record."""
    def contractor(party, key):
        out = {"identifier": party[key], "name": party["name"]}
        if party.get("address"):
            out["address"] = party["address"]
        return out

    return {"invoiceType": entry["invoiceType"], "invoiceNumber": entry["invoiceNumber"],
            "ksefNumber": entry["ksefNumber"], "issueDate": entry["issueDate"],
            "seller": contractor(entry["seller"], "nip"),
            "buyer": contractor(entry["buyer"], "id"),
            "currency": entry["currency"], "netAmount": _amount(entry["net"]),
            "vatAmount": _amount(entry["vat"]), "grossAmount": _amount(entry["gross"]),
            "acquisitionDate": entry["acquisitionDate"],
            "permanentStorageDate": entry["permanentStorageDate"],
            "invoicingMode": entry["invoicingMode"]}


def archive_record(entry):
    """One invoice of _metadata.json, keys in the order of the archive's record."""
    return {
        "issueDate": entry["issueDate"],
        "permanentStorageDate": entry["permanentStorageDate"],
        "invoicingDate": entry["invoicingDate"],
        "acquisitionDate": entry["acquisitionDate"],
        "ksefNumber": entry["ksefNumber"],
        "invoiceNumber": entry["invoiceNumber"],
        "seller": {"nip": entry["seller"]["nip"], "name": entry["seller"]["name"]},
        "buyer": {"identifier": {"type": entry["buyer"]["type"], "value": entry["buyer"]["id"]},
                  "name": entry["buyer"]["name"]},
        "netAmount": _amount(entry["net"]),
        "grossAmount": _amount(entry["gross"]),
        "vatAmount": _amount(entry["vat"]),
        "currency": entry["currency"],
        "invoicingMode": entry["invoicingMode"],
        "invoiceType": entry["invoiceType"],
        "formCode": {"systemCode": "FA (3)", "schemaVersion": "1-0E", "value": "FA"},
        "isSelfInvoicing": False,
        "hasAttachment": False,
        "invoiceHash": entry["invoiceHash"],
        "thirdSubjects": [{"identifier": {"type": t["type"], "value": t["id"]},
                           "name": t["name"], "role": t["role"]}
                          for t in entry["thirdSubjects"]],
    }


def archive_of(rows):
    """The download archive: one "<KSeF number>.xml" per invoice, then _metadata.json.
    An empty range gives an archive that holds only _metadata.json with no invoices."""
    buffer = io.BytesIO()
    stamp = dt.datetime.now().timetuple()[:6]
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        def add(name, data):
            member = zipfile.ZipInfo(name, date_time=stamp)
            member.create_system = 3  # Unix, so that the mode bits below count
            member.external_attr = (0o100000 | ZIP_FILE_MODE) << 16
            member.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(member, data)

        for entry in rows:
            add(entry["ksefNumber"] + ".xml", entry["xml"])
        metadata = {"invoices": [archive_record(e) for e in rows]}
        add("_metadata.json", json.dumps(metadata, ensure_ascii=False, indent=2).encode("utf-8"))
    return buffer.getvalue()


