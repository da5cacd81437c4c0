/*
 * Gathers entry descriptions through chained calls and turns them into archive bytes on request.
 * The archive is written by libzip to a file in a scratch directory and read back from there, so
 * the caller holds plain bytes it can cut or patch. Building does not change the entries, so it
 * can be repeated. Failures are reported as test failures.
 */
#pragma once
// Builds small ZIP archives for tests with libzip: stored or deflated entries, directory
// entries, and the creator system and attributes of each entry.
#include <gtest/gtest.h>
#include <zip.h>

#include <deque>
#include <string>

#include "temp_dir.hpp"

namespace output_test {

class ZipBuilder {
public:
    // Tests also fill this by position, so the order of the fields matters.
    struct Entry {
        std::string name;
        std::string data;
        bool directory = false;
        bool stored = false;
        std::uint8_t opsys = ZIP_OPSYS_UNIX;
        std::uint32_t mode = 0100644;  // Unix mode (type and permission bits), for ZIP_OPSYS_UNIX
        std::uint32_t attributes = 0;  // raw attributes for other systems
    };

    ZipBuilder& file(std::string name, std::string data, std::uint32_t mode = 0100644) {
        entries_.push_back({std::move(name), std::move(data), false, false, ZIP_OPSYS_UNIX, mode, 0});
        return *this;
    }
    ZipBuilder& dir(std::string name, std::uint32_t mode = 040755) {
        entries_.push_back({std::move(name), "", true, false, ZIP_OPSYS_UNIX, mode, 0});
        return *this;
    }
    ZipBuilder& add(Entry e) {
        entries_.push_back(std::move(e));
        return *this;
    }

    std::string bytes() const {
        TempDir tmp;
        const std::string path = tmp / "archive.zip";
        int err = 0;
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        if (!z) {
            ADD_FAILURE() << "zip_open " << err;
            return {};
        }
        for (const Entry& e : entries_) {
            zip_int64_t index;
            if (e.directory) {
                // The raw flag passes the name's bytes on without an encoding check.
                index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_RAW);
            } else {
                // libzip does not copy the data and reads it only in zip_close, so the entries
                // must stay unchanged until then.
                zip_source_t* src = zip_source_buffer(z, e.data.data(), e.data.size(), 0);
                index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE);
                // The archive owns the source once it is added; after a failure it is still ours
                // to free.
                if (index < 0) zip_source_free(src);
                else if (e.stored) zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
            }
            if (index < 0) {
                ADD_FAILURE() << "adding " << e.name << ": " << zip_strerror(z);
                continue;
            }
            // Unix modes go in the upper 16 bits: 0100644 is 0x81A4 and becomes 0x81A40000.
            const std::uint32_t attributes = e.opsys == ZIP_OPSYS_UNIX ? (e.mode << 16) : e.attributes;
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, e.opsys, attributes);
        }
        if (zip_close(z) != 0) {
            ADD_FAILURE() << "zip_close: " << zip_strerror(z);
            // A failed zip_close leaves the archive open, so it has to be freed here.
            zip_discard(z);
            return {};
        }
        return readAll(path);
    }

private:
    std::deque<Entry> entries_;
};

}  // namespace output_test
