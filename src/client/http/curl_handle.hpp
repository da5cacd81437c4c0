#pragma once
// Move-only owner of one libcurl easy handle together with its error buffer, and owners of
// libcurl's other allocations. The handle keeps the connections it opened (and their TLS
// sessions) from one transfer to the next until it is cleaned up.
#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace client::http {

class CurlHandle {
public:
    static util::Result<CurlHandle> create();

    CURL* get() const { return handle_.get(); }

    // Sets every option back to libcurl's default, so that nothing of the last transfer (its
    // method, body, headers or callbacks) carries over to the next; the open connections stay.
    void clear();

    // Sets one option; a failure names the option step and libcurl's reason.
    template <class T>
    util::Status set(CURLoption option, T value, std::string_view what) {
        if (auto rc = curl_easy_setopt(handle_.get(), option, value); rc != CURLE_OK) return failed(what, rc);
        return {};
    }

    // Runs the transfer; the error text combines libcurl's reason and its detail message, and
    // the error carries the facts as a CurlFailure.
    util::Status perform();

private:
    struct Cleanup {
        void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
    };
    util::Status failed(std::string_view what, CURLcode rc) const;

    std::unique_ptr<CURL, Cleanup> handle_;
    std::unique_ptr<char[]> errorBuffer_;
};

struct SlistFree {
    void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};
using SlistPtr = std::unique_ptr<curl_slist, SlistFree>;

struct UrlFree {
    void operator()(CURLU* u) const noexcept { curl_url_cleanup(u); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlFree>;

// A text libcurl allocated (a URL part, an unescaped string).
struct CurlFree {
    void operator()(char* s) const noexcept { curl_free(s); }
};
using CurlString = std::unique_ptr<char, CurlFree>;

}  // namespace client::http
