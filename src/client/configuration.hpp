#pragma once
// The configuration every operation reads: servers and the choice among them, the HTTP client,
// the User-Agent and extra headers; and the request context through which a caller hands
// credentials and server choices to one call.
#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/http/http_client.hpp"
#include "util/error.hpp"

namespace client {

struct ServerVariable {
    std::string Description;
    std::string DefaultValue;
    std::vector<std::string> EnumValues;  // empty: any value is allowed
};

struct ServerConfiguration {
    std::string URL;  // may contain "{name}" placeholders
    std::string Description;
    std::map<std::string, ServerVariable> Variables;
};

struct ServerConfigurations : std::vector<ServerConfiguration> {
    using std::vector<ServerConfiguration>::vector;
    // The address of entry index with its placeholders filled in.
    util::Result<std::string> URL(int index, const std::map<std::string, std::string>* variables) const;
};

struct BasicAuth {
    std::string UserName;
    std::string Password;
};

// Key of a request context entry; two keys are equal when their texts are.
struct contextKey {
    std::string text;
    std::string String() const { return "auth " + text; }
    friend auto operator<=>(const contextKey&, const contextKey&) = default;
};

inline const contextKey ContextBasicAuth{"basic"};                                    // BasicAuth
inline const contextKey ContextServerIndex{"serverIndex"};                            // int
inline const contextKey ContextOperationServerIndices{"serverOperationIndices"};      // map<string,int>
inline const contextKey ContextServerVariables{"serverVariables"};                    // map<string,string>
inline const contextKey ContextOperationServerVariables{"serverOperationVariables"};  // map<string,map<string,string>>

// An immutable store of values looked up by key; values of any type.
using Context = std::map<contextKey, std::any>;

struct Configuration {
    std::string Host;    // when set, replaces the host (with port) of every request address
    std::string Scheme;  // when set, replaces the scheme of every request address
    std::map<std::string, std::string> DefaultHeader;
    std::string UserAgent;
    bool Debug = false;  // logs every request and response (Authorization masked)
    ServerConfigurations Servers;
    std::map<std::string, ServerConfigurations> OperationServers;
    std::shared_ptr<http::HttpClient> HTTPClient;

    // The base address of one call of the operation named by operationKey.
    util::Result<std::string> ServerURLWithContext(const Context* ctx, const std::string& operationKey) const;
};

Configuration NewConfiguration();

// Content types whose bodies are JSON or XML: somewhere in the text, "application" or "text",
// "/", optionally characters other than ";" ending in "+", then "json" (or "xml"); case does
// not matter. "application/problem+json; charset=utf-8" is JSON, "application/pdf" is neither.
bool jsonContentPattern(std::string_view contentType);
bool xmlContentPattern(std::string_view contentType);

}  // namespace client
