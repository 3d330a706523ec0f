// Whatever a message, a number or a name holds, the command text keeps its shape: the script's code
// outside its string literals is the template's, and each literal decodes to the argument.
#include "../FuzzSupport.h"
#include "CountingConsole.h"

#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/JsText.h"

#include "common/text/TextRoutines.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The code outside the double-quoted literals (each shown as "$") and the literals' values; false
// when a literal holds a raw line terminator, does not end or is no valid JSON string.
bool splitScript(const QString& script, QString& code, QStringList& strings) {
    qsizetype i = 0;
    while (i < script.size()) {
        if (script[i] != u'"') {
            code += script[i++];
            continue;
        }
        qsizetype end = i + 1;
        while (end < script.size() && script[end] != u'"') {
            const char16_t c = script[end].unicode();
            if (c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029)
                return false;
            end += c == u'\\' ? 2 : 1;
        }
        if (end >= script.size())
            return false;
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson((u'[' + script.mid(i, end - i + 1) + u']').toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            return false;
        strings << document.array().at(0).toString();
        code += QStringLiteral("\"$\"");
        i = end + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString plain = trimmedBlanks(text).toString();
    CountingConsole host;
    CommandCatalogue catalogue(host, host.notices);

    QString code;
    QStringList strings;

    catalogue.setNewName(text);
    FUZZ_CHECK(splitScript(host.lastScript, code, strings));
    FUZZ_CHECK(code == uR"(window.WAPI.setMyName("$");)");
    FUZZ_CHECK(strings == QStringList{plain});

    code.clear();
    strings.clear();
    catalogue.Send(text, text);
    FUZZ_CHECK(splitScript(host.lastScript, code, strings));
    FUZZ_CHECK(code == uR"(window.WAPI.sendMessageToID("$","$"))");
    FUZZ_CHECK(strings.size() == 2 && strings[0] == plain);
    // Free text differs from the typed text only by its line breaks.
    if (!text.contains(u'\r') && !text.contains(u'\n'))
        FUZZ_CHECK(strings[1] == plain);

    code.clear();
    strings.clear();
    catalogue.CreateGroup(text, text);
    FUZZ_CHECK(splitScript(host.lastScript, code, strings));
    FUZZ_CHECK(
        code ==
        uR"(window.WAPI.createGroup("$", "$");setTimeout(function(){ window.WAPI.getAllGroups(); }, 3000);)");
    FUZZ_CHECK(strings == (QStringList{plain, plain}));

    try {
        catalogue.SendSurvey(text, text, text);
        code.clear();
        strings.clear();
        FUZZ_CHECK(splitScript(host.lastScript, code, strings));
        FUZZ_CHECK(code.startsWith(uR"(window.WAPI.sendSurvey("$","$", )"));
    } catch (const CommandArgumentError&) {
    }
    try {
        catalogue.SendLocation(text, text, text, text);
        code.clear();
        strings.clear();
        FUZZ_CHECK(splitScript(host.lastScript, code, strings));
        FUZZ_CHECK(strings.size() == 2);
    } catch (const CommandArgumentError&) {
    }
    return 0;
}
