#pragma once

class TransferLoop;

#include <string>

#include "site/SiteHosts.h"

class SoftInfo;

// The version descriptor: where it lies, how an entry is taken into SoftInfo, and what
// counts as out of date.

// The program's version text, as the window title shows it.
constexpr const char* APP_VERSION = VEYKA_APP_VERSION;
// The program's entry name in the descriptor.
constexpr const char* UPDATE_NAME = "VeykaAlbum";

// "http://" + the update host + "/svn/trunk/url/VeykaAlbum.xml".
std::string DescriptorAddress(const SiteHosts& hosts);

// Fetches the descriptor (10 second time-out) and takes the first "soft" entry whose
// trimmed "name" equals `name` ignoring ASCII letter case into `info`, in one step under
// its lock; elements the entry lacks leave their fields as they were. 1 when an entry was
// taken, 0 otherwise (no answer, no document element, no matching entry).
int FetchSoftInfo(SoftInfo& info, const std::string& name, const std::string& address,
                  TransferLoop* loop = nullptr);

// The same rules on a descriptor text that is already at hand.
int TakeSoftInfoFromText(SoftInfo& info, const std::string& name, const std::string& xml);

// Out of date when the announced version differs from APP_VERSION in any byte: there is
// no ordering of versions, so an older or a missing version also leads to the update.
bool IsOutOfDate(const std::string& announcedVersion);

// dir + name + version + ".exe", with the characters no file name may hold removed from
// the two descriptor texts, so that the name stays in its folder.
std::string UpdateTargetPath(const std::string& dir, const std::string& name,
                             const std::string& version);

// The public key (minisign, base64) that a new executable's signature must verify with:
// the key "publickey" of section "update" in the settings file `settingsFile` when it is
// there, otherwise the built-in publisher key.
std::string PublisherPublicKey(const std::string& settingsFile);
extern const char* const kBuiltInPublisherKey;
