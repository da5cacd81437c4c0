#include "client/http/curl_handle.hpp"

#include <cstring>

namespace client::http {

util::Result<CurlHandle> CurlHandle::create() {
    // libcurl's global state is set up once, before the first handle.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK) return util::failure(std::string("curl init: ") + curl_easy_strerror(init));
    CurlHandle h;
    h.handle_.reset(curl_easy_init());
    if (!h.handle_) return util::failure("curl init: cannot create a handle");
    h.errorBuffer_ = std::make_unique<char[]>(CURL_ERROR_SIZE);
    h.errorBuffer_[0] = '\0';
    if (auto st = h.set(CURLOPT_ERRORBUFFER, h.errorBuffer_.get(), "error buffer"); !st) return std::unexpected(st.error());
    return h;
}

util::Status CurlHandle::failed(std::string_view what, CURLcode rc) const {
    return util::failure(std::string(what) + ": " + curl_easy_strerror(rc));
}

util::Status CurlHandle::perform() {
    errorBuffer_[0] = '\0';
    const CURLcode rc = curl_easy_perform(handle_.get());
    if (rc == CURLE_OK) return {};
    std::string text = curl_easy_strerror(rc);
    if (errorBuffer_[0] != '\0') {
        std::string detail(errorBuffer_.get());
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
        text += ": " + detail;
    }
    return util::failure(std::move(text));
}

}  // namespace client::http
