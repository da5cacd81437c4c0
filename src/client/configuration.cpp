/*
 * Works out the base address of a call from the server lists and the optional context, and tells
 * JSON and XML content types apart by text matching. ServerURLWithContext drives the first part:
 * it picks a server list, gets an index and variables from the lookup helpers, and passes both to
 * URL, which fills the placeholders. The helpers prefer an operation's own entry to the general
 * one. A context value of the wrong type ends the call with an error instead of falling back to a
 * default.
 */
#include "client/configuration.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/service_origin.hpp"
#include "util/ascii.hpp"

namespace client {
namespace {

using StringMap = std::map<std::string, std::string>;
using IndexMap = std::map<std::string, int>;
using NestedStringMap = std::map<std::string, StringMap>;

// The readable name of the type held by value, for "Invalid type %T" messages.
std::string typeName(const std::any& value) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so the pointer must release it with free,
    // not delete. If demangling fails, the raw type name is returned.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(value.type().name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(value.type().name());
}

const std::any* lookup(const Context* ctx, const contextKey& key) {
    if (ctx == nullptr) return nullptr;
    auto it = ctx->find(key);
    return it == ctx->end() ? nullptr : &it->second;
}

util::Result<std::optional<int>> getServerIndex(const Context* ctx) {
    const auto* v = lookup(ctx, ContextServerIndex);
    if (v == nullptr) return std::optional<int>{};
    // The pointer form of any_cast yields null on a mismatch instead of throwing. The type must be
    // exactly int; a stored long is rejected.
    if (const auto* i = std::any_cast<int>(v)) return std::optional<int>(*i);
    return util::failure(fmt::format("Invalid type {} should be int", typeName(*v)));
}

util::Result<std::optional<int>> getServerOperationIndex(const Context* ctx, const std::string& endpoint) {
    if (const auto* v = lookup(ctx, ContextOperationServerIndices)) {
        const auto* m = std::any_cast<IndexMap>(v);
        if (m == nullptr) return util::failure(fmt::format("Invalid type {} should be map[string]int", typeName(*v)));
        // An endpoint missing from the map is no error: the general index below then applies.
        if (auto it = m->find(endpoint); it != m->end()) return std::optional<int>(it->second);
    }
    return getServerIndex(ctx);
}

// The pointer refers into the context's own value, so it must not outlive ctx. Null means that no
// variables were given.
util::Result<const StringMap*> getServerVariables(const Context* ctx) {
    const auto* v = lookup(ctx, ContextServerVariables);
    if (v == nullptr) return nullptr;
    if (const auto* m = std::any_cast<StringMap>(v)) return m;
    return util::failure(fmt::format(
        "ctx value of ContextServerVariables has invalid type {} should be map[string]string", typeName(*v)));
}

util::Result<const StringMap*> getServerOperationVariables(const Context* ctx, const std::string& endpoint) {
    if (const auto* v = lookup(ctx, ContextOperationServerVariables)) {
        const auto* m = std::any_cast<NestedStringMap>(v);
        if (m == nullptr) {
            return util::failure(
                fmt::format("ctx value of ContextOperationServerVariables has invalid type {} should be "
                            "map[string]map[string]string",
                            typeName(*v)));
        }
        if (auto it = m->find(endpoint); it != m->end()) return &it->second;
    }
    return getServerVariables(ctx);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a value that contains its own placeholder
    // cannot cause an endless loop.
    for (auto pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

}  // namespace

util::Result<std::string> ServerConfigurations::URL(int index, const StringMap* variables) const {
    if (index < 0 || static_cast<std::size_t>(index) >= size()) {
        // The cast to a signed type comes before the subtraction, so an empty list reports "index
        // 0 out of range -1" rather than a huge number.
        return util::failure(fmt::format("index {} out of range {}", index, static_cast<long>(size()) - 1));
    }
    const auto& server = (*this)[static_cast<std::size_t>(index)];
    std::string url = server.URL;
    for (const auto& [name, variable] : server.Variables) {
        const std::string placeholder = "{" + name + "}";
        // Without variables this iterator is only a filler; the test below checks the pointer
        // first and never compares it.
        const auto given = variables ? variables->find(name) : StringMap::const_iterator{};
        if (variables && given != variables->end()) {
            const auto& value = given->second;
            const auto& allowed = variable.EnumValues;
            // Only values from the caller are checked against the list; a default is used as it
            // stands.
            if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
                return util::failure(fmt::format("the variable {} in the server URL has invalid value {}. Must be [{}]",
                                                 name, value, fmt::join(allowed, " ")));
            }
            replaceAll(url, placeholder, value);
        } else {
            replaceAll(url, placeholder, variable.DefaultValue);
        }
    }
    return url;
}

util::Result<std::string> Configuration::ServerURLWithContext(const Context* ctx, const std::string& endpoint) const {
    const auto found = OperationServers.find(endpoint);
    // An operation's own list replaces Servers entirely, so the index counts within that list.
    const ServerConfigurations& servers = found != OperationServers.end() ? found->second : Servers;
    if (ctx == nullptr) return servers.URL(0, nullptr);
    auto index = getServerOperationIndex(ctx, endpoint);
    if (!index) return std::unexpected(index.error());
    auto variables = getServerOperationVariables(ctx, endpoint);
    if (!variables) return std::unexpected(variables.error());
    return servers.URL(index->value_or(0), *variables);
}

Configuration NewConfiguration() {
    Configuration cfg;
    cfg.UserAgent = "BrisvalClient/2.0.2/cpp";
    // Order matters: a call that chooses no index gets entry 0, production, and index 1 selects
    // the test address.
    cfg.Servers = {
        {serviceOrigin() + "/api", "Production environment", {}},
        {serviceOrigin() + "/api-test", "Test environment", {}},
    };
    return cfg;
}

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && util::equalNoCase(text.substr(0, prefix.size()), prefix);
}

// After "type/": the suffix at once, or one or more characters other than ';' then '+' suffix.
bool subtypeMatches(std::string_view rest, std::string_view suffix) {
    if (startsWithNoCase(rest, suffix)) return true;
    // Starting at 1 demands a character before '+'. For "problem+json; charset=utf-8" the '+' at 7
    // is followed by "json", a match; in "plain; a+json" the loop stops after ';'.
    for (std::size_t i = 1; i < rest.size() && rest[i - 1] != ';'; ++i) {
        if (rest[i] == '+' && startsWithNoCase(rest.substr(i + 1), suffix)) return true;
    }
    return false;
}

bool contentTypeMatches(std::string_view contentType, std::string_view suffix) {
    for (std::size_t at = 0; at < contentType.size(); ++at) {
        for (std::string_view type : {"application/", "text/"}) {
            if (startsWithNoCase(contentType.substr(at), type) &&
                subtypeMatches(contentType.substr(at + type.size()), suffix)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool jsonContentPattern(std::string_view contentType) { return contentTypeMatches(contentType, "json"); }
bool xmlContentPattern(std::string_view contentType) { return contentTypeMatches(contentType, "xml"); }

}  // namespace client
