#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The block another program sends to report a document it sent through WhatsApp: two
// length-prefixed single-byte texts of 50 bytes each, 102 bytes in all.
struct CopyDataMessage {
    static constexpr int kBlockSize = 102;
    QString status;
    QString document;
};

// Nothing when the block is shorter than 102 bytes. A length above 50 is read as 50.
std::optional<CopyDataMessage> parseCopyDataMessage(const QByteArray& block);

// The block for a status and a document text (each cut to 50 bytes in the ANSI code page).
QByteArray buildCopyDataMessage(const QString& status, const QString& document);
