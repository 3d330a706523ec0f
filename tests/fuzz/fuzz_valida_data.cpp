// Whatever ValidaData accepts as a date must read back as one, and the short date reader must give
// the same answer for the bytes of a file line as for its decoded text.
#include "FuzzSupport.h"

#include "common/text/AnsiCodec.h"
#include "common/text/ShortDate.h"
#include "common/text/TextRoutines.h"

#include <QDate>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // The first byte picks the reference year, so the two-digit window is fuzzed as well.
    const int referenceYear = 1900 + data[0] * 2;
    const QByteArrayView bytes(data + 1, qsizetype(size - 1));
    const QString line = Ansi::decode(bytes);

    const QString date = ValidaData(line);
    if (!date.isEmpty()) {
        // ValidaData reads the day-and-month form in a leap year.
        FUZZ_CHECK(ShortDate::parse(date, 2000).isValid());
        FUZZ_CHECK(!date.contains(u'|'));
    }

    const QDate fromText = ShortDate::parse(line, referenceYear);
    FUZZ_CHECK(ShortDate::parse(bytes, referenceYear) == fromText);
    if (fromText.isValid()) {
        const QString formatted = ShortDate::formatDdMmYy(fromText);
        FUZZ_CHECK(formatted.size() == 8);
        const QDate back = ShortDate::parse(formatted, referenceYear);
        FUZZ_CHECK(back.isValid() && back.day() == fromText.day() && back.month() == fromText.month());
        FUZZ_CHECK(ShortDate::textOrderKey(back) == ShortDate::textOrderKey(fromText));
    }
    return 0;
}
