#pragma once
// Codes of failures found on the client's side, with their Polish messages.
#include <cstdint>
#include <string_view>

namespace client {

enum class ClientError : std::int32_t {
    InvalidParameter = 5001,       // invalid input parameter of the function
    ConnectionFailed = 5002,       // failure to connect to the service
    InvalidAuthorization = 5003,   // invalid user authorization data
    InvalidResponseFormat = 5004,  // the service's response has an invalid format
    Exception = 5005,              // the function raised an exception
    SendFailed = 5006,             // failure to send the request to the service
    KsefKeyAlgorithm = 5007,       // invalid algorithm type of the KSeF public key
    KsefKeyFormat = 5008,          // invalid format of the KSeF public key
    EncryptSymmetricKey = 5009,    // failure to encrypt the symmetric key with the KSeF public key
    EncryptData = 5010,            // failure to encrypt data with the symmetric key
    DecryptData = 5011,            // failure to decrypt data with the symmetric key
    JsonConversion = 5012,         // conversion of JSON to a model object or back failed
};

// The message of a code (UTF-8); empty for a code that is not in the table.
std::string_view Message(std::int32_t code);
inline std::string_view Message(ClientError code) { return Message(static_cast<std::int32_t>(code)); }

}  // namespace client
