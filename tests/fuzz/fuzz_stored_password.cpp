// Reading a stored password never fails except with the conversion error of a non-hexadecimal
// pair, and every password of codes 32 to 255 reads back as it was written (less leading blanks).
#include "FuzzSupport.h"

#include "common/platform/UserError.h"
#include "common/text/TextRoutines.h"
#include "notifier/channels/StoredPassword.h"

#include <QTime>

namespace {

bool isHexText(const QString& text) {
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString stored = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        leSenha(stored);
        HexToString(stored);
    } catch (const UserError& e) {
        FUZZ_CHECK(e.text().contains(u"hexadecimal"));
        FUZZ_CHECK(!isHexText(stored.trimmed()) || !isHexText(stored));
    }
    if (isHexText(stored)) {
        const QString text = HexToString(stored);
        FUZZ_CHECK(text.size() == stored.size() / 2);
        FUZZ_CHECK(StringToHex(text) == stored.left(text.size() * 2).toUpper());
    }

    if (size < 3)
        return 0;
    const QTime time(data[0] % 24, data[1] % 60, data[2] % 60);
    QString password;
    for (size_t i = 3; i < size; ++i) {
        if (data[i] >= 32)
            password += QChar(char16_t(data[i]));
    }
    const QString back = leSenha(gravaSenha(password, time));
    qsizetype blanks = 0;
    while (blanks < password.size() && password[blanks] == u' ')
        ++blanks;
    FUZZ_CHECK(back == password.mid(blanks));
    // Criptografar trims its input, so it is its own inverse where the scrambled text has no blank
    // at either end.
    const QString scrambled = Criptografar(password);
    if (!scrambled.isEmpty() && scrambled.front() != u' ' && scrambled.back() != u' ')
        FUZZ_CHECK(Criptografar(scrambled) == trimBlanks(password));
    return 0;
}
