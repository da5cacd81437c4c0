"""Sample companies and invoices: the sandbox's starting state, the same on every start.

The companies are invented. Their names cover every common Polish legal form and a set
of awkward names (quotes, separators, line breaks, very long ones) so that file naming
and CSV quoting get real work."""
import datetime as dt
import random
import xml.etree.ElementTree as ET
from decimal import Decimal

from .invoice import FA3_NS

OWN_COMPANY = ("Przykładowa Firma Testowa sp. z o.o.", "ul. Testowa 1, 00-001 Warszawa")

COMPANY_NAMES = [
    "Nowa Era prosta spółka akcyjna",
    "Mazowieckie Młyny spółka akcyjna",
    "Kowalski i Syn spółka cywilna",
    "XYZ Spółka Jawna",
    "Zielony Ogród spółka komandytowa",
    "Kowalski spółka komandytowo-akcyjna",
    "Budimex Północ S.A.",
    "Piekarnia Pod Lipą s.c.",
    "Stolarstwo Dąb sp.j.",
    "Transport Wiśniewski sp.k.",
    "Energa Serwis SA",
    "ABC Sp. z o.o.",
    "Drukarnia Łąka Sp. z o. o.",
    "Soft-Tech sp.zoo",
    "Gdańskie Stocznie Jachtowe spółka z ograniczoną odpowiedzialnością",
    "Zakład Usług Wodnych Sp. z o.o. sp.k.",
    "Jan Kowalski Usługi Budowlane",
    "PRZEDSIĘBIORSTWO",
    "MESA",
    "Apteka Pod Orłem spółka jawna",
    'Firma "Cudzysłów" sp. z o.o.',
    "Hurtownia; Średnik; i Partnerzy S.A.",
    "Kowalski, Nowak i Wspólnicy sp.j.",
    " Spacja Na Początku s.c.",
    "Dwie\nLinie sp.k.",
    ".,;-!?",
    "Przedsiębiorstwo Produkcyjno-Handlowo-Usługowe Ekspert Import Eksport Hurt Detal "
    "Usługi Transportowe Spedycyjne Budowlane Remontowe Wykończeniowe i Doradcze "
    "Spółka z ograniczoną odpowiedzialnością spółka komandytowa Oddział w Łodzi",
    "ŁÓDŹ ŻÓŁW Spółka Jawna",
    "Import/Export Kraków sp. z o.o.",
    "Back\\Slash spółka komandytowa",
    "Usługi: IT i Doradztwo sp.zoo",
    "<Tag> & Ampersand SA",
]

CITIES = ["Warszawa", "Kraków", "Łódź", "Wrocław", "Poznań", "Gdańsk", "Szczecin", "Lublin"]
ITEMS = [("Usługa doradcza", "godz."), ("Papier A4 ryza", "szt."), ("Transport towaru", "km"),
         ("Licencja oprogramowania", "szt."), ("Naprawa urządzenia", "usł."),
         ("Mąka pszenna typ 650", "kg"), ("Szkolenie BHP", "os."), ("Żarówka LED 9W", "szt.")]
VAT_RATES = [("23", 1), ("8", 2), ("5", 3), ("0", None)]


def nip_from(seed_number):
    """A 10-digit NIP with a valid check digit, derived from a number."""
    weights = (6, 5, 7, 2, 3, 4, 5, 6, 7)
    n = seed_number
    while True:
        digits = [int(c) for c in f"{n % 10**9:09d}"]
        digits[0] = digits[0] or 1
        check = sum(w * d for w, d in zip(weights, digits)) % 11
        if check != 10:
            return "".join(map(str, digits)) + str(check)
        n += 1


OWN_NIP = nip_from(526025027)


def companies():
    return [(name, nip_from(100000000 + 7919 * i), f"ul. Przykładowa {i + 1}, "
             f"{10 + i:02d}-{100 + i:03d} {CITIES[i % len(CITIES)]}")
            for i, name in enumerate(COMPANY_NAMES)]


def _money(value):
    return f"{value.quantize(Decimal('0.01'))}"


def invoice_xml(seller, buyer, number, issue, lines, currency="PLN", third=None,
                created=None):
    """Builds FA(3) bytes. seller/buyer: (name, nip, address); lines: (item, unit, qty,
    unit price, VAT rate text)."""
    ET.register_namespace("", FA3_NS)

    def sub(parent, name, text=None, **attrs):
        el = ET.SubElement(parent, f"{{{FA3_NS}}}{name}", attrs)
        if text is not None:
            el.text = text
        return el

    root = ET.Element(f"{{{FA3_NS}}}Faktura")
    head = sub(root, "Naglowek")
    sub(head, "KodFormularza", "FA", kodSystemowy="FA (3)", wersjaSchemy="1-0E")
    sub(head, "WariantFormularza", "3")
    sub(head, "DataWytworzeniaFa", created or f"{issue}T08:00:00Z")
    sub(head, "SystemInfo", "brisval-sandbox")
    for tag, (name, nip, address) in (("Podmiot1", seller), ("Podmiot2", buyer)):
        p = sub(root, tag)
        ident = sub(p, "DaneIdentyfikacyjne")
        sub(ident, "NIP", nip)
        sub(ident, "Nazwa", name)
        addr = sub(p, "Adres")
        sub(addr, "KodKraju", "PL")
        sub(addr, "AdresL1", address)
        if tag == "Podmiot2":
            sub(p, "JST", "2")
            sub(p, "GV", "2")
    if third:
        p3 = sub(root, "Podmiot3")
        ident = sub(p3, "DaneIdentyfikacyjne")
        sub(ident, "NIP", third[1])
        sub(ident, "Nazwa", third[0])
        sub(p3, "Rola", "4")
    fa = sub(root, "Fa")
    sub(fa, "KodWaluty", currency)
    sub(fa, "P_1", issue)
    sub(fa, "P_1M", "Warszawa")
    sub(fa, "P_2", number)
    sub(fa, "P_6", issue)
    net_by_slot, vat_by_slot, gross = {}, {}, Decimal(0)
    rows = []
    for i, (item, unit, qty, price, rate) in enumerate(lines, 1):
        net = (Decimal(qty) * Decimal(price)).quantize(Decimal("0.01"))
        vat = (net * Decimal(rate) / 100).quantize(Decimal("0.01"))
        slot = dict(VAT_RATES)[rate] or 6
        net_by_slot[slot] = net_by_slot.get(slot, Decimal(0)) + net
        vat_by_slot[slot] = vat_by_slot.get(slot, Decimal(0)) + vat
        gross += net + vat
        rows.append((i, item, unit, qty, price, net, rate))
    for slot in sorted(net_by_slot):
        if slot == 6:
            sub(fa, "P_13_6_1", _money(net_by_slot[slot]))
            continue
        sub(fa, f"P_13_{slot}", _money(net_by_slot[slot]))
        sub(fa, f"P_14_{slot}", _money(vat_by_slot[slot]))
    sub(fa, "P_15", _money(gross))
    notes = sub(fa, "Adnotacje")
    for tag in ("P_16", "P_17", "P_18", "P_18A"):
        sub(notes, tag, "2")
    sub(sub(notes, "Zwolnienie"), "P_19N", "1")
    sub(sub(notes, "NoweSrodkiTransportu"), "P_22N", "1")
    sub(notes, "P_23", "2")
    sub(sub(notes, "PMarzy"), "P_PMarzyN", "1")
    sub(fa, "RodzajFaktury", "VAT")
    for i, item, unit, qty, price, net, rate in rows:
        row = sub(fa, "FaWiersz")
        sub(row, "NrWierszaFa", str(i))
        sub(row, "P_7", item)
        sub(row, "P_8A", unit)
        sub(row, "P_8B", qty)
        sub(row, "P_9A", price)
        sub(row, "P_11", _money(net))
        sub(row, "P_12", rate)
    ET.indent(root)
    return ET.tostring(root, encoding="utf-8", xml_declaration=True) + b"\n"


def _random_lines(rng):
    lines = []
    for _ in range(rng.randint(1, 4)):
        item, unit = rng.choice(ITEMS)
        qty = str(rng.randint(1, 20))
        price = f"{rng.randint(5, 2500)}.{rng.randint(0, 99):02d}"
        rate = rng.choice(["23", "23", "23", "8", "5", "0"])
        lines.append((item, unit, qty, price, rate))
    return lines


def seed_invoices(now, count, seed, zone):
    """The seeded invoices as (xml bytes, acquisition moment, 12 hex digits, offline flag).

    Every company sells to us once (subject 2), then we sell to them in turn (subject 1).
    Issue dates fall 1 to 88 days before now, in the zone given."""
    rng = random.Random(seed)
    own = (OWN_COMPANY[0], OWN_NIP, OWN_COMPANY[1])
    firms = companies()
    today = now.astimezone(zone).date()
    out = []
    for i in range(count):
        firm = firms[i % len(firms)]
        we_buy = i < len(firms)
        seller, buyer = (firm, own) if we_buy else (own, firm)
        day = today - dt.timedelta(days=rng.randint(1, 88))
        number = _invoice_number(rng, i, day)
        lines = _random_lines(rng)
        currency = "EUR" if i % 11 == 7 else "PLN"
        third = firms[(i + 5) % len(firms)] if i % 13 == 4 else None
        xml = invoice_xml(seller, buyer, number, day.isoformat(), lines, currency, third)
        acquired = dt.datetime.combine(day, dt.time(8), zone) + dt.timedelta(
            hours=rng.randint(0, 10), minutes=rng.randint(0, 59), seconds=rng.randint(0, 59),
            microseconds=rng.choice([0, rng.randint(1, 999999)]))
        out.append((xml, acquired, f"{rng.getrandbits(48):012X}", i % 17 == 9))
    return out


def _invoice_number(rng, i, day):
    forms = [f"FV/{i + 1}/{day:%m}/{day:%Y}", f"FA {i + 1}/{day:%Y}", f"{day:%Y}/{i + 1:04d}",
             f"F-{i + 1}-{day:%m}.", f"FV/{i + 1}/{day:%Y}"]
    return forms[rng.randrange(len(forms))]
