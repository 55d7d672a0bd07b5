#pragma once

#include <string>

#include "platform/UiLanguage.h"

// The command line's texts in both of its languages: help, status and error lines. The
// "done:" line, the --list lines and the version line are not here: scripts read them, so
// they keep one form in every language. Texts with values are printf formats whose
// conversions come in the same order in both languages.
enum CliTextId : int {
    CLI_USAGE,
    CLI_TRY_HELP,              // message
    CLI_STOPPING,              //
    CLI_HISTORY_DAMAGED,       // path, reason, new path
    CLI_HISTORY_NOT_SAVED,     // path, reason
    CLI_SAVE_FOLDER_UNUSABLE,  // folder
    CLI_SITE_UNREACHABLE,      // host, reason
    CLI_NOT_A_CATALOGUE,       // reason
    CLI_NO_ALBUMS,             // account
    CLI_CANNOT_WRITE,          // path, reason
    CLI_NO_ACCOUNT_IN,         // file
    CLI_FAILED_PICTURE,        // title, address, reason
    CLI_NOT_EXPORTED,          // address
    CLI_UNREADABLE_PAGE,       // album, page, missing pictures
    CLI_PAGES_REPEAT,          // album, page
    CLI_PROGRESS,              // pictures done, pictures, percent
    CLI_SAVE_DIR_MISSING,
    CLI_NOTHING_TICKED,
    CLI_EXPORT_NEEDS_FILE,
    CLI_UNKNOWN_MODE,    // mode
    CLI_NEEDS_SECONDS,   // option, value
    CLI_JOBS_RANGE,      // highest, value
    CLI_NEEDS_ON_OFF,    // option, value
    CLI_SITE_FORM,       // value
    CLI_NEEDS_VALUE,     // option
    CLI_UNKNOWN_OPTION,  // option
    CLI_MISSING_ACCOUNT,
    CLI_CANNOT_READ,          // path, reason
    CLI_BAD_ALBUM_LIST,       // list, why
    CLI_NOT_AN_ALBUM_NUMBER,  // item
    CLI_NOT_A_RANGE,          // item
    CLI_NO_SUCH_ALBUM,        // number, albums of the account
    CLI_ACCOUNT_EMPTY,
    CLI_ACCOUNT_CONTROL,
    CLI_ACCOUNT_IS_PATH,  // account
    CLI_CATALOGUE_READ,   // account, albums
    CLI_HISTORY_WAIT,
    CLI_SETTINGS_IGNORED,  // path, reason
    CLI_TIME_LEFT,         // time
    CLI_PROGRESS_ALBUM,    // album k, albums, album name
    CLI_SAVED_LINE,        // album, title, path
    CLI_SKIPPED_LINE,      // album, title
    CLI_SMALL_LINE,        // album, title, reason, path
    CLI_SMALL_COUNT,       // small pictures
    CLI_ALBUM_LINE,        // album k, albums, album name, pictures announced
    CLI_RATE_FORM,         // value
    CLI_RETRIES_RANGE,     // highest, value
    CLI_CONFIG_CONFLICT,
    CLI_JSON_AND_STDOUT,
    CLI_NO_CONFIG_FILE,  // path, reason
    CLI_SETTINGS_FILE,   // path
    CLI_NO_SETTINGS_FILE,
    CLI_EXPORTED_TO_STDOUT,  // albums, addresses
    CLI_TEXT_COUNT
};

// The language the texts come in; English until main() chooses, so that code run without
// main() (the tests) reads the source texts.
void SetCliLanguage(UiLanguage language);
UiLanguage CliLanguage();

// A text in the chosen language, or in `language`.
const char* CliText(CliTextId id);
const char* CliText(CliTextId id, UiLanguage language);

// A text with its values filled in.
std::string CliFormat(CliTextId id, ...);
