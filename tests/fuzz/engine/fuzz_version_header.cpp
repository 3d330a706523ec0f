// The injected script's version header and the version comparison: any two first lines are read
// without failing, an accepted header gives versions that compare as at least themselves, and the
// CSV reader behind it takes any text.
#include "../FuzzSupport.h"

#include "relay/engine/TCSVImport.h"
#include "relay/engine/TWhatsEngineJS.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = text.split(u'\n');
    const QString line1 = lines.value(0);
    const QString line2 = lines.value(1);

    TWhatsEngineJSDefine define;
    if (TWhatsEngineJS::ReadVersionHeader(line1, line2, define)) {
        for (const QString& version : {define.Version_JS, define.Version_EngineMin, define.Version_CEF4Min})
            FUZZ_CHECK(TWhatsEngineJS::IsVersionAtLeast(version, version));
    }
    (void)TWhatsEngineJS::IsVersionAtLeast(line1, line2);

    TCSVImport csv;
    (void)csv.ImportarCSV_viaTexto(text);
    return 0;
}
