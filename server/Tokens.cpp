/*
 * Issues tokens that can be checked without storing them: a random nonce in hex, followed by a
 * truncated HMAC-SHA256 of it under the issuer's secret. verify() splits a token, recomputes the
 * MAC from its nonce part and compares the two. An issuer therefore accepts what another one with
 * the same secret issued.
 */
#include "server/Tokens.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

namespace server {

namespace {

std::string toHex(const uint8_t* data, size_t n) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        out += DIGITS[data[i] >> 4];
        out += DIGITS[data[i] & 15];
    }
    return out;
}

void randomBytes(uint8_t* out, size_t n) {
    size_t got = 0;
    if (FILE* source = std::fopen("/dev/urandom", "rb")) {
        got = std::fread(out, 1, n, source);
        std::fclose(source);
    }
    if (got == n) return;
    // Only the bytes the device file did not deliver are filled here, from got onwards.
    std::random_device device;
    for (size_t i = got; i < n; ++i) out[i] = static_cast<uint8_t>(device());
}

bool isLowerHex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

} // namespace

bool constantTimeEquals(std::string_view a, std::string_view b) {
    const size_t n = a.size() > b.size() ? a.size() : b.size();
    // Unequal lengths are recorded up front, since the zero padding below would make "a" match "a"
    // followed by a NUL. The loop has no early exit, so its duration does not show where the texts
    // first differ.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        diff |= static_cast<unsigned>(x ^ y);
    }
    return diff == 0;
}

std::string randomHex(size_t bytes) {
    std::vector<uint8_t> buffer(bytes);
    randomBytes(buffer.data(), bytes);
    return toHex(buffer.data(), bytes);
}

TokenIssuer::TokenIssuer(std::string secret) : _secret(std::move(secret)) {
    if (_secret.empty()) {
        // Tokens made under a secret drawn here do not verify with an issuer that drew its own.
        _secret = randomHex(32);
        _randomSecret = true;
    }
}

std::string TokenIssuer::macHex(std::string_view nonceHex) const {
    uint8_t mac[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // The MAC covers the nonce's hex text, not the bytes it stands for, so issue() and verify()
    // must both pass the hex form.
    HMAC(EVP_sha256(), _secret.data(), static_cast<int>(_secret.size()),
         reinterpret_cast<const uint8_t*>(nonceHex.data()), nonceHex.size(), mac, &length);
    return toHex(mac, length < MAC_BYTES ? length : MAC_BYTES);
}

std::string TokenIssuer::issue() const {
    const std::string nonce = randomHex(NONCE_BYTES);
    return nonce + macHex(nonce);
}

bool TokenIssuer::verify(std::string_view token) const {
    if (token.size() != TOKEN_LENGTH || !isLowerHex(token)) return false;
    const std::string_view nonce = token.substr(0, 2 * NONCE_BYTES);
    return constantTimeEquals(token.substr(2 * NONCE_BYTES), macHex(nonce));
}

} // namespace server
