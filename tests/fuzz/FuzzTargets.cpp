#include "FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SiteSim.h"
#include "album/FileNames.h"
#include "persistence/IniDocument.h"
#include "site/SiteClient.h"
#include "site/SiteHosts.h"
#include "update/Minisign.h"
#include "update/SoftInfo.h"
#include "update/UpdateCheck.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "property broken: %s %s\n", what, detail.c_str());
    std::abort();
}

std::string Text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// Splits the input at NUL bytes into at most `parts` pieces (the last takes the rest).
std::vector<std::string> Split(const std::string& input, size_t parts) {
    std::vector<std::string> out;
    size_t start = 0;
    while (out.size() + 1 < parts) {
        size_t nul = input.find('\0', start);
        if (nul == std::string::npos) break;
        out.push_back(input.substr(start, nul - start));
        start = nul + 1;
    }
    out.push_back(input.substr(start));
    out.resize(parts);
    return out;
}

// A name of the settings file's own kind (letters, digits, underscore), made from bytes.
std::string Name(const std::string& bytes) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    std::string name;
    for (unsigned char c : bytes) name += kChars[c % (sizeof(kChars) - 1)];
    return name.empty() ? "k" : name;
}

bool HasBlankEdge(const std::string& text) {
    static const char kBlanks[] = " \t\r\n\v\f";
    return !text.empty() &&
           (std::strchr(kBlanks, text.front()) || std::strchr(kBlanks, text.back()));
}

}  // namespace

int FuzzMakeFileName(const uint8_t* data, size_t size) {
    const std::string name = MakeFileName(Text(data, size));
    for (char c : name) {
        if (c != '\0' && std::strchr("\r\n\\/:*?\"<>|", c))
            Fail("a forbidden character stays", name);
    }
    if (!name.empty() && name.find_first_not_of('.') == std::string::npos)
        Fail("a name of dots only stands for a folder", name);
    return 0;
}

int FuzzIniDocument(const uint8_t* data, size_t size) {
    const auto parts = Split(Text(data, size), 4);
    const std::string& text = parts[0];
    IniDocument doc;
    doc.Parse(text);
    // Every byte of a file we do not change is kept.
    if (doc.Serialize() != text) Fail("parse and serialise changed the file");
    const std::string section = Name(parts[1]), key = Name(parts[2]), value = parts[3];
    if (!doc.Set(section, key, value)) {
        if (value.find_first_of("\r\n") == std::string::npos)
            Fail("a plain value was refused", value);
        return 0;
    }
    IniDocument again;
    again.Parse(doc.Serialize());
    const auto got = again.Get(section, key);
    if (!got) Fail("a written key is missing", section + "/" + key);
    if (!HasBlankEdge(value) && *got != value) Fail("a written value reads back otherwise", value);
    return 0;
}

int FuzzDescriptor(const uint8_t* data, size_t size) {
    SoftInfo info;
    TakeSoftInfoFromText(info, UPDATE_NAME, Text(data, size));
    return 0;
}

int FuzzMinisign(const uint8_t* data, size_t size) {
    // A key of this process; the signature text (and, after a NUL, another key) are the
    // input. No made-up text verifies.
    static const MinisignSigner signer;
    static const std::string kKey = signer.PublicKeyBase64();
    const auto parts = Split(Text(data, size), 2);
    const std::string& key = parts[1].empty() ? kKey : parts[1];
    if (VerifyMinisign("file bytes", parts[0], key) == MinisignCheck::Verified)
        Fail("a made-up signature verified");
    return 0;
}

int FuzzSiteAnswer(const uint8_t* data, size_t size) {
    // One simulator for the whole process: its account has an album "g" of 40 pictures,
    // whose first page, or the catalogue itself, answers with the input.
    static HostsStore* hosts = new HostsStore;
    static SiteSim* sim = [] {
        auto* s = new SiteSim;
        SimAlbum album;
        album.id = "g";
        album.name = "album";
        album.countText = "40";
        SimAccount account;
        account.albums = {album};
        s->SetAccount("fuzz", account);
        if (s->Start(0) == 0) Fail("the simulator did not start");
        SiteHosts simHosts;
        simHosts.albumSite = s->HostPort();
        hosts->Set(simHosts);
        return s;
    }();
    if (size == 0) return 0;
    const std::string body = Text(data + 1, size - 1);
    sim->ClearRawAnswers();
    if (data[0] & 1) {
        sim->SetRawAnswer("fuzz", "0", 0, body);
        AlbumCatalog catalog;
        FetchCatalog(*hosts, "fuzz", catalog);
    } else {
        sim->SetRawAnswer("fuzz", "g", 1, body);
        AlbumInfo album;
        album.id = "g";
        album.count = 40;
        PhotoList photos;
        FetchPhotos(*hosts, "fuzz", album, photos);
        // Page 2 is the simulator's own (no pictures beyond the 40 it does not have).
        if (photos.size() > 10000) Fail("more pictures than the answer could hold");
    }
    return 0;
}

const FuzzTarget kFuzzTargets[] = {
    {"make_file_name", FuzzMakeFileName}, {"ini_document", FuzzIniDocument},
    {"descriptor", FuzzDescriptor},       {"minisign", FuzzMinisign},
    {"site_answer", FuzzSiteAnswer},
};
const size_t kFuzzTargetCount = sizeof(kFuzzTargets) / sizeof(kFuzzTargets[0]);
