"""JSON rules of the service: request checking, timestamps and the error body."""
import datetime as dt
import re

INT32_MIN, INT32_MAX = -2**31, 2**31 - 1

_RFC3339 = re.compile(
    r"^(\d{4})-(\d{2})-(\d{2})[Tt](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-]\d{2}:\d{2})$")


class RequestError(Exception):
    """A request the service refuses; becomes an ErrorResult answer."""

    def __init__(self, http_status, code, description, details=None):
        super().__init__(description)
        self.http_status = http_status
        self.code = code
        self.description = description
        self.details = details


def bad_request(details):
    return RequestError(400, 400, "Bad request", details)


def error_result(code, description, details=None):
    err = {"code": code, "description": description}
    if details is not None:
        err["details"] = details
    return {"error": err}


def parse_timestamp(text):
    """RFC 3339 with a mandatory offset; the fraction is cut to microseconds."""
    m = _RFC3339.match(text)
    if not m:
        raise ValueError(f"not an RFC 3339 timestamp: {text!r}")
    year, month, day, hour, minute, second = (int(g) for g in m.groups()[:6])
    fraction = m.group(7)
    micro = int((fraction[1:] + "000000")[:6]) if fraction else 0
    zone = m.group(8)
    if zone in ("Z", "z"):
        tz = dt.timezone.utc
    else:
        sign = -1 if zone[0] == "-" else 1
        hh, mm = int(zone[1:3]), int(zone[4:6])
        if hh > 23 or mm > 59:
            raise ValueError(f"bad offset in {text!r}")
        tz = dt.timezone(sign * dt.timedelta(hours=hh, minutes=mm))
    return dt.datetime(year, month, day, hour, minute, second, micro, tzinfo=tz)


def format_timestamp(moment):
    """RFC 3339 in the moment's own offset, fraction only when not zero."""
    text = moment.isoformat()
    return text[:-6] + "Z" if text.endswith("+00:00") else text


# Kinds of the request fields.
TEXT, FLAG, INT32, TIMESTAMP = "text", "flag", "int32", "timestamp"


def _kind_ok(kind, value):
    if kind == TEXT:
        return isinstance(value, str)
    if kind == FLAG:
        return isinstance(value, bool)
    if kind == INT32:
        return (isinstance(value, int) and not isinstance(value, bool)
                and INT32_MIN <= value <= INT32_MAX)
    if kind == TIMESTAMP:
        if not isinstance(value, str):
            return False
        try:
            parse_timestamp(value)
        except ValueError:
            return False
        return True
    if isinstance(kind, dict):
        return isinstance(value, dict)
    raise AssertionError(kind)


_KIND_NAMES = {TEXT: "a string", FLAG: "a boolean", INT32: "a 32-bit integer",
               TIMESTAMP: "an RFC 3339 timestamp with offset"}


def check_record(obj, fields, path=""):
    """Checks a decoded JSON object against fields: {key: (kind, required)}.

    A nested record's kind is its own field table. Returns the object with
    timestamps parsed; optional keys given as null count as absent."""
    if not isinstance(obj, dict):
        raise bad_request(f"{path or 'body'} must be a JSON object")
    out = {}
    for key, (kind, required) in fields.items():
        name = path + key
        if key not in obj or (obj[key] is None and not required):
            if required:
                raise bad_request(f"missing required property {name!r}")
            continue
        value = obj[key]
        if value is None or not _kind_ok(kind, value):
            what = "an object" if isinstance(kind, dict) else _KIND_NAMES[kind]
            raise bad_request(f"property {name!r} must be {what}")
        if isinstance(kind, dict):
            value = check_record(value, kind, name + ".")
        elif kind == TIMESTAMP:
            value = parse_timestamp(value)
        out[key] = value
    return out


RANGE = {"from": (TIMESTAMP, True), "to": (TIMESTAMP, True)}

UPLOAD_INVOICE = {"uploadId": (TEXT, True), "offline": (FLAG, True), "notify": (FLAG, True),
                  "upo": (FLAG, False), "invoiceData": (TEXT, True)}
UPLOAD_BATCH = {"uploadId": (TEXT, True), "offline": (FLAG, True), "notify": (FLAG, True),
                "upo": (FLAG, False), "invoiceVersion": (TEXT, True)}
DOWNLOAD_INVOICES = {"downloadId": (TEXT, True), "notify": (FLAG, True),
                     "subjectType": (TEXT, True), "range": (RANGE, True)}
METADATA = {"subjectType": (TEXT, True), "range": (RANGE, True), "pageOffset": (INT32, True),
            "pageSize": (INT32, True), "sortAsc": (FLAG, True)}
VISUALIZE_INVOICE = {"templateName": (TEXT, False), "offline": (FLAG, True),
                     "invoiceKsefNumber": (TEXT, False), "invoiceData": (TEXT, True),
                     "outputFormat": (TEXT, True), "outputLanguage": (TEXT, True)}
VISUALIZE_UPO = {"upoData": (TEXT, True), "outputFormat": (TEXT, True),
                 "outputLanguage": (TEXT, True)}

SUBJECT_TYPES = ("Subject1", "Subject2", "Subject3", "SubjectAuthorized")
