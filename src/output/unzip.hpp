#pragma once
// Unpacks a ZIP archive held in memory into a directory, refusing every entry whose path
// would land outside it.
//
// Entries are extracted in central-directory order and streamed from the decompressor to
// their files through a fixed buffer. Files and folders take the entry's permission bits
// without set-user-ID, set-group-ID and sticky bits; an entry that carries no Unix mode gets
// 0644 (file) or 0755 (folder). A symbolic-link entry is written as a plain file holding the
// link text; no link is ever created. The first failure ends the walk; what was extracted
// before it stays on disk.
//
// On Windows permission bits mean nothing: every file is created writable (never read-only)
// and folders get the system's defaults. A backslash in an entry's name separates parts there
// too, and a name that starts with a separator, names a drive or share, or holds a colon is
// refused as lying outside; so is a name that Windows would take for a device or trim (CON,
// nul.xml, x.xml., "d /x.xml"). Names are text there: a name that is valid UTF-8 is read as
// such, any other as code page 437, the ZIP format's own (elsewhere names stay raw bytes).
//
// A name whose first part lies in the name space of the program's staging folders (see
// output/staging.hpp, whatever its case) is refused as well: no archive can bring one.
//
// Two entries that land on one file (a.xml and ./a.xml; on Windows also FA.xml and fa.xml)
// stop the walk at the second one instead of one silently replacing the other.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "util/error.hpp"

struct zip;

namespace output {

// The files written in one run: the platform's key of each target (util::platform::samePathKey)
// with the entry that was written there.
using WrittenFiles = std::unordered_map<std::string, std::string>;

// The payload of an error of an entry whose copy failed after its file was made: that file,
// which holds what was written before the failure (a damaged or cut entry, or a full disk).
struct UnfinishedFile {
    std::string target;
};

// outDir may be relative (to the current working directory). Returns the files written.
// Errors: "invalid zip archive: ...", "invalid output directory: ...", or the first error of
// extractZipFile.
util::Result<WrittenFiles> unzip(std::string_view archive, const std::string& outDir);
// The same for the archive in the file archivePath, read from there as it is extracted.
util::Result<WrittenFiles> unzipFile(const std::string& archivePath, const std::string& outDir);

// Extracts entry index of the open archive below absDir (absolute and clean) and records a
// file in written. Errors name the entry or the target in double quotes: "illegal file path
// in zip: %q" (with a cause when the name is a staging folder's), "zip entries %q and %q are one file %q" (the earlier entry, this one, the
// target), "failed to create directory %q: ...", "failed to create parent directory for %q:
// ...", "failed to open zip entry %q: ...", "failed to create output file %q: ...", "failed
// to write output file %q: ..." (a CRC-32 or size mismatch shows here; the error carries an
// UnfinishedFile).
util::Status extractZipFile(struct zip* archive, std::uint64_t index, const std::string& absDir, WrittenFiles& written);

// One file entry of an archive read into memory.
struct ZipEntry {
    std::string name;   // as extraction reads it (UTF-8, or code page 437, on Windows)
    std::string bytes;  // empty when not whole
    std::uint64_t size = 0;
    bool whole = true;  // false: the entry holds more than the reader's limit, and was not read
};

// Hands every file entry of the archive in the file at path to visit, in central-directory
// order, one at a time (the archive itself is read where its entries lie, not whole); folder
// entries are skipped. Errors: "open <path>: ...", "invalid zip archive: ...", "failed to read
// zip entry %q: ..." (a damaged entry, whose CRC-32 or size does not match).
util::Status readZipEntries(const std::string& path, std::uint64_t maxBytes,
                            const std::function<void(const ZipEntry&)>& visit);

}  // namespace output
