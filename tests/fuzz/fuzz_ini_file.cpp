// Settings files are edited by hand: whatever they hold, a value written under a plain section and
// key must read back trimmed (and without one pair of surrounding double quotes), both over lines
// in memory and through the file.
#include "FuzzSupport.h"

#include "common/platform/IniFile.h"
#include "common/text/AnsiCodec.h"
#include "common/text/TextEncoding.h"
#include "common/text/TextRoutines.h"

namespace {

// A name the program itself would use: letters and digits only, never empty.
QString plainName(QByteArrayView bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
    QString name;
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        const bool plain =
            (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_';
        name += QLatin1Char(plain ? b : kAlphabet[u % (sizeof kAlphabet - 1)]);
    }
    return name.isEmpty() ? QStringLiteral("S") : name;
}

// What a written value reads back as.
QString readBack(const QString& value) {
    const QString t = trimBlanks(value);
    return t.size() >= 2 && t.startsWith(u'"') && t.endsWith(u'"') ? t.sliced(1, t.size() - 2) : t;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ScratchFile scratch(QStringLiteral("confNotificacao.ini"));
    // Layout: section length, key length, value length, then section, key, value and the file.
    if (size < 3)
        return 0;
    QByteArrayView rest(data + 3, qsizetype(size - 3));
    auto take = [&rest](int wanted) {
        const QByteArrayView part = rest.first(qMin<qsizetype>(wanted, rest.size()));
        rest = rest.sliced(part.size());
        return part;
    };
    const QString section = plainName(take(data[0] % 32));
    const QString key = plainName(take(data[1] % 32));
    // A value is one line of the file.
    QString value = Ansi::decode(take(data[2] % 64));
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    const QByteArray file = rest.toByteArray();

    QStringList lines = splitLines(Ansi::decode(file));
    IniFile::valueIn(lines, section, key);
    IniFile::setValueIn(lines, section, key, value);
    FUZZ_CHECK(IniFile::valueIn(lines, section, key) == readBack(value));

    scratch.write(file);
    IniFile::read(scratch.path(), section, key);
    FUZZ_CHECK(IniFile::write(scratch.path(), section, key, value));
    // A file that now starts with what reads as a byte-order mark is decoded by that mark.
    const QStringList written = IniFile::readLines(scratch.path());
    QFile back(scratch.path());
    FUZZ_CHECK(back.open(QIODevice::ReadOnly));
    if (detectByteOrderMark(back.readLine()) == TextEncoding::Ansi)
        FUZZ_CHECK(IniFile::read(scratch.path(), section, key) == readBack(value));
    return 0;
}
