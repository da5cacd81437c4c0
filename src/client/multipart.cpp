#include "client/multipart.hpp"

#include <optional>
#include <random>

#include <fmt/format.h>

#include "util/file.hpp"
#include "util/paths.hpp"
#include "util/platform.hpp"

namespace client {
namespace {

struct Part {
    std::string header;
    std::string value;                             // content of a plain field, an added file or file bytes
    std::optional<http::Body::FileRegion> region;  // or content read from an open file while sending
};

// The name a path gives its file in a part.
std::string sentName(std::string_view path) {
    return escapeDispositionValue(util::lastPathElement(path, util::platform::pathRules()));
}

// The rest of an open regular file, from where it stands; none for a pipe or a device,
// whose length is unknown.
std::optional<http::Body::FileRegion> restOfFile(std::FILE* f) {
    const auto size = util::platform::regularFileSize(f);
    const auto at = util::platform::filePosition(f);
    if (!size || !at) return std::nullopt;
    return http::Body::FileRegion{f, *at, *size > *at ? *size - *at : 0};
}

// The part of an open file from where it stands: a region of a regular file, whose bytes are
// read only while the request travels, or, for a pipe or device, its bytes read now.
util::Status addOpenFile(Part& part, std::FILE* f) {
    part.region = restOfFile(f);
    return part.region ? util::Status{} : util::appendRest(part.value, f);
}

util::Result<std::vector<Part>> fieldParts(const FormParams& formParams) {
    std::vector<Part> parts;
    for (const auto& [name, values] : formParams) {
        for (const auto& value : values) {
            if (!name.starts_with("@")) {
                parts.push_back(
                    {fmt::format("Content-Disposition: form-data; name=\"{}\"\r\n", escapeDispositionValue(name)),
                     value, std::nullopt});
                continue;
            }
            auto content = util::readFile(value);  // the file at that path
            if (!content) return std::unexpected(content.error());
            parts.push_back({fmt::format("Content-Disposition: form-data; name=\"{}\"; filename=\"{}\"\r\n"
                                         "Content-Type: application/octet-stream\r\n",
                                         escapeDispositionValue(name.substr(1)), sentName(value)),
                             std::move(*content), std::nullopt});
        }
    }
    return parts;
}

// The part of a file; none when it has no content.
std::optional<Part> filePart(const formFile& f) {
    Part part;
    if (f.source != nullptr) {
        // A pipe that fails to read ends its content where it failed and what was read is
        // sent; a regular file is read while sending, where an error stops the request.
        static_cast<void>(addOpenFile(part, f.source));
    } else {
        part.value = f.fileBytes;
    }
    if (part.value.empty() && (!part.region || part.region->size == 0)) return std::nullopt;
    part.header = fmt::format("Content-Disposition: form-data; name=\"{}\"", escapeDispositionValue(f.formFileName));
    if (!f.fileName.empty()) part.header += fmt::format("; filename=\"{}\"", sentName(f.fileName));
    part.header += "\r\n";
    if (!f.contentType.empty()) part.header += "Content-Type: " + f.contentType + "\r\n";
    return part;
}

}  // namespace

std::string randomBoundary() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    std::string out;
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 60; ++i) out.push_back(kHex[random() % 16]);
    return out;
}

std::string escapeDispositionValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\r': out += "%0D"; break;
            case '\n': out += "%0A"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

util::Result<http::Body> multipartBody(const FormParams& formParams, const std::vector<formFile>& files,
                                       const std::string& boundary) {
    auto parts = fieldParts(formParams);
    if (!parts) return std::unexpected(parts.error());
    for (const auto& f : files) {
        if (auto part = filePart(f)) parts->push_back(std::move(*part));
    }
    http::Body body;
    for (const auto& p : *parts) {
        body.append((body.size() == 0 ? "--" : "\r\n--") + boundary + "\r\n" + p.header + "\r\n");
        body.append(p.value);
        if (p.region) body.appendFile(*p.region);
    }
    body.append((body.size() == 0 ? "--" : "\r\n--") + boundary + "--\r\n");
    return body;
}

}  // namespace client
