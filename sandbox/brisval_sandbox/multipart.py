"""A small multipart/form-data reader (RFC 7578): names, file names, types and bytes."""
import re

_NAME = re.compile(r'(?:^|;)\s*name="([^"]*)"', re.IGNORECASE)
_FILENAME = re.compile(r'(?:^|;)\s*filename="([^"]*)"', re.IGNORECASE)
_BOUNDARY = re.compile(r'(?:^|;)\s*boundary=(?:"([^"]+)"|([^;\s]+))', re.IGNORECASE)


class MultipartError(ValueError):
    pass


def boundary_of(content_type):
    if not content_type.lower().startswith("multipart/form-data"):
        raise MultipartError("Content-Type must be multipart/form-data")
    m = _BOUNDARY.search(content_type)
    if not m:
        raise MultipartError("multipart/form-data without a boundary")
    return (m.group(1) or m.group(2)).encode("latin-1")


def parse(body, boundary):
    """Returns the parts in order as dicts: name, filename, contentType, data."""
    delimiter = b"\r\n--" + boundary
    segments = (b"\r\n" + body).split(delimiter)
    if len(segments) < 2:
        raise MultipartError("no multipart boundary found in the body")
    parts = []
    for segment in segments[1:]:
        if segment.startswith(b"--"):
            return parts
        line_end = segment.find(b"\r\n")
        if line_end < 0 or segment[:line_end].strip(b" \t"):
            raise MultipartError("malformed multipart boundary line")
        head_end = segment.find(b"\r\n\r\n", line_end)
        if head_end < 0:
            raise MultipartError("multipart part without a header end")
        headers = {}
        for line in segment[line_end + 2:head_end].split(b"\r\n"):
            if b":" not in line:
                raise MultipartError("malformed multipart part header")
            key, value = line.split(b":", 1)
            headers[key.strip().lower().decode("latin-1")] = value.strip().decode("utf-8", "replace")
        disposition = headers.get("content-disposition", "")
        name = _NAME.search(disposition)
        if not disposition.lower().startswith("form-data") or not name:
            raise MultipartError("multipart part without form-data name")
        filename = _FILENAME.search(disposition)
        parts.append({"name": name.group(1),
                      "filename": filename.group(1) if filename else None,
                      "contentType": headers.get("content-type"),
                      "data": segment[head_end + 4:]})
    raise MultipartError("multipart body without its closing boundary")
