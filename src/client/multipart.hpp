#pragma once
// The multipart/form-data body of a request: plain fields, files named by path, and file
// parts whose content is given or read from an open file while the request travels.
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "client/http/body.hpp"
#include "util/error.hpp"

namespace client {

// Form fields and their values; a name starting with "@" sends the file at each value's path.
using FormParams = std::map<std::string, std::vector<std::string>>;

// One file part of a multipart body. The content is fileBytes, or, when source is set, the
// rest of that open file, read while the request travels (a pipe is read in beforehand).
struct formFile {
    std::string fileBytes;
    std::string fileName;      // path or name; empty: the part has no file name
    std::string formFileName;  // the form field name
    std::string contentType;   // empty: the part has no Content-Type header
    std::FILE* source = nullptr;
};

// A boundary of 60 random hexadecimal digits.
std::string randomBoundary();
// Content-Disposition parameter value: backslash before '"' and '\', CR and LF as %0D and %0A.
std::string escapeDispositionValue(std::string_view value);
// The fields, then the files; a file part without content is left out. A file name is sent
// as the last element of its path.
util::Result<http::Body> multipartBody(const FormParams& formParams, const std::vector<formFile>& files,
                                       const std::string& boundary);

}  // namespace client
