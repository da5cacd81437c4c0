#pragma once
// A small file system of a test's own: a tmpfs of a few hundred kilobytes mounted on a fresh
// folder, which a test fills to the last byte (a disk that fills while the program runs) or
// turns read-only (a journal on a read-only medium). Mounting needs the right to mount (root,
// or a user namespace of one's own); where the machine refuses, reason() says why and the test
// skips. Unmounted and removed with everything in it at the end.
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "testkit/scratch_dir.hpp"

namespace testkit {

class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes) {
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) != 0)
            reason_ = std::string("this machine does not let the test mount a tmpfs: ") + std::strerror(errno);
    }
    ~SmallDisk() {
        if (reason_.empty()) ::umount2(dir_.path().c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Empty when mounted.
    const std::string& reason() const { return reason_; }
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

    // Takes every byte that is left (a file "filler" that grows until the disk refuses).
    void fill() const {
        std::ofstream filler(dir_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {}
    }
    // Nothing can be written on it from now on.
    bool makeReadOnly() const {
        return ::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    ScratchDir dir_;
    std::string reason_;
};

}  // namespace testkit
