#include "update/UpdateCheck.h"

#include <tinyxml.h>

#include "album/FileNames.h"
#include "persistence/Ini.h"
#include "platform/AppDir.h"
#include "platform/ProgramFiles.h"
#include "platform/TextUtil.h"
#include "site/Http.h"
#include "site/SiteHosts.h"
#include "update/SoftInfo.h"

namespace {

constexpr int32_t kDescriptorSeconds = 10;

// The text of the element's first child when that is a text node, empty otherwise.
std::string ElementText(const TiXmlElement* element) {
    const char* text = element ? element->GetText() : nullptr;
    return text ? std::string(text) : std::string();
}

}  // namespace

// The publisher's release key. A deployment that signs with another key names it in the
// settings file, section "update", key "publickey".
const char* const kBuiltInPublisherKey = "RWRRfDGhpGKtls+79Hy+u2pvxXacFNr1xVbeeYJV3RDPnmeixlgE6+vy";

std::string DescriptorAddress(const SiteHosts& hosts) {
    return "http://" + hosts.update + "/svn/trunk/url/VeykaAlbum.xml";
}

int TakeSoftInfoFromText(SoftInfo& info, const std::string& name, const std::string& xml) {
    // TinyXML steps over a whole UTF-8 sequence from its lead byte even when the text ends
    // inside it, and would then read on past the terminating zero; zeros behind the text
    // keep every such step inside the buffer and end the parse there.
    std::string padded = xml;
    padded.append(8, '\0');
    TiXmlDocument doc;
    doc.Parse(padded.c_str());
    const TiXmlElement* root = doc.FirstChildElement();
    if (!root) return 0;
    for (const TiXmlElement* soft = root->FirstChildElement("soft"); soft;
         soft = soft->NextSiblingElement("soft")) {
        const TiXmlElement* nameElement = soft->FirstChildElement("name");
        if (!nameElement) continue;
        const std::string entryName = Trim(ElementText(nameElement));
        if (!EqualsIgnoreCase(entryName, name)) continue;

        SoftInfoUpdate found;
        found.name = entryName;
        auto take = [soft](const char* element, bool trimmed, std::optional<std::string>& field) {
            if (const TiXmlElement* e = soft->FirstChildElement(element)) {
                const std::string text = ElementText(e);
                field = trimmed ? Trim(text) : text;
            }
        };
        take("version", true, found.version);
        take("news", false, found.news);
        take("downurl", true, found.downurl);
        take("downurl2", true, found.downurl2);
        take("help", false, found.helpUrl);
        // Collected first and written at once: the start-up check and the update command
        // may fetch at the same time while the window reads the fields.
        info.Apply(found);
        return 1;
    }
    return 0;
}

int FetchSoftInfo(SoftInfo& info, const std::string& name, const std::string& address,
                  TransferLoop* loop) {
    std::string text;
    if (HttpGetText(address, text, kDescriptorSeconds, nullptr, loop) == HTTP_FAILED) return 0;
    return TakeSoftInfoFromText(info, name, text);
}

bool IsOutOfDate(const std::string& announcedVersion) { return announcedVersion != APP_VERSION; }

std::string UpdateTargetPath(const std::string& dir, const std::string& name,
                             const std::string& version) {
    return JoinPath(dir,
                    RemoveForbiddenNameChars(name) + RemoveForbiddenNameChars(version) + ".exe");
}

std::string PublisherPublicKey(const std::string& settingsFile) {
    const std::string configured = Trim(ReadIniString(settingsFile, "update", "publickey", ""));
    return configured.empty() ? std::string(kBuiltInPublisherKey) : configured;
}
