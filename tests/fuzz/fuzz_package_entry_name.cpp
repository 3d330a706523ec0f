// Whatever name a package carries, one that the entry check lets through stays below the folder it
// is unpacked into, with "/" or "\" as the separator.
#include "FuzzSupport.h"

#include "notifier/package/PackageEntryName.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString refused = refusedEntryName(name);
    if (!refused.isEmpty())
        return 0;
    FUZZ_CHECK(!name.isEmpty());
    const QString base = QStringLiteral("/pasta/do/programa");
    QString slashed = name;
    slashed.replace(u'\\', u'/');
    const QString placed = QDir::cleanPath(base + u'/' + slashed);
    FUZZ_CHECK(placed == base || placed.startsWith(base + u'/'));
    FUZZ_CHECK(!(name.size() >= 2 && name[1] == u':' && name[0].isLetter()));
    return 0;
}
