#pragma once

#include <mutex>
#include <optional>
#include <string>

// The texts of one descriptor entry plus the program's web addresses.
struct SoftInfoValues {
    std::string name;      // the entry name as the descriptor spells it
    std::string version;   // the newest version the descriptor announces
    std::string news;      // news text shown with the update question
    std::string downurl;   // address of the new executable
    std::string downurl2;  // second download address; nothing uses it
    std::string helpUrl;   // product page; the descriptor's "help" replaces it
    std::string forumUrl;  // forum page
};

// What one descriptor fetch found. Only the fields that are set are written, so that
// an element missing from the entry keeps the value an earlier fetch left.
struct SoftInfoUpdate {
    std::optional<std::string> name, version, news, downurl, downurl2, helpUrl;
};

// The record of update information and web addresses that a front end keeps in its run
// context. The update threads write it while the UI thread reads it, so every access goes
// through its one lock and readers get copies.
class SoftInfo {
public:
    // The built-in product and forum pages on the publisher's host.
    void SetBuiltInAddresses(const std::string& publisherHost);

    // Writes the found values in one step under the lock.
    void Apply(const SoftInfoUpdate& update);

    SoftInfoValues Snapshot() const;
    std::string Name() const;
    std::string Version() const;
    std::string News() const;
    std::string DownUrl() const;
    std::string HelpUrl() const;
    std::string ForumUrl() const;

private:
    mutable std::mutex m_lock;
    SoftInfoValues m_values;
};
