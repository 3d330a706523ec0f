// Walks every field of a record as the loaders do, and feeds each field to the phone routines that
// the list windows apply to them. A walk that stalls would hang a loader.
#include "FuzzSupport.h"

#include "common/text/AnsiCodec.h"
#include "common/text/TextRoutines.h"

namespace {

bool allDigits(const QString& text) {
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

void checkPhoneRoutines(const QString& field) {
    const QString digits = DeixaSoNumero(field);
    FUZZ_CHECK(allDigits(digits) && digits.size() <= field.size());
    FUZZ_CHECK(removeString(field) == digits);

    ValidaCelular(field);
    const QString trimmed = RetiraZero(field);
    FUZZ_CHECK(trimmed.size() <= field.size());

    const QString phone = FormataTelefone(field);
    if (phone.endsWith(u"@c.us"))
        FUZZ_CHECK(allDigits(phone.chopped(5)));
    else
        FUZZ_CHECK(phone.isEmpty() || (allDigits(phone) && (phone.size() == 8 || phone.size() == 10)));

    FUZZ_CHECK(field.startsWith(PrimeiroNome(field)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString line = Ansi::decode(QByteArrayView(data, qsizetype(size)));
    qsizetype position = 0;
    qsizetype fields = 0;
    while (position < line.size()) {
        const qsizetype before = position;
        const QString field = MontaValor(line, position);
        FUZZ_CHECK(position > before && position <= line.size());
        FUZZ_CHECK(field.size() < position - before || position == line.size());
        FUZZ_CHECK(field == QStringView(line).sliced(before, field.size()));
        checkPhoneRoutines(field);
        FUZZ_CHECK(++fields <= line.size());
    }
    // Past the end every call gives empty text and stays put.
    for (int i = 0; i < 2; ++i) {
        FUZZ_CHECK(MontaValor(line, position).isEmpty());
        FUZZ_CHECK(position == line.size());
    }
    return 0;
}
