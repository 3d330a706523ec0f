// The export files come from another program and may be cut short or damaged: the line reader and
// every routine that walks those files must take any bytes. The reader must also agree with the
// in-memory line splitter, which reads the same line ends.
#include "FuzzSupport.h"

#include "common/platform/LineReader.h"
#include "common/text/AnsiCodec.h"
#include "common/text/TextEncoding.h"
#include "notifier/core/ExportFiles.h"

#include <QDate>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch(QStringLiteral("ContasaReceb.txt"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    scratch.write(bytes);

    const QStringList expected = splitLines(Ansi::decode(bytes));
    LineReader reader(scratch.path());
    FUZZ_CHECK(reader.open());
    qsizetype count = 0;
    while (!reader.atEnd()) {
        FUZZ_CHECK(count < expected.size());
        const QByteArrayView line = reader.readLine();
        FUZZ_CHECK(!line.contains('\r') && !line.contains('\n'));
        FUZZ_CHECK(Ansi::decode(line) == expected[count]);
        ++count;
    }
    FUZZ_CHECK(count == expected.size());

    // A fixed day, so that a crash reproduces on any later day.
    const QDate today(2024, 3, 5);
    const int due = countDueToday(scratch.path(), today);
    FUZZ_CHECK(due >= 0 && due <= count);
    loadBirthdays(scratch.path(), today);
    loadReceivables(scratch.path());
    loadPayables(scratch.path());
    loadRentals(scratch.path());
    return 0;
}
