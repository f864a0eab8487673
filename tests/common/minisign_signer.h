#pragma once
// Keys and signatures in minisign's forms, made in the test with libsodium (the minisign
// program makes the same; a test that wants the program itself runs it): a site's key pair, its
// public key file, and the signature file of a file's bytes, over their BLAKE2b-512 hash ("ED",
// what `minisign -S` makes) or over the bytes themselves ("Ed", `minisign -S -l`).
#include <sodium.h>

#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace minisign_test {

struct KeyPair {
    std::array<uint8_t, 8> id{};
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secretKey{};
};

inline std::string Base64(const uint8_t* bytes, size_t length) {
    std::string text(sodium_base64_ENCODED_LEN(length, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, length, sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::strlen(text.c_str()));
    return text;
}

// A key pair with a random key and id (a seed makes the same pair every time).
inline KeyPair MakeKeyPair(uint8_t seed = 0) {
    if (sodium_init() < 0) return {};
    KeyPair pair;
    if (seed == 0) {
        randombytes_buf(pair.id.data(), pair.id.size());
        crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
    } else {
        std::array<uint8_t, crypto_sign_SEEDBYTES> bytes{};
        bytes.fill(seed);
        pair.id.fill(static_cast<uint8_t>(seed ^ 0x5A));
        crypto_sign_seed_keypair(pair.publicKey.data(), pair.secretKey.data(), bytes.data());
    }
    return pair;
}

// The public key file as `minisign -G` writes it.
inline std::string PublicKeyFile(const KeyPair& pair) {
    std::vector<uint8_t> bytes{'E', 'd'};
    bytes.insert(bytes.end(), pair.id.begin(), pair.id.end());
    bytes.insert(bytes.end(), pair.publicKey.begin(), pair.publicKey.end());
    return "untrusted comment: minisign public key\n" + Base64(bytes.data(), bytes.size()) + "\n";
}

// The signature file of the bytes as `minisign -S` (prehashed) or `minisign -S -l` writes it.
inline std::string SignatureFile(const KeyPair& pair, std::string_view file, bool prehashed = true,
                                 const std::string& trustedComment = "timestamp:1797400000\thashed") {
    if (sodium_init() < 0) return {};
    std::array<uint8_t, crypto_sign_BYTES> signature{};
    if (prehashed) {
        uint8_t digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, reinterpret_cast<const uint8_t*>(file.data()), file.size(),
                           nullptr, 0);
        crypto_sign_detached(signature.data(), nullptr, digest, sizeof digest, pair.secretKey.data());
    } else {
        crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const uint8_t*>(file.data()),
                             file.size(), pair.secretKey.data());
    }
    std::vector<uint8_t> line{'E', static_cast<uint8_t>(prehashed ? 'D' : 'd')};
    line.insert(line.end(), pair.id.begin(), pair.id.end());
    line.insert(line.end(), signature.begin(), signature.end());
    std::vector<uint8_t> global(signature.begin(), signature.end());
    global.insert(global.end(), trustedComment.begin(), trustedComment.end());
    std::array<uint8_t, crypto_sign_BYTES> globalSignature{};
    crypto_sign_detached(globalSignature.data(), nullptr, global.data(), global.size(),
                         pair.secretKey.data());
    return "untrusted comment: signature from minisign secret key\n" + Base64(line.data(), line.size()) +
           "\ntrusted comment: " + trustedComment + "\n" +
           Base64(globalSignature.data(), globalSignature.size()) + "\n";
}

// The key id as minisign shows it (hexadecimal, the last byte first, no leading zeros).
inline std::string KeyIdText(const KeyPair& pair) {
    uint64_t number = 0;
    for (size_t i = pair.id.size(); i-- > 0;) number = number << 8 | pair.id[i];
    char digits[17];
    std::snprintf(digits, sizeof digits, "%" PRIX64, number);
    return digits;
}

}  // namespace minisign_test
