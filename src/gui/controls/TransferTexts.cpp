/*
 * Turns the numbers and codes of a file transfer into the translated lines a user reads. Size,
 * TimeLeft and Rate each choose a unit by threshold, and the progress line is put together from
 * the first two. Message instead looks a code up in a fixed table and fills in the value that came
 * with it. Nothing is kept between calls, so the functions can be called in any order.
 */
#include "controls/TransferTexts.h"

#include "app/AnsiText.h"
#include "update/TransferText.h"

namespace {

// The transfer's texts by their codes.
struct TransferEntry {
    int id;
    const char* text;
};
// The macro only marks the literals for extraction; Message translates them at each call. Its
// context must equal the class name given to Q_DECLARE_TR_FUNCTIONS, or tr() would not find the
// translations.
const TransferEntry kTransferTexts[] = {
    {IDS_CONNECTED, QT_TRANSLATE_NOOP("TransferTexts", "Connected to %1")},
    {IDS_RESOLVING_NAME, QT_TRANSLATE_NOOP("TransferTexts", "Resolving name: %1")},
    {IDS_RESOLVED_NAME, QT_TRANSLATE_NOOP("TransferTexts", "Resolved name to %1")},
    {IDS_CONNECTING, QT_TRANSLATE_NOOP("TransferTexts", "Connecting to %1")},
    {IDS_REDIRECTING, QT_TRANSLATE_NOOP("TransferTexts", "Redirecting to %1")},
    {IDS_GETTING_FILE_INFO, QT_TRANSLATE_NOOP("TransferTexts", "Getting file information")},
    {IDS_ERROR_ROOT, QT_TRANSLATE_NOOP("TransferTexts",
                                       "An error occurred while attempting to "
                                       "download the file, Error:%1")},
    {IDS_ERROR_CONNECT,
     QT_TRANSLATE_NOOP("TransferTexts", "An error occurred connecting to the server, Error:%1")},
    {IDS_ERROR_NO_RESPONSE,
     QT_TRANSLATE_NOOP("TransferTexts", "Failed to receive a valid response from the server")},
    {IDS_ERROR_BAD_STATUS, QT_TRANSLATE_NOOP("TransferTexts",
                                             "Failed to receive a valid HTTP response from the "
                                             "server")},
    {IDS_ERROR_TRANSFER,
     QT_TRANSLATE_NOOP("TransferTexts", "An error occurred while downloading the file, Error:%1")},
    {IDS_RETRIEVING_FILE, QT_TRANSLATE_NOOP("TransferTexts", "Retrieving the file")},
};

// Fixed-point text with a dot whatever the locale.
QString Fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

}  // namespace

QString TransferTexts::Size(uint64_t bytes) {
    // Below 1024 the cast to int cannot overflow, and the count passed as %n lets a translation
    // pick its plural form.
    if (bytes < 1024) return tr("%n Bytes", nullptr, static_cast<int>(bytes));
    // The unit is chosen before rounding, so 1048575 bytes still read "1024.0 KB".
    if (bytes < 1048576) return tr("%1 KB").arg(Fixed(static_cast<double>(bytes) / 1024.0, 1));
    return tr("%1 MB").arg(Fixed(static_cast<double>(bytes) / 1048576.0, 2));
}

// Minutes are the largest unit: 125 gives "2 min 5 sec", 3600 gives "60 min".
QString TransferTexts::TimeLeft(uint64_t seconds) {
    if (seconds < 60) return tr("%1 sec").arg(seconds);
    const uint64_t minutes = seconds / 60, rest = seconds % 60;
    if (rest != 0) return tr("%1 min %2 sec").arg(minutes).arg(rest);
    return tr("%1 min").arg(minutes);
}

// From 1 up the value is shown directly as KB; below that it is multiplied by 1024, so 0.5 becomes
// 512 Bytes/Sec.
QString TransferTexts::Rate(double bytesPerMs) {
    if (bytesPerMs < 1) {
        // The count as it is shown decides the word: 0.6 bytes a second shows as 1 Byte.
        const int shown = Fixed(bytesPerMs * 1024, 0).toInt();
        return tr("%n Bytes/Sec", nullptr, shown);
    }
    return tr("%1 KB/Sec").arg(Fixed(bytesPerMs, bytesPerMs < 10 ? 2 : 0));
}

QString TransferTexts::Caption(const TransferProgress::Update::Caption& caption) {
    // Both values go into one arg() call, so a "%1" inside the file name is not taken for a
    // placeholder.
    return tr("%1% of %2 Completed")
        .arg(QString::number(caption.percent), FromAnsi(caption.displayName));
}

QString TransferTexts::TimeLeftLine(const TransferProgress::Update::TimeLeft& timeLeft) {
    const QString amount = tr("%1 of %2").arg(Size(timeLeft.received), Size(timeLeft.length));
    return tr("%1 (%2 copied)").arg(TimeLeft(timeLeft.seconds), amount);
}

QString TransferTexts::FileFromServer(const QString& file, const QString& server) {
    return tr("%1 from %2").arg(file, server);
}

QString TransferTexts::OverwriteQuestion(const QString& path) {
    return tr("The file '%1' already exists.\nDo you want to replace it?").arg(path);
}

QString TransferTexts::OpenFileError(int error) {
    return tr("An error occured while opening the file to be downloaded, Error:%1").arg(error);
}

QString TransferTexts::Aborting() { return tr("Aborting transfer"); }

QString TransferTexts::Message(const TransferMessage& message) {
    for (const TransferEntry& entry : kTransferTexts) {
        if (entry.id != message.id) continue;
        // The source text is the lookup key, so rewording a table entry detaches its existing
        // translations.
        const QString text = tr(entry.text);
        // Only a text with a place for it takes the value: arg() on one without warns.
        if (!QString::fromUtf8(entry.text).contains(QStringLiteral("%1"))) return text;
        return text.arg(FromAnsi(message.value));
    }
    return {};
}
