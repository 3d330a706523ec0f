#include "notifier/core/CopyDataMessage.h"

#include "common/text/AnsiCodec.h"

namespace {

constexpr int kTextSize = 50;

QString textAt(const QByteArray& block, int offset) {
    const int length = qMin(int(static_cast<unsigned char>(block[offset])), kTextSize);
    return Ansi::decode(QByteArrayView(block).sliced(offset + 1, length));
}

void putText(QByteArray& block, int offset, const QString& text) {
    const QByteArray bytes = Ansi::encode(text).left(kTextSize);
    block[offset] = char(bytes.size());
    block.replace(offset + 1, bytes.size(), bytes);
}

} // namespace

std::optional<CopyDataMessage> parseCopyDataMessage(const QByteArray& block) {
    if (block.size() < CopyDataMessage::kBlockSize)
        return std::nullopt;
    return CopyDataMessage{textAt(block, 0), textAt(block, 1 + kTextSize)};
}

QByteArray buildCopyDataMessage(const QString& status, const QString& document) {
    QByteArray block(CopyDataMessage::kBlockSize, '\0');
    putText(block, 0, status);
    putText(block, 1 + kTextSize, document);
    return block;
}
