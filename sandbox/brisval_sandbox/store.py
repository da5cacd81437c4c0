"""The service's state: accepted invoices and jobs, in memory or persisted in a directory."""
import datetime as dt
import hashlib
import json
import os
import shutil
import sys
import threading
import uuid

from . import invoice as inv
from . import seed as seeding
from .wire import format_timestamp, parse_timestamp


def _entry(xml, meta, acquired, twelve_hex, offline):
    """An invoice of the store: its XML bytes and metadata (dates as RFC 3339 text)."""
    number = inv.ksef_number(meta["seller"]["nip"], acquired, twelve_hex)
    sent = acquired - dt.timedelta(seconds=2, microseconds=acquired.microsecond // 2)
    stored = acquired + dt.timedelta(minutes=3, seconds=17)
    return {
        "ksefNumber": number,
        "invoiceNumber": meta["invoiceNumber"],
        "issueDate": meta["issueDate"],
        "invoicingDate": format_timestamp(sent),
        "acquisitionDate": format_timestamp(acquired),
        "permanentStorageDate": format_timestamp(stored),
        "seller": meta["seller"],
        "buyer": meta["buyer"],
        "thirdSubjects": meta["thirdSubjects"],
        "currency": meta["currency"],
        "net": str(meta["net"]), "vat": str(meta["vat"]), "gross": str(meta["gross"]),
        "invoiceType": meta["invoiceType"],
        "invoicingMode": "Offline" if offline else "Online",
        "invoiceHash": inv.invoice_hash(xml),
        "xml": xml,
    }


class Store:
    """Thread-safe state. Seeded invoices are made afresh on every start (their dates follow
    the clock); uploaded invoices and jobs are also written to data_dir when one is given."""

    def __init__(self, data_dir=None, seed_count=40, seed=2026, zone=dt.timezone.utc,
                 clock=None):
        self.lock = threading.RLock()
        self.data_dir = data_dir
        self.seed_count, self.seed, self.zone = seed_count, seed, zone
        self.clock = clock or (lambda: dt.datetime.now(zone))
        self._seeded, self._seeded_day = {}, None
        self.reset(wipe_disk=False)

    # -- invoices -------------------------------------------------------------------------

    def reset(self, wipe_disk=True):
        with self.lock:
            self.invoices = dict(self._seeds())
            self.jobs = {}
            if self.data_dir:
                if wipe_disk:
                    for sub in ("invoices", "jobs"):
                        shutil.rmtree(os.path.join(self.data_dir, sub), ignore_errors=True)
                self._load()

    def _seeds(self):
        """The seeded invoices; made again only when the day has changed (entries are never
        modified, so the stores share them)."""
        now = self.clock()
        if self._seeded_day != now.astimezone(self.zone).date():
            self._seeded = {}
            for xml, acquired, hex12, offline in seeding.seed_invoices(
                    now, self.seed_count, self.seed, self.zone):
                entry = _entry(xml, inv.read_invoice(xml), acquired, hex12, offline)
                self._seeded[entry["ksefNumber"]] = entry
            self._seeded_day = now.astimezone(self.zone).date()
        return self._seeded

    def accept(self, xml, offline):
        """Reads and stores one uploaded invoice; raises InvoiceRejected."""
        meta = inv.read_invoice(xml)
        with self.lock:
            while True:
                acquired = self.clock().astimezone(self.zone)
                entry = _entry(xml, meta, acquired, uuid.uuid4().hex[:12], offline)
                if entry["ksefNumber"] not in self.invoices:
                    break
            self.invoices[entry["ksefNumber"]] = entry
            self._save_invoice(entry)
        return entry

    def select(self, subject_type, start, end, ascending, own_nip):
        """Invoices of the subject type acquired within [start, end], by acquisition date."""
        def seen(entry):
            if subject_type == "Subject1":
                return entry["seller"]["nip"] == own_nip
            if subject_type == "Subject2":
                return entry["buyer"]["type"] == "Nip" and entry["buyer"]["id"] == own_nip
            return False  # no third-party or authorised-subject invoices here

        with self.lock:
            rows = [e for e in self.invoices.values() if seen(e)
                    and start <= parse_timestamp(e["acquisitionDate"]) <= end]
        rows.sort(key=lambda e: (parse_timestamp(e["acquisitionDate"]), e["ksefNumber"]),
                  reverse=not ascending)
        return rows

    # -- jobs -----------------------------------------------------------------------------

    def add_job(self, kind, job_id, outcome, blob=None):
        """Registers a finished job; False when the identifier is taken."""
        with self.lock:
            if (kind, job_id) in self.jobs:
                return False
            job = {"kind": kind, "id": job_id, "polls": 0, "outcome": outcome, "blob": blob}
            self.jobs[(kind, job_id)] = job
            self._save_job(job)
            return True

    def poll(self, kind, job_id):
        """Counts one poll; returns (job, polls before this one) or (None, 0)."""
        with self.lock:
            job = self.jobs.get((kind, job_id))
            if job is None:
                return None, 0
            before = job["polls"]
            job["polls"] += 1
            self._save_job(job, with_blob=False)
            return job, before

    # -- persistence ----------------------------------------------------------------------

    def _path(self, *parts):
        return os.path.join(self.data_dir, *parts)

    @staticmethod
    def _write(path, data):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)

    def _save_invoice(self, entry):
        if not self.data_dir:
            return
        name = entry["ksefNumber"]
        meta = {k: v for k, v in entry.items() if k != "xml"}
        self._write(self._path("invoices", name + ".xml"), entry["xml"])
        self._write(self._path("invoices", name + ".json"), json.dumps(meta).encode())

    @staticmethod
    def _job_file(job):
        # Identifiers come from clients: the file name is a digest, never the text itself.
        return hashlib.sha256(f"{job['kind']}\0{job['id']}".encode()).hexdigest()

    def _save_job(self, job, with_blob=True):
        if not self.data_dir:
            return
        name = self._job_file(job)
        record = {k: v for k, v in job.items() if k != "blob"}
        record["hasBlob"] = job["blob"] is not None
        self._write(self._path("jobs", name + ".json"), json.dumps(record).encode())
        if with_blob and job["blob"] is not None:
            self._write(self._path("jobs", name + ".bin"), job["blob"])

    def _load(self):
        """Reads what an earlier run left in data_dir; unreadable files are reported and
        skipped, so that one damaged file does not keep the sandbox from starting."""
        inv_dir, job_dir = self._path("invoices"), self._path("jobs")
        for directory in (inv_dir, job_dir):
            os.makedirs(directory, exist_ok=True)
        for name in sorted(os.listdir(inv_dir)):
            if name.endswith(".json"):
                self._load_one(inv_dir, name, self._load_invoice)
        for name in sorted(os.listdir(job_dir)):
            if name.endswith(".json"):
                self._load_one(job_dir, name, self._load_job)

    @staticmethod
    def _load_one(directory, name, loader):
        try:
            loader(os.path.join(directory, name[:-5]))
        except (OSError, ValueError, KeyError, TypeError) as e:
            sys.stderr.write(f"brisval-sandbox: skipping {os.path.join(directory, name)}: {e}\n")

    def _load_invoice(self, stem):
        with open(stem + ".json", "rb") as f:
            entry = json.loads(f.read())
        with open(stem + ".xml", "rb") as f:
            entry["xml"] = f.read()
        self.invoices[entry["ksefNumber"]] = entry

    def _load_job(self, stem):
        with open(stem + ".json", "rb") as f:
            job = json.loads(f.read())
        job["blob"] = None
        if job.pop("hasBlob", False):
            with open(stem + ".bin", "rb") as f:
                job["blob"] = f.read()
        self.jobs[(job["kind"], job["id"])] = job
