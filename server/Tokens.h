#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace server {

// Equality that takes the same time wherever the texts differ (their lengths do show), for
// comparing what a client sent with a secret.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Bytes from the system's random source (/dev/urandom, else std::random_device), as hex.
std::string randomHex(size_t bytes);

// The access tokens of /auth: a random nonce and its HMAC-SHA256 under the server's secret, in
// hex. A token is checked by recomputing the HMAC, so tokens need no table, outlive a restart
// when the secret is a setting, and cannot be made up without the secret.
class TokenIssuer {
public:
    static constexpr size_t NONCE_BYTES = 16;
    static constexpr size_t MAC_BYTES = 16; // the leading half of the HMAC
    static constexpr size_t TOKEN_LENGTH = 2 * (NONCE_BYTES + MAC_BYTES);

    // An empty secret is replaced by a random one: tokens then last as long as the process.
    explicit TokenIssuer(std::string secret);

    std::string issue() const;
    bool verify(std::string_view token) const;
    bool secretIsRandom() const { return _randomSecret; }

private:
    std::string macHex(std::string_view nonceHex) const;

    std::string _secret;
    bool _randomSecret = false;
};

} // namespace server
