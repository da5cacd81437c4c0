#include "output/unzip.hpp"

#include <zip.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "output/staging.hpp"
#include "util/ascii.hpp"
#include "util/file.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"
#include "util/quote.hpp"

namespace output {

namespace {

struct ArchiveCloser {
    void operator()(zip_t* z) const noexcept { zip_discard(z); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

struct SourceFree {
    void operator()(zip_source_t* s) const noexcept { zip_source_free(s); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

struct EntryCloser {
    void operator()(zip_file_t* f) const noexcept { zip_fclose(f); }
};
using EntryPtr = std::unique_ptr<zip_file_t, EntryCloser>;

struct ZipError {
    zip_error_t error;
    ZipError() { zip_error_init(&error); }
    ~ZipError() { zip_error_fini(&error); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;
    util::Error text() { return util::Error(std::string("zip: ") + zip_error_strerror(&error)); }
};

constexpr std::uint8_t kOpsysDos = 0;
constexpr std::uint8_t kOpsysUnix = 3;
constexpr std::uint8_t kOpsysNtfs = 11;
constexpr std::uint8_t kOpsysVfat = 14;
constexpr std::uint8_t kOpsysMacOsX = 19;
constexpr std::uint32_t kDosDirectory = 0x10;
// A Unix entry keeps its st_mode in the high 16 bits of the external attributes; the
// values of the file-type field are the archive format's, not the host's.
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixDirectory = 0040000;
constexpr std::uint32_t kUnixLink = 0120000;
constexpr unsigned kDefaultFileMode = 0644;
constexpr unsigned kDefaultDirMode = 0755;
constexpr unsigned kParentDirMode = 0755;

struct EntryKind {
    bool directory = false;
    bool link = false;
    unsigned permissions = 0;  // 0: the entry carries no Unix mode
};

EntryKind entryKind(zip_t* archive, std::uint64_t index, std::string_view name) {
    EntryKind kind;
    std::uint8_t opsys = 0;
    std::uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) == 0) {
        if (opsys == kOpsysUnix || opsys == kOpsysMacOsX) {
            const std::uint32_t mode = attributes >> 16;
            kind.directory = (mode & kUnixTypeMask) == kUnixDirectory;
            kind.link = (mode & kUnixTypeMask) == kUnixLink;
            kind.permissions = mode & 0777;
        } else if (opsys == kOpsysDos || opsys == kOpsysNtfs || opsys == kOpsysVfat) {
            kind.directory = (attributes & kDosDirectory) != 0;
        }
    }
    if (!name.empty() && util::isPathSeparator(name.back(), util::platform::pathRules())) kind.directory = true;
    // A link's own bits mean nothing; its text is written as an ordinary file.
    if (kind.link) kind.permissions = 0;
    return kind;
}

// The copy of the entry into target failed: target holds what came before.
util::Status copyFailure(const std::string& target, util::Error cause) {
    return std::unexpected(util::Error::wrap("failed to write output file " + util::quote(target), std::move(cause))
                               .carrying(UnfinishedFile{target}));
}

util::Status writeFailure(const std::string& target) {
    return copyFailure(target, util::systemError("write", target, errno ? errno : EIO));
}

// Copies the entry's bytes through a fixed buffer and flushes them: the last buffer's write
// fails only there (a full disk, a dropped share), and losing it would report a truncated file
// as extracted. The reader checks the CRC-32 at the end of the data; the size is checked here
// as well, so that an entry counts as copied only when both match its header.
util::Status copyEntry(zip_file_t* entry, std::FILE* out, const std::string& target, std::uint64_t size) {
    static constexpr std::size_t kChunk = 64 * 1024;
    std::array<char, kChunk> buffer;
    std::uint64_t copied = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
        if (n < 0) return copyFailure(target, util::Error(std::string("zip: ") + zip_file_strerror(entry)));
        errno = 0;
        if (n == 0) break;
        copied += static_cast<std::uint64_t>(n);
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n))
            return writeFailure(target);
    }
    if (copied != size)
        return copyFailure(target,
                           util::Error(fmt::format("zip: the entry holds {} bytes, its header says {}", copied, size)));
    return std::fflush(out) == 0 ? util::Status{} : writeFailure(target);
}

// Whether the first part of target below absDir is named as a staging folder is.
bool inStagingNameSpace(const std::string& absDir, const std::string& target) {
    if (target.size() <= absDir.size() + 1) return false;
    const std::string_view below = std::string_view(target).substr(absDir.size() + 1);
    const auto rules = util::platform::pathRules();
    const auto end =
        std::find_if(below.begin(), below.end(), [rules](char c) { return util::isPathSeparator(c, rules); });
    const std::string_view first = below.substr(0, static_cast<std::size_t>(end - below.begin()));
    return first.size() >= kStagingPrefix.size() &&
           util::equalNoCase(first.substr(0, kStagingPrefix.size()), kStagingPrefix);
}

util::Status makeParent(const std::string& target) {
    const std::string parent = util::dirName(target);
    if (util::platform::isDirectory(parent)) return {};
    if (auto st = util::platform::makeDirectories(parent, kParentDirMode); !st)
        return util::failure("failed to create parent directory for " + util::quote(target), st.error());
    return {};
}

// How entry names are read. Windows names files in UTF-16, so a name must be text there:
// valid UTF-8 stays UTF-8 (what most archivers write, with or without the format's UTF-8
// flag), anything else is read as code page 437, as the format defines unflagged names. Two
// distinct names then stay distinct text; replacing bad bytes would merge them. POSIX
// systems take the raw bytes.
zip_flags_t nameEncoding() {
    return util::platform::pathRules() == util::PathRules::windows ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_RAW;
}

// Records the file of an entry; a second entry for the same file is an error naming both.
util::Status claimFile(WrittenFiles& written, const std::string& target, const std::string& name) {
    const auto [at, added] = written.try_emplace(util::platform::samePathKey(target), name);
    if (added) return {};
    return util::failure("zip entries " + util::quote(at->second) + " and " + util::quote(name) + " are one file " +
                         util::quote(target));
}

}  // namespace

util::Status extractZipFile(zip_t* archive, std::uint64_t index, const std::string& absDir, WrittenFiles& written) {
    const char* rawName = zip_get_name(archive, index, nameEncoding());
    const std::string name = rawName ? rawName : "";
    if (!rawName)
        return util::failure("invalid zip entry path " + util::quote(name), util::Error(zip_strerror(archive)));

    const auto resolved = util::entryTarget(absDir, name, util::platform::pathRules());
    if (!resolved) return util::failure("illegal file path in zip: " + util::quote(name));
    const std::string& target = *resolved;
    if (inStagingNameSpace(absDir, target))
        return std::unexpected(
            util::Error::withCause("illegal file path in zip: " + util::quote(name),
                                   util::Error("the name is that of the program's staging folders")));

    const EntryKind kind = entryKind(archive, index, name);
    if (kind.directory) {
        const unsigned mode = kind.permissions ? kind.permissions : kDefaultDirMode;
        if (auto st = util::platform::makeDirectories(target, mode); !st)
            return util::failure("failed to create directory " + util::quote(target), st.error());
        return {};
    }

    if (auto st = claimFile(written, target, name); !st) return st;
    if (auto st = makeParent(target); !st) return st;
    EntryPtr entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return util::failure("failed to open zip entry " + util::quote(name),
                             util::Error(std::string("zip: ") + zip_strerror(archive)));
    const unsigned mode = kind.permissions ? kind.permissions : kDefaultFileMode;
    auto opened = util::platform::openForWrite(target, mode);
    if (!opened) return util::failure("failed to create output file " + util::quote(target), opened.error());
    util::FilePtr out = std::move(*opened);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return copyFailure(target, util::Error(std::string("zip: ") + zip_strerror(archive)));
    return copyEntry(entry.get(), out.get(), target, stat.size);
}

namespace {

// The archive read from source (which it takes once it is open).
util::Result<ArchivePtr> openSource(SourcePtr source, ZipError& error) {
    if (!source) return util::failure("invalid zip archive", error.text());
    ArchivePtr archive(zip_open_from_source(source.get(), ZIP_RDONLY, &error.error));
    if (!archive) return util::failure("invalid zip archive", error.text());
    source.release();  // the archive owns the source now
    return archive;
}

util::Result<ArchivePtr> openArchive(std::string_view archiveBytes) {
    ZipError error;
    // libzip would take zero bytes for a new, empty archive; they are no archive at all.
    if (archiveBytes.empty()) {
        zip_error_set(&error.error, ZIP_ER_NOZIP, 0);
        return util::failure("invalid zip archive", error.text());
    }
    return openSource(SourcePtr(zip_source_buffer_create(archiveBytes.data(), archiveBytes.size(), 0, &error.error)),
                      error);
}

// The archive in the file at path, opened by the platform's rules for names and read from the
// file as libzip needs it; an empty file is no archive either.
util::Result<ArchivePtr> openArchiveFile(const std::string& path) {
    auto file = util::platform::openForRead(path);
    if (!file) return std::unexpected(file.error());
    ZipError error;
    SourcePtr source(zip_source_filep_create(file->get(), 0, -1, &error.error));
    if (!source) return util::failure("invalid zip archive", error.text());
    file->release();  // the source owns the file now
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(source.get(), &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0 && stat.size == 0) {
        zip_error_set(&error.error, ZIP_ER_NOZIP, 0);
        return util::failure("invalid zip archive", error.text());
    }
    return openSource(std::move(source), error);
}

// Reads the entry whole into out; its size must match its header, as in copyEntry.
util::Status readEntry(zip_t* archive, std::uint64_t index, std::uint64_t size, std::string& out) {
    EntryPtr entry(zip_fopen_index(archive, index, 0));
    if (!entry) return util::failure(std::string("zip: ") + zip_strerror(archive));
    out.resize(static_cast<std::size_t>(size));
    const zip_int64_t n = size ? zip_fread(entry.get(), out.data(), size) : 0;
    if (n < 0) return util::failure(std::string("zip: ") + zip_file_strerror(entry.get()));
    char extra;
    const zip_int64_t more = zip_fread(entry.get(), &extra, 1);
    if (more < 0) return util::failure(std::string("zip: ") + zip_file_strerror(entry.get()));
    if (static_cast<std::uint64_t>(n) != size || more != 0)
        return util::failure(fmt::format("zip: the entry holds {} bytes, its header says {}",
                                         static_cast<std::uint64_t>(n + more), size));
    return {};
}

// Every entry of the archive below outDir.
util::Result<WrittenFiles> extractAll(zip_t* archive, const std::string& outDir) {
    auto absDir = util::absolutePath(outDir);
    if (!absDir) return util::failure("invalid output directory", absDir.error());
    WrittenFiles written;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (auto st = extractZipFile(archive, static_cast<std::uint64_t>(i), *absDir, written); !st)
            return std::unexpected(st.error());
    return written;
}

}  // namespace

util::Status readZipEntries(const std::string& path, std::uint64_t maxBytes,
                            const std::function<void(const ZipEntry&)>& visit) {
    auto archive = openArchiveFile(path);
    if (!archive) return std::unexpected(archive.error());
    const zip_int64_t count = zip_get_num_entries(archive->get(), 0);
    ZipEntry entry;
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<std::uint64_t>(i);
        const char* rawName = zip_get_name(archive->get(), index, nameEncoding());
        entry.name = rawName ? rawName : "";
        if (!rawName)
            return util::failure("invalid zip entry path " + util::quote(entry.name),
                                 util::Error(zip_strerror(archive->get())));
        if (entryKind(archive->get(), index, entry.name).directory) continue;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive->get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return util::failure("failed to read zip entry " + util::quote(entry.name),
                                 util::Error(std::string("zip: ") + zip_strerror(archive->get())));
        entry.size = stat.size;
        entry.whole = stat.size <= maxBytes;
        entry.bytes.clear();
        if (entry.whole)
            if (auto read = readEntry(archive->get(), index, stat.size, entry.bytes); !read)
                return util::failure("failed to read zip entry " + util::quote(entry.name), read.error());
        visit(entry);
    }
    return {};
}

util::Result<WrittenFiles> unzip(std::string_view archiveBytes, const std::string& outDir) {
    auto archive = openArchive(archiveBytes);
    if (!archive) return std::unexpected(archive.error());
    return extractAll(archive->get(), outDir);
}

util::Result<WrittenFiles> unzipFile(const std::string& archivePath, const std::string& outDir) {
    auto archive = openArchiveFile(archivePath);
    if (!archive) return std::unexpected(archive.error());
    return extractAll(archive->get(), outDir);
}

}  // namespace output
