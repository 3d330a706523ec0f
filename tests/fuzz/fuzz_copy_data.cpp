// The copy-data block arrives from another process: any bytes must parse without reading past the
// block, and what the sender builds must read back as it was.
#include "FuzzSupport.h"

#include "notifier/core/CopyDataMessage.h"

namespace {

QString printableAscii(QByteArrayView bytes) {
    QString text;
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        text += QLatin1Char(u >= ' ' && u < 127 ? b : char(' ' + u % 95));
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Borrowed, not copied: the fuzzer's buffer ends exactly at `size`, so the sanitizer sees any
    // read past the block.
    const QByteArray block = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = parseCopyDataMessage(block);
    FUZZ_CHECK(parsed.has_value() == (block.size() >= CopyDataMessage::kBlockSize));
    if (parsed)
        FUZZ_CHECK(parsed->status.size() <= 50 && parsed->document.size() <= 50);

    if (size < 1)
        return 0;
    const qsizetype split = qMin<qsizetype>(data[0] % 51, qsizetype(size) - 1);
    const QByteArrayView texts(data + 1, qsizetype(size) - 1);
    const QString status = printableAscii(texts.first(split));
    const QString document =
        printableAscii(texts.sliced(split).first(qMin<qsizetype>(50, texts.size() - split)));
    const QByteArray built = buildCopyDataMessage(status, document);
    FUZZ_CHECK(built.size() == CopyDataMessage::kBlockSize);
    const auto back = parseCopyDataMessage(built);
    FUZZ_CHECK(back && back->status == status && back->document == document);
    return 0;
}
