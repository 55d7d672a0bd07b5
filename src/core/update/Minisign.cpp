/*
 * Checks and produces signature files with libsodium. VerifyMinisign decodes the key and the
 * four-line text, compares key ids and then runs two Ed25519 checks, returning at the first
 * failure: one over the file or its hash, one over that signature joined to the trusted comment.
 * MinisignSigner writes the same layout from a key pair it holds. Both sides share SignedMessage
 * and the trusted prefix, so a change to the layout has to reach both.
 */
#include "update/Minisign.h"

#include <sodium.h>

#include <cstring>
#include <sstream>
#include <vector>

namespace {

constexpr size_t kAlgBytes = 2;
constexpr size_t kKeyIdBytes = 8;
const std::string kUntrustedPrefix = "untrusted comment:";
// The blank is part of the prefix because the text after it is signed and has to be cut off
// exactly.
const std::string kTrustedPrefix = "trusted comment: ";

bool FromBase64(const std::string& text, std::vector<unsigned char>& out) {
    // An empty vector has no buffer, and libsodium's buffer argument must not be null.
    if (text.empty()) {
        out.clear();
        return true;
    }
    // Four characters decode to at most three bytes, so the text's own length is always room
    // enough.
    out.assign(text.size(), 0);
    size_t length = 0;
    // With no end pointer libsodium fails unless the whole text decodes, and with no ignore list a
    // blank fails too, which is why callers trim first.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    out.resize(length);
    return true;
}

std::string ToBase64(const unsigned char* data, size_t size) {
    // The macro counts the terminating NUL: 74 bytes need 101 characters here, and the resize
    // below leaves 100.
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string TrimBlanks(const std::string& text) {
    const char* blanks = " \t\r\n";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the "\r" of a CRLF file; kept, it would count as part of the trusted
        // comment and fail the global check.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// What the file signature covers: the file itself or, for "ED", its BLAKE2b-512 hash.
std::string SignedMessage(const std::string& fileBytes, bool prehashed) {
    if (!prehashed) return fileBytes;
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(fileBytes.data()),
                       fileBytes.size(), nullptr, 0);
    return std::string(reinterpret_cast<const char*>(hash), sizeof hash);
}

bool VerifyDetached(const unsigned char* signature, const std::string& message,
                    const unsigned char* publicKey) {
    return crypto_sign_verify_detached(signature,
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), publicKey) == 0;
}

}  // namespace

MinisignCheck VerifyMinisign(const std::string& fileBytes, const std::string& signatureText,
                             const std::string& publicKeyBase64) {
    if (sodium_init() < 0) return MinisignCheck::BadSignatureText;

    std::vector<unsigned char> key;
    if (!FromBase64(TrimBlanks(publicKeyBase64), key) ||
        key.size() != kAlgBytes + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES || key[0] != 'E' ||
        key[1] != 'd')
        return MinisignCheck::BadPublicKey;

    const std::vector<std::string> lines = Lines(signatureText);
    // The count is tested first so that the indexes used from here on exist; lines after the
    // fourth are ignored.
    if (lines.size() < 4 || lines[0].compare(0, kUntrustedPrefix.size(), kUntrustedPrefix) != 0 ||
        lines[2].compare(0, kTrustedPrefix.size(), kTrustedPrefix) != 0)
        return MinisignCheck::BadSignatureText;
    std::vector<unsigned char> sig, global;
    if (!FromBase64(TrimBlanks(lines[1]), sig) ||
        sig.size() != kAlgBytes + kKeyIdBytes + crypto_sign_BYTES ||
        !FromBase64(TrimBlanks(lines[3]), global) || global.size() != crypto_sign_BYTES)
        return MinisignCheck::BadSignatureText;
    bool prehashed;
    if (sig[0] == 'E' && sig[1] == 'D')
        prehashed = true;
    else if (sig[0] == 'E' && sig[1] == 'd')
        prehashed = false;
    else
        return MinisignCheck::BadSignatureText;

    // Bytes 2 to 9 of both blobs. The id only tells a wrong key from an altered file; the proof is
    // the signature check below.
    if (std::memcmp(sig.data() + kAlgBytes, key.data() + kAlgBytes, kKeyIdBytes) != 0)
        return MinisignCheck::KeyMismatch;
    const unsigned char* publicKey = key.data() + kAlgBytes + kKeyIdBytes;
    const unsigned char* signature = sig.data() + kAlgBytes + kKeyIdBytes;
    if (!VerifyDetached(signature, SignedMessage(fileBytes, prehashed), publicKey))
        return MinisignCheck::BadSignature;

    const std::string trusted = lines[2].substr(kTrustedPrefix.size());
    // Joining the 64 signature bytes to the comment ties the two together, so a comment taken from
    // another signature file fails here.
    const std::string globalMessage =
        std::string(reinterpret_cast<const char*>(signature), crypto_sign_BYTES) + trusted;
    if (!VerifyDetached(global.data(), globalMessage, publicKey))
        return MinisignCheck::BadTrustedComment;
    return MinisignCheck::Verified;
}

MinisignSigner::MinisignSigner() {
    if (sodium_init() < 0) return;
    // libsodium writes through bare pointers, so the arrays' 32 and 64 bytes must match its key
    // sizes.
    crypto_sign_keypair(m_publicKey.data(), m_secretKey.data());
    randombytes_buf(m_keyId.data(), m_keyId.size());
}

// A plain memset on a dying object may be optimised away; sodium_memzero is not.
MinisignSigner::~MinisignSigner() { sodium_memzero(m_secretKey.data(), m_secretKey.size()); }

std::string MinisignSigner::PublicKeyBase64() const {
    // 2 + 8 + 32 = 42 bytes, so 56 characters. The tag stays "Ed" even when Sign prehashes, as
    // VerifyMinisign accepts no other for a key.
    std::string blob = "Ed";
    blob.append(reinterpret_cast<const char*>(m_keyId.data()), m_keyId.size());
    blob.append(reinterpret_cast<const char*>(m_publicKey.data()), m_publicKey.size());
    return ToBase64(reinterpret_cast<const unsigned char*>(blob.data()), blob.size());
}

std::string MinisignSigner::Sign(const std::string& data, const std::string& trustedComment,
                                 bool prehashed) const {
    const std::string message = SignedMessage(data, prehashed);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), m_secretKey.data());
    std::string blob = prehashed ? "ED" : "Ed";
    blob.append(reinterpret_cast<const char*>(m_keyId.data()), m_keyId.size());
    blob.append(reinterpret_cast<const char*>(signature), sizeof signature);

    const std::string globalMessage =
        std::string(reinterpret_cast<const char*>(signature), sizeof signature) + trustedComment;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr,
                         reinterpret_cast<const unsigned char*>(globalMessage.data()),
                         globalMessage.size(), m_secretKey.data());

    // Neither signature covers the untrusted line, so its wording is free after the prefix.
    return "untrusted comment: signature from the release key\n" +
           ToBase64(reinterpret_cast<const unsigned char*>(blob.data()), blob.size()) + "\n" +
           kTrustedPrefix + trustedComment + "\n" + ToBase64(global, sizeof global) + "\n";
}
