/*
 * Owns a libcurl easy handle and turns its failures into util errors. create registers an error
 * buffer that libcurl fills during transfers and perform reads after a failure; clear must
 * register it again, since a reset drops it.
 */
#include "client/http/curl_handle.hpp"

#include <cstring>

#include "client/http/transport_failure.hpp"
#include "util/redact.hpp"

namespace client::http {

util::Result<CurlHandle> CurlHandle::create() {
    // libcurl's global state is set up once, before the first handle.
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    // The result is kept for the whole process, so after a failed setup each later call fails here
    // too.
    if (init != CURLE_OK) return util::failure(std::string("curl init: ") + curl_easy_strerror(init));
    CurlHandle h;
    h.handle_.reset(curl_easy_init());
    if (!h.handle_) return util::failure("curl init: cannot create a handle");
    // The buffer lives on the heap so that its address, which libcurl holds, stays the same when
    // the CurlHandle is moved.
    h.errorBuffer_ = std::make_unique<char[]>(CURL_ERROR_SIZE);
    h.errorBuffer_[0] = '\0';
    if (auto st = h.set(CURLOPT_ERRORBUFFER, h.errorBuffer_.get(), "error buffer"); !st)
        return std::unexpected(st.error());
    return h;
}

void CurlHandle::clear() {
    curl_easy_reset(handle_.get());
    // Only stores the pointer, which cannot fail.
    static_cast<void>(curl_easy_setopt(handle_.get(), CURLOPT_ERRORBUFFER, errorBuffer_.get()));
}

util::Status CurlHandle::failed(std::string_view what, CURLcode rc) const {
    return util::failure(std::string(what) + ": " + curl_easy_strerror(rc));
}

util::Status CurlHandle::perform() {
    // Emptied first, so that a failure without a detail message cannot report an earlier
    // transfer's.
    errorBuffer_[0] = '\0';
    const CURLcode rc = curl_easy_perform(handle_.get());
    if (rc == CURLE_OK) return {};
    // libcurl may quote the proxy URL, password and all ("Unsupported proxy scheme for ...").
    CurlFailure failure{rc, util::redactUserInfo(errorBuffer_.get()), 0, 0};
    while (!failure.detail.empty() && (failure.detail.back() == '\n' || failure.detail.back() == '\r'))
        failure.detail.pop_back();
    // Unavailable facts stay 0.
    static_cast<void>(curl_easy_getinfo(handle_.get(), CURLINFO_OS_ERRNO, &failure.osErrno));
    static_cast<void>(curl_easy_getinfo(handle_.get(), CURLINFO_HTTP_CONNECTCODE, &failure.connectCode));
    std::string text = curl_easy_strerror(rc);
    // The detail is copied into the text before failure is moved into the error.
    if (!failure.detail.empty()) text += ": " + failure.detail;
    return std::unexpected(util::Error(std::move(text)).carrying(std::move(failure)));
}

}  // namespace client::http
