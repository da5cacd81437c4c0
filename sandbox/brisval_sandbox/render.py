"""Readable renderings of invoices and UPOs: an HTML page or a PDF document."""
import html
import io

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"

LABELS = {
    "pl": {
        "invoice": "Faktura VAT", "ksef": "Numer KSeF", "offline": "offline",
        "number": "Numer faktury", "issue": "Data wystawienia", "seller": "Sprzedawca",
        "buyer": "Nabywca", "nip": "NIP", "address": "Adres", "lines": "Pozycje",
        "no": "Lp.", "item": "Nazwa", "qty": "Ilość", "unit": "J.m.",
        "price": "Cena netto", "net": "Wartość netto", "rate": "Stawka VAT",
        "vat": "Kwota VAT", "gross": "Wartość brutto", "totals": "Podsumowanie",
        "currency": "Waluta",
        "upo": "Urzędowe Poświadczenie Odbioru", "receiver": "Podmiot przyjmujący",
        "session": "Numer referencyjny sesji", "context": "NIP kontekstu",
        "created": "Data wystawienia UPO", "structure": "Struktura logiczna",
        "form": "Kod formularza", "documents": "Dokumenty", "sent": "Data przesłania",
        "assigned": "Data nadania numeru KSeF", "hash": "Skrót dokumentu",
    },
    "en": {
        "invoice": "VAT invoice", "ksef": "KSeF number", "offline": "offline",
        "number": "Invoice number", "issue": "Issue date", "seller": "Seller",
        "buyer": "Buyer", "nip": "Tax ID (NIP)", "address": "Address", "lines": "Lines",
        "no": "No.", "item": "Description", "qty": "Quantity", "unit": "Unit",
        "price": "Unit net price", "net": "Net amount", "rate": "VAT rate",
        "vat": "VAT amount", "gross": "Gross amount", "totals": "Totals",
        "currency": "Currency",
        "upo": "Official Confirmation of Receipt", "receiver": "Receiving body",
        "session": "Session reference number", "context": "Context tax ID (NIP)",
        "created": "UPO issue date", "structure": "Logical structure",
        "form": "Form code", "documents": "Documents", "sent": "Sent",
        "assigned": "KSeF number assigned", "hash": "Document hash",
    },
}


def invoice_sections(meta, ksef_number, lang):
    """Title, key/value blocks, a table and totals shared by both output formats."""
    t = LABELS[lang]
    seller, buyer = meta["seller"], meta["buyer"]
    head = [(t["ksef"], ksef_number or t["offline"]), (t["number"], meta["invoiceNumber"]),
            (t["issue"], meta["issueDate"]), (t["currency"], meta["currency"])]
    parties = [(t["seller"], [seller["name"], f'{t["nip"]}: {seller["nip"]}',
                              seller.get("address") or ""]),
               (t["buyer"], [buyer["name"], f'{t["nip"]}: {buyer["id"]}',
                             buyer.get("address") or ""])]
    columns = [t["no"], t["item"], t["qty"], t["unit"], t["price"], t["net"], t["rate"]]
    rows = [[r["NrWierszaFa"], r["P_7"], r["P_8B"], r["P_8A"], r["P_9A"], r["P_11"],
             r["P_12"] + ("%" if r["P_12"].isdigit() else "")] for r in meta["lines"]]
    totals = [(t["net"], f'{meta["net"]:.2f}'), (t["vat"], f'{meta["vat"]:.2f}'),
              (t["gross"], f'{meta["gross"]:.2f} {meta["currency"]}')]
    return {"title": f'{t["invoice"]} {meta["invoiceNumber"]}', "head": head,
            "parties": parties, "lines_title": t["lines"], "columns": columns,
            "rows": rows, "totals_title": t["totals"], "totals": totals}


def upo_sections(upo, lang):
    t = LABELS[lang]
    head = [(t["receiver"], upo["receiver"]), (t["session"], upo["session"]),
            (t["context"], upo["contextNip"]), (t["created"], upo["created"]),
            (t["structure"], upo["structure"]), (t["form"], upo["formCode"])]
    columns = [t["ksef"], t["number"], t["nip"], t["issue"], t["assigned"]]
    rows = [[d["NumerKSeFDokumentu"], d["NumerFaktury"], d["NipSprzedawcy"],
             d["DataWystawieniaFaktury"], d["DataNadaniaNumeruKSeF"]] for d in upo["documents"]]
    return {"title": t["upo"], "head": head, "parties": [], "lines_title": t["documents"],
            "columns": columns, "rows": rows, "totals_title": None, "totals": []}


def to_html(sections, lang):
    e = html.escape
    out = [f'<!DOCTYPE html>\n<html lang="{lang}">\n<head>\n<meta charset="utf-8">\n'
           f'<title>{e(sections["title"])}</title>\n<style>\n'
           "body{font-family:'DejaVu Sans',Arial,sans-serif;margin:2em;}\n"
           "table{border-collapse:collapse;margin:1em 0;}\n"
           "td,th{border:1px solid #999;padding:4px 8px;text-align:left;"
           "white-space:pre-wrap;}\n"
           "</style>\n</head>\n<body>\n", f'<h1>{e(sections["title"])}</h1>\n<table>\n']
    for label, value in sections["head"]:
        out.append(f"<tr><th>{e(label)}</th><td>{e(value)}</td></tr>\n")
    out.append("</table>\n")
    for label, lines in sections["parties"]:
        out.append(f"<h2>{e(label)}</h2>\n<p>" + "<br>\n".join(e(x) for x in lines if x)
                   + "</p>\n")
    out.append(f'<h2>{e(sections["lines_title"])}</h2>\n<table>\n<tr>'
               + "".join(f"<th>{e(c)}</th>" for c in sections["columns"]) + "</tr>\n")
    for row in sections["rows"]:
        out.append("<tr>" + "".join(f"<td>{e(c)}</td>" for c in row) + "</tr>\n")
    out.append("</table>\n")
    if sections["totals"]:
        out.append(f'<h2>{e(sections["totals_title"])}</h2>\n<table>\n')
        for label, value in sections["totals"]:
            out.append(f"<tr><th>{e(label)}</th><td>{e(value)}</td></tr>\n")
        out.append("</table>\n")
    out.append("</body>\n</html>\n")
    return "".join(out).encode("utf-8")


_fonts_ready = False


def _register_fonts():
    global _fonts_ready
    if _fonts_ready:
        return
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    pdfmetrics.registerFont(TTFont("DejaVuSans", FONT_DIR + "DejaVuSans.ttf"))
    pdfmetrics.registerFont(TTFont("DejaVuSans-Bold", FONT_DIR + "DejaVuSans-Bold.ttf"))
    _fonts_ready = True


def to_pdf(sections, subject):
    """A PDF with DejaVu Sans so that Polish letters survive; the title and subject are
    also kept in the document information."""
    from reportlab.lib import colors
    from reportlab.lib.pagesizes import A4
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.lib.units import mm
    from reportlab.platypus import Paragraph, SimpleDocTemplate, Spacer, Table, TableStyle
    _register_fonts()
    body = ParagraphStyle("body", fontName="DejaVuSans", fontSize=9, leading=11)
    bold = ParagraphStyle("bold", parent=body, fontName="DejaVuSans-Bold")
    h1 = ParagraphStyle("h1", parent=bold, fontSize=15, leading=19, spaceAfter=6)
    h2 = ParagraphStyle("h2", parent=bold, fontSize=11, leading=14, spaceBefore=8)

    def p(text, style=body):
        return Paragraph(_para_text(text), style)

    grid = TableStyle([("GRID", (0, 0), (-1, -1), 0.5, colors.grey),
                       ("VALIGN", (0, 0), (-1, -1), "TOP")])
    story = [p(sections["title"], h1)]
    story.append(Table([[p(k, bold), p(v)] for k, v in sections["head"]],
                       colWidths=[50 * mm, 120 * mm], style=grid))
    for label, lines in sections["parties"]:
        story += [p(label, h2)] + [p(x) for x in lines if x]
    story += [p(sections["lines_title"], h2), Spacer(1, 2 * mm)]
    table = [[p(c, bold) for c in sections["columns"]]]
    table += [[p(c) for c in row] for row in sections["rows"]]
    story.append(Table(table, repeatRows=1, style=grid))
    if sections["totals"]:
        story.append(p(sections["totals_title"], h2))
        story.append(Table([[p(k, bold), p(v)] for k, v in sections["totals"]],
                           colWidths=[50 * mm, 60 * mm], style=grid))
    buffer = io.BytesIO()
    doc = SimpleDocTemplate(buffer, pagesize=A4, title=sections["title"], subject=subject,
                            author="brisval-sandbox", creator="brisval-sandbox",
                            leftMargin=18 * mm, rightMargin=18 * mm)
    doc.build(story)
    return buffer.getvalue()


def _para_text(text):
    # Paragraph reads a small markup language: escape it and keep line breaks visible.
    return html.escape(text, quote=False).replace("\n", "<br/>")
