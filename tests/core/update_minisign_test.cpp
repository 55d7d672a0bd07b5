/*
 * Checks minisign verification from both sides: a MinisignSigner signs test data, and
 * VerifyMinisign has to accept the result or name the right reason for refusing it. The tests
 * start from a valid signature and change one thing at a time, in the file, the key or a line of
 * the signature text, so a result points to a single cause. The line helpers take the text apart
 * and put it together again.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "update/Minisign.h"

namespace {

const std::string kFile = std::string("#!/bin/sh\necho new version\n") + std::string(3000, 'x');

// Text after the last newline is dropped. JoinLines ends each line with a newline, so a text that
// ends in one survives the round trip unchanged.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(MinisignTest, GoodSignaturesVerify) {
    MinisignSigner signer;
    for (bool prehashed : {true, false}) {
        const std::string signature = signer.Sign(kFile, "timestamp:1 file:new.exe", prehashed);
        EXPECT_EQ(VerifyMinisign(kFile, signature, signer.PublicKeyBase64()),
                  MinisignCheck::Verified)
            << prehashed;
        // Windows line ends and blanks around the key are tolerated.
        std::string crlf;
        for (char c : signature) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_TRUE(IsMinisignVerified(kFile, crlf, "  " + signer.PublicKeyBase64() + "\n"));
    }
    // Zero bytes are a valid thing to sign, not an error.
    EXPECT_TRUE(IsMinisignVerified("", signer.Sign("", "empty"), signer.PublicKeyBase64()));
}

TEST(MinisignTest, AlteredFileKeyOrCommentFails) {
    MinisignSigner signer, other;
    const std::string signature = signer.Sign(kFile, "timestamp:1 file:new.exe");
    const std::string key = signer.PublicKeyBase64();

    // First, middle and last byte, offsets 0, 1513 and 3026 of 3027. The flipped bit changes the
    // content but not the length.
    for (size_t at : {size_t{0}, kFile.size() / 2, kFile.size() - 1}) {
        std::string flipped = kFile;
        flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
        EXPECT_EQ(VerifyMinisign(flipped, signature, key), MinisignCheck::BadSignature) << at;
    }
    EXPECT_EQ(VerifyMinisign(kFile + "!", signature, key), MinisignCheck::BadSignature);

    // Another key: its id differs; the same id with another key still fails the check.
    EXPECT_EQ(VerifyMinisign(kFile, signature, other.PublicKeyBase64()),
              MinisignCheck::KeyMismatch);
    // Builds a key text that carries the right id but the wrong key: bytes 2 to 9 are replaced,
    // the 32 from byte 10 on stay those of the other signer.
    std::vector<unsigned char> blob(42);
    size_t length = 0;
    const std::string otherKey = other.PublicKeyBase64();
    ASSERT_EQ(sodium_base642bin(blob.data(), blob.size(), otherKey.data(), otherKey.size(), nullptr,
                                &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    std::vector<unsigned char> ownBlob(42);
    ASSERT_EQ(sodium_base642bin(ownBlob.data(), ownBlob.size(), key.data(), key.size(), nullptr,
                                &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    std::copy(ownBlob.begin() + 2, ownBlob.begin() + 10, blob.begin() + 2);  // own key id
    char forged[100];
    sodium_bin2base64(forged, sizeof forged, blob.data(), blob.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The ids agree now, so the refusal has to come from the signature check and not from
    // KeyMismatch.
    EXPECT_EQ(VerifyMinisign(kFile, signature, forged), MinisignCheck::BadSignature);

    // The trusted comment is covered by the global signature.
    std::vector<std::string> lines = SplitLines(signature);
    ASSERT_EQ(lines.size(), 4u);
    std::vector<std::string> altered = lines;
    altered[2] = "trusted comment: timestamp:1 file:old.exe";
    // The signature over the file itself is untouched, hence a result of its own instead of
    // BadSignature.
    EXPECT_EQ(VerifyMinisign(kFile, JoinLines(altered), key), MinisignCheck::BadTrustedComment);
    // The untrusted comment is not.
    altered = lines;
    altered[0] = "untrusted comment: anything at all";
    EXPECT_EQ(VerifyMinisign(kFile, JoinLines(altered), key), MinisignCheck::Verified);
}

TEST(MinisignTest, MalformedInputIsRefused) {
    MinisignSigner signer;
    const std::string signature = signer.Sign(kFile, "c");
    const std::string key = signer.PublicKeyBase64();
    const std::vector<std::string> lines = SplitLines(signature);

    EXPECT_EQ(VerifyMinisign(kFile, "", key), MinisignCheck::BadSignatureText);
    EXPECT_EQ(VerifyMinisign(kFile, "<html>404</html>\n", key), MinisignCheck::BadSignatureText);
    EXPECT_EQ(VerifyMinisign(kFile, JoinLines({lines[0], lines[1]}), key),
              MinisignCheck::BadSignatureText);
    EXPECT_EQ(VerifyMinisign(kFile, JoinLines({lines[0], lines[1], "comment: c", lines[3]}), key),
              MinisignCheck::BadSignatureText);
    // Valid base64, but only 3 bytes once decoded: too short for a signature, so the text counts
    // as malformed.
    EXPECT_EQ(VerifyMinisign(kFile, JoinLines({lines[0], "AAAA", lines[2], lines[3]}), key),
              MinisignCheck::BadSignatureText);
    EXPECT_EQ(VerifyMinisign(kFile, signature, ""), MinisignCheck::BadPublicKey);
    EXPECT_EQ(VerifyMinisign(kFile, signature, "not base64 !"), MinisignCheck::BadPublicKey);
    // 40 characters are whole base64 groups and decode to 30 bytes, so the length, short of 42, is
    // what is wrong here.
    EXPECT_EQ(VerifyMinisign(kFile, signature, key.substr(0, 40)), MinisignCheck::BadPublicKey);
}

}  // namespace
