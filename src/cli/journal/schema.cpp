#include "cli/journal/schema.hpp"

#include <array>

namespace cli::journal {

namespace {

// Plain tables and text columns only (no functions of this program in the schema), so that
// the file opens in the sqlite3 shell and on another machine.
constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE job (
    id            TEXT PRIMARY KEY NOT NULL,  -- the upload or download id
    kind          TEXT NOT NULL,              -- upload-invoice, upload-batch, download-invoices
    started_at    TEXT NOT NULL,              -- RFC 3339, local offset of the run
    started_unix  INTEGER NOT NULL,
    env           TEXT NOT NULL,              -- prod or test
    key_id        TEXT NOT NULL,              -- the API key id (never the key)
    input_path    TEXT,
    input_size    INTEGER,
    input_sha256  TEXT,
    output        TEXT,                       -- the UPO file named, or the output folder
    range_from    TEXT,
    range_to      TEXT,
    subject_type  TEXT,
    state         TEXT NOT NULL,              -- sending, not-taken, taken, ended
    ended_at      TEXT,
    session_id    TEXT,
    upo_file      TEXT,
    error         TEXT
);
CREATE INDEX job_by_input ON job (input_sha256, env, key_id);
CREATE INDEX job_by_start ON job (started_unix);
CREATE TABLE job_invoice (
    job_id              TEXT NOT NULL REFERENCES job (id),
    ordinal             INTEGER NOT NULL,
    status_code         INTEGER NOT NULL,
    status_description  TEXT NOT NULL,
    status_details      TEXT,
    invoice_number      TEXT,
    ksef_number         TEXT,
    acquisition_date    TEXT,
    PRIMARY KEY (job_id, ordinal)
);
CREATE TABLE saved_file (
    job_id       TEXT NOT NULL REFERENCES job (id),
    ksef_number  TEXT NOT NULL,
    folder       TEXT NOT NULL,               -- the output folder, absolute (upper case on Windows)
    file_name    TEXT NOT NULL,               -- the file's name in it
    format       TEXT NOT NULL,               -- xml, html, pdf
    size         INTEGER NOT NULL,
    sha256       TEXT NOT NULL,
    saved_at     TEXT NOT NULL
);
CREATE INDEX saved_file_by_invoice ON saved_file (folder, format, ksef_number);
)sql";

// A rendering's language is part of what was saved: an English PDF is not the Polish one.
// Files saved before carry no language (empty), as do XML files.
constexpr std::string_view kVersion2 = R"sql(
ALTER TABLE saved_file ADD COLUMN lang TEXT NOT NULL DEFAULT '';
)sql";

// How many requests of a job were tried again after a lost connection or a busy service.
constexpr std::string_view kVersion3 = R"sql(
ALTER TABLE job ADD COLUMN retries INTEGER NOT NULL DEFAULT 0;
)sql";

// The stored profile whose key the job was started with (--profile); none without one.
constexpr std::string_view kVersion4 = R"sql(
ALTER TABLE job ADD COLUMN profile TEXT;
)sql";

// What a download wrote and where, so that the next run for the same place can start where the
// last successful one ended (--since-last): the format, and the platform's key of the output
// folder or file.
constexpr std::string_view kVersion5 = R"sql(
ALTER TABLE job ADD COLUMN format TEXT;
ALTER TABLE job ADD COLUMN place TEXT;
CREATE INDEX job_by_place ON job (place, kind);
)sql";

// KSeF's duplicate key of each invoice an upload sent (one row for an invoice, one per entry
// of a batch), so that an invoice exported again with other bytes is known.
constexpr std::string_view kVersion6 = R"sql(
CREATE TABLE job_key (
    job_id      TEXT NOT NULL REFERENCES job (id),
    seller_nip  TEXT NOT NULL,
    kind        TEXT NOT NULL,                -- RodzajFaktury
    number      TEXT NOT NULL                 -- P_2
);
CREATE INDEX job_key_by_key ON job_key (seller_nip, number, kind);
CREATE INDEX job_key_by_job ON job_key (job_id);
)sql";

// A new step is a row here: the journal's version is the count of rows.
constexpr auto kSteps =
    std::to_array<std::string_view>({kVersion1, kVersion2, kVersion3, kVersion4, kVersion5, kVersion6});

}  // namespace

std::span<const std::string_view> schemaSteps() { return kSteps; }

}  // namespace cli::journal
