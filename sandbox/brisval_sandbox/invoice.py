"""FA(3) invoices: reading the fields the service needs, KSeF numbers and UPO documents."""
import base64
import datetime as dt
import hashlib
import re
import xml.etree.ElementTree as ET
from decimal import Decimal, InvalidOperation
from xml.dom import minidom

FA3_NS = "http://crd.gov.pl/wzor/2025/06/25/13775/"
UPO_NS = "http://upo.schematy.mf.gov.pl/KSeF/v4-3"
KSEF_NUMBER = re.compile(r"^\d{10}-\d{8}-[0-9A-F]{12}-[0-9A-F]{2}$")
_DATE = re.compile(r"^\d{4}-\d{2}-\d{2}$")
_NIP = re.compile(r"^\d{10}$")


class InvoiceRejected(Exception):
    """The document is not an invoice KSeF would accept; details say why."""


def _q(name):
    return f"{{{FA3_NS}}}{name}"


def _find(root, path):
    return root.find("/".join(_q(p) for p in path.split("/")))


def _text(root, path):
    el = _find(root, path)
    return None if el is None or el.text is None else el.text


def _decimal(text, what):
    try:
        value = Decimal(text.strip())
    except (InvalidOperation, AttributeError):
        raise InvoiceRejected(f"{what} is not a decimal number: {text!r}") from None
    if not value.is_finite():
        raise InvoiceRejected(f"{what} is not a finite number")
    return value


def parse_xml(data):
    """Parses bytes as XML; a ParseError names the position."""
    return ET.fromstring(data)


def read_invoice(data):
    """Reads an FA(3) invoice into a dict of its key fields, or raises InvoiceRejected."""
    if not data:
        raise InvoiceRejected("the document is empty")
    try:
        root = parse_xml(data)
    except ET.ParseError as e:
        raise InvoiceRejected(f"the document is not well-formed XML: {e}") from None
    if root.tag != _q("Faktura"):
        raise InvoiceRejected(f"the root element must be Faktura in namespace {FA3_NS}")
    number = _text(root, "Fa/P_2")
    if number is None or not number.strip():
        raise InvoiceRejected("missing invoice number (Fa/P_2)")
    issue = _text(root, "Fa/P_1")
    if issue is None or not _DATE.match(issue.strip()):
        raise InvoiceRejected("missing or malformed issue date (Fa/P_1)")
    issue = issue.strip()
    try:
        dt.date.fromisoformat(issue)
    except ValueError:
        raise InvoiceRejected(f"issue date (Fa/P_1) is not a calendar date: {issue}") from None
    seller_nip = (_text(root, "Podmiot1/DaneIdentyfikacyjne/NIP") or "").strip()
    if not _NIP.match(seller_nip):
        raise InvoiceRejected("seller NIP (Podmiot1/DaneIdentyfikacyjne/NIP) must be 10 digits")
    seller_name = _text(root, "Podmiot1/DaneIdentyfikacyjne/Nazwa")
    if seller_name is None:
        raise InvoiceRejected("missing seller name (Podmiot1/DaneIdentyfikacyjne/Nazwa)")
    buyer_type, buyer_id = _buyer_identifier(root)
    currency = (_text(root, "Fa/KodWaluty") or "").strip()
    if not re.match(r"^[A-Z]{3}$", currency):
        raise InvoiceRejected("missing or malformed currency code (Fa/KodWaluty)")
    gross_text = _text(root, "Fa/P_15")
    if gross_text is None:
        raise InvoiceRejected("missing gross amount (Fa/P_15)")
    fa = _find(root, "Fa")
    net = vat = Decimal(0)
    for el in fa:
        local = el.tag.rsplit("}", 1)[-1]
        if re.match(r"^P_13_\d+(_\d+)?$", local):
            net += _decimal(el.text, local)
        elif re.match(r"^P_14_\d+(_\d+)?$", local):
            vat += _decimal(el.text, local)
    return {
        "invoiceNumber": number,
        "issueDate": issue,
        "seller": {"nip": seller_nip, "name": seller_name,
                   "address": _address(root, "Podmiot1")},
        "buyer": {"type": buyer_type, "id": buyer_id,
                  "name": _text(root, "Podmiot2/DaneIdentyfikacyjne/Nazwa") or "",
                  "address": _address(root, "Podmiot2")},
        "thirdSubjects": _third_subjects(root),
        "currency": currency,
        "net": net, "vat": vat, "gross": _decimal(gross_text, "P_15"),
        "invoiceType": (_text(root, "Fa/RodzajFaktury") or "VAT").strip(),
        "lines": _lines(fa),
    }


def _buyer_identifier(root):
    ident = _find(root, "Podmiot2/DaneIdentyfikacyjne")
    if ident is None:
        raise InvoiceRejected("missing buyer (Podmiot2/DaneIdentyfikacyjne)")
    nip = _text(ident, "NIP")
    if nip is not None:
        return "Nip", nip.strip()
    vat_ue = _text(ident, "NrVatUE")
    if vat_ue is not None:
        return "VatUe", (_text(ident, "KodUE") or "") + vat_ue.strip()
    other = _text(ident, "NrID")
    if other is not None:
        return "Other", other.strip()
    if _find(ident, "BrakID") is not None:
        return "None", ""
    raise InvoiceRejected("missing buyer identifier (Podmiot2/DaneIdentyfikacyjne/NIP)")


def _address(root, subject):
    lines = [_text(root, f"{subject}/Adres/AdresL1"), _text(root, f"{subject}/Adres/AdresL2")]
    text = ", ".join(line for line in lines if line)
    return text or None


def _third_subjects(root):
    out = []
    for el in root.findall(_q("Podmiot3")):
        nip = _text(el, "DaneIdentyfikacyjne/NIP")
        role = _text(el, "Rola")
        out.append({"type": "Nip" if nip is not None else "None", "id": (nip or "").strip(),
                    "name": _text(el, "DaneIdentyfikacyjne/Nazwa") or "",
                    "role": int(role) if role and role.strip().isdigit() else 0})
    return out


def _lines(fa):
    lines = []
    for row in fa.findall(_q("FaWiersz")):
        lines.append({key: (_text(row, key) or "") for key in
                      ("NrWierszaFa", "P_7", "P_8A", "P_8B", "P_9A", "P_11", "P_12")})
    return lines


def _crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def ksef_number(seller_nip, day, twelve_hex):
    """Seller NIP, the day of acquisition, 12 hex digits and a CRC-8 of the rest."""
    head = f"{seller_nip}-{day:%Y%m%d}-{twelve_hex.upper()}"
    return f"{head}-{_crc8(head.encode()):02X}"


def invoice_hash(data):
    return base64.b64encode(hashlib.sha256(data).digest()).decode()


def build_upo(session_id, context_nip, documents, created):
    """A UPO XML document for the accepted invoices of one session (list of store entries)."""
    doc = minidom.Document()
    root = doc.createElementNS(UPO_NS, "Potwierdzenie")
    root.setAttribute("xmlns", UPO_NS)
    doc.appendChild(root)

    def add(parent, name, text=None):
        el = doc.createElement(name)
        if text is not None:
            el.appendChild(doc.createTextNode(text))
        parent.appendChild(el)
        return el

    add(root, "NazwaPodmiotuPrzyjmujacego", "Ministerstwo Finansów")
    add(root, "NumerReferencyjnySesji", session_id)
    auth = add(root, "Uwierzytelnienie")
    add(auth, "IdKontekstu").appendChild(doc.createElement("Nip")).appendChild(
        doc.createTextNode(context_nip))
    add(root, "DataWystawieniaUpo", created)
    add(root, "NazwaStrukturyLogicznej", "schemat_FA(3)_v1-0E.xsd")
    add(root, "KodFormularza", "FA (3)")
    for entry in documents:
        d = add(root, "Dokument")
        add(d, "NipSprzedawcy", entry["seller"]["nip"])
        add(d, "NumerKSeFDokumentu", entry["ksefNumber"])
        add(d, "NumerFaktury", entry["invoiceNumber"])
        add(d, "DataWystawieniaFaktury", entry["issueDate"])
        add(d, "DataPrzeslaniaDokumentu", entry["invoicingDate"])
        add(d, "DataNadaniaNumeruKSeF", entry["acquisitionDate"])
        add(d, "SkrotDokumentu", entry["invoiceHash"])
    return doc.toprettyxml(indent="  ", encoding="UTF-8")


def read_upo(data):
    """Reads a UPO into a dict, or raises ValueError."""
    try:
        root = parse_xml(data)
    except ET.ParseError as e:
        raise ValueError(f"the UPO is not well-formed XML: {e}") from None
    if root.tag.rsplit("}", 1)[-1] != "Potwierdzenie":
        raise ValueError("the document is not a UPO (root element Potwierdzenie expected)")

    def local(el, name):
        for child in el:
            if child.tag.rsplit("}", 1)[-1] == name:
                return child
        return None

    def text(el, name):
        child = local(el, name)
        return "" if child is None or child.text is None else child.text

    auth = local(root, "Uwierzytelnienie")
    context = local(auth, "IdKontekstu") if auth is not None else None
    nip = text(context, "Nip") if context is not None else ""
    docs = []
    for child in root:
        if child.tag.rsplit("}", 1)[-1] == "Dokument":
            docs.append({k: text(child, k) for k in (
                "NipSprzedawcy", "NumerKSeFDokumentu", "NumerFaktury", "DataWystawieniaFaktury",
                "DataPrzeslaniaDokumentu", "DataNadaniaNumeruKSeF", "SkrotDokumentu")})
    return {"receiver": text(root, "NazwaPodmiotuPrzyjmujacego"),
            "session": text(root, "NumerReferencyjnySesji"),
            "contextNip": nip, "created": text(root, "DataWystawieniaUpo"),
            "structure": text(root, "NazwaStrukturyLogicznej"),
            "formCode": text(root, "KodFormularza"), "documents": docs}
