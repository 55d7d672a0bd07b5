#pragma once

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <string>

#include "update/TransferProgress.h"
#include "update/TransferText.h"

// The words of the file download dialog and of the run's rate: sizes, times and rates with
// their units, the progress lines, and the transfer's status and failure texts.
class TransferTexts {
    Q_DECLARE_TR_FUNCTIONS(TransferTexts)
public:
    // "1023 Bytes", "1.0 KB", "1.00 MB".
    static QString Size(uint64_t bytes);
    // "59 sec", "1 min", "1 min 1 sec".
    static QString TimeLeft(uint64_t seconds);
    // A rate in bytes per millisecond, shown per second: "512 Bytes/Sec", "2.50 KB/Sec",
    // "12 KB/Sec".
    static QString Rate(double bytesPerMs);

    // "5% of a.exe Completed", the dialog's caption.
    static QString Caption(const TransferProgress::Update::Caption& caption);
    // "3 min 13 sec (10.0 KB of 976.6 KB copied)".
    static QString TimeLeftLine(const TransferProgress::Update::TimeLeft& timeLeft);
    static QString FileFromServer(const QString& file, const QString& server);
    static QString OverwriteQuestion(const QString& path);
    static QString OpenFileError(int error);
    static QString Aborting();

    // A status or failure of the core's transfer with its value: "Connecting to 10.0.0.1",
    // "Failed to receive a valid HTTP response from the server". Empty for an unknown code.
    static QString Message(const TransferMessage& message);
};
