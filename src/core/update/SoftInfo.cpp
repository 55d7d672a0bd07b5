/*
 * Keeps one set of strings behind a mutex that each method holds until it returns, handing out
 * copies. SetBuiltInAddresses fills the two page addresses, and a later Apply may replace the
 * product page but never the forum page.
 */
#include "update/SoftInfo.h"

void SoftInfo::SetBuiltInAddresses(const std::string& publisherHost) {
    std::lock_guard lock(m_lock);
    m_values.helpUrl = "http://" + publisherHost + "/rw/Veykaalbum.html";
    m_values.forumUrl = "http://" + publisherHost;
}

void SoftInfo::Apply(const SoftInfoUpdate& update) {
    std::lock_guard lock(m_lock);
    // An empty text that is set still overwrites; only an unset one keeps the old value.
    auto take = [](const std::optional<std::string>& from, std::string& to) {
        if (from) to = *from;
    };
    take(update.name, m_values.name);
    take(update.version, m_values.version);
    take(update.news, m_values.news);
    take(update.downurl, m_values.downurl);
    take(update.downurl2, m_values.downurl2);
    take(update.helpUrl, m_values.helpUrl);
}

// All fields come from one moment, whereas separate getter calls could pair one fetch's version
// with another's address.
SoftInfoValues SoftInfo::Snapshot() const {
    std::lock_guard lock(m_lock);
    return m_values;
}

std::string SoftInfo::Name() const {
    std::lock_guard lock(m_lock);
    return m_values.name;
}

std::string SoftInfo::Version() const {
    std::lock_guard lock(m_lock);
    return m_values.version;
}

std::string SoftInfo::News() const {
    std::lock_guard lock(m_lock);
    return m_values.news;
}

std::string SoftInfo::DownUrl() const {
    std::lock_guard lock(m_lock);
    return m_values.downurl;
}

std::string SoftInfo::HelpUrl() const {
    std::lock_guard lock(m_lock);
    return m_values.helpUrl;
}

std::string SoftInfo::ForumUrl() const {
    std::lock_guard lock(m_lock);
    return m_values.forumUrl;
}
