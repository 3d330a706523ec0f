// Console lines come from a web page: any text must be logged, read or dropped without an escape
// from the protocol, whatever the page writes.
#include "../FuzzSupport.h"
#include "CountingConsole.h"

#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/ConsoleProtocol.h"
#include "relay/engine/ResponseRecords.h"

#include <QJsonDocument>
#include <QJsonObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    CountingConsole host;
    CommandCatalogue catalogue(host, host.notices);
    ConsoleProtocol protocol(host.handlers(), host.notices, catalogue);
    protocol.subscribe(host.records());

    protocol.Chromium1ConsoleMessage(line);
    if (!line.startsWith(u"{\""))
        FUZZ_CHECK(host.lastLabel == u"CONSOLE IGNORADO" && host.calls == 0);

    // The same text as the result of a few kinds, as the script wraps its answers.
    const QString wrapped =
        QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("name"), QStringLiteral("getAllChats")},
                                                    {QStringLiteral("result"), line}})
                              .toJson(QJsonDocument::Compact));
    for (const char16_t* name :
         {u"getAllChats", u"getMe", u"getAllGroups", u"getAllGroupAdmins", u"getMyNumber", u"getIncomingCall",
          u"NewCheckIsValidNumber", u"getQrCode"}) {
        QString text = wrapped;
        text.replace(QStringLiteral("getAllChats"), QStringView(name).toString());
        protocol.Chromium1ConsoleMessage(text);
    }
    return 0;
}
