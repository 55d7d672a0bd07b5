#pragma once

#include <array>
#include <string>

// Detached Ed25519 signatures in the minisign format, which is what the publisher ships
// beside every new executable (address + ".minisig"):
//
//   untrusted comment: <free text>
//   base64("Ed" or "ED", 8-byte key id, 64-byte signature)
//   trusted comment: <text>
//   base64(64-byte global signature over signature || trusted comment text)
//
// "ED" signs the BLAKE2b-512 hash of the file, "Ed" the file itself. A public key is
// base64("Ed", 8-byte key id, 32-byte Ed25519 key).

enum class MinisignCheck {
    Verified,
    BadPublicKey,       // the configured key does not decode
    BadSignatureText,   // not in the format above
    KeyMismatch,        // signed with another key
    BadSignature,       // the file is not what was signed
    BadTrustedComment,  // the trusted comment was altered
};

MinisignCheck VerifyMinisign(const std::string& fileBytes, const std::string& signatureText,
                             const std::string& publicKeyBase64);
inline bool IsMinisignVerified(const std::string& fileBytes, const std::string& signatureText,
                               const std::string& publicKeyBase64) {
    return VerifyMinisign(fileBytes, signatureText, publicKeyBase64) == MinisignCheck::Verified;
}

// A signing key held in memory only (a publisher's release step, the tests); the secret
// half is wiped when the object goes. Keys are never written anywhere by this code.
class MinisignSigner {
public:
    // A fresh random key pair with a random key id.
    MinisignSigner();
    ~MinisignSigner();
    MinisignSigner(const MinisignSigner&) = delete;
    MinisignSigner& operator=(const MinisignSigner&) = delete;

    std::string PublicKeyBase64() const;
    // The whole signature file for `data`; prehashed chooses "ED" over "Ed".
    std::string Sign(const std::string& data, const std::string& trustedComment,
                     bool prehashed = true) const;

private:
    std::array<unsigned char, 8> m_keyId{};
    std::array<unsigned char, 32> m_publicKey{};
    std::array<unsigned char, 64> m_secretKey{};
};
