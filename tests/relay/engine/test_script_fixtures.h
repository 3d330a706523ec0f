#pragma once

// Fake scripts and a stand-in runtime configuration for the tests of the script holder.

#include "relay/engine/TWhatsEngineJS.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class FakeScriptRuntime final : public TWhatsEngineJSRuntime {
public:
    QString PathJs() const override { return pathJs; }
    bool PathJsOverdue() const override { return overdue; }
    void UpdateDateIniFile() override { ++stamps; }
    void SetError() override { error = true; }
    bool ErrorInt() const override { return error; }

    QString pathJs;
    bool overdue = false;
    bool error = false;
    int stamps = 0;
};

// Where the three markers that a script must hold sit in fakeScript().
constexpr int kNotStoreLine = 2;
constexpr int kWapiLine = 3;
constexpr int kChatLine = 4;

// A script of `lineCount` lines with the header columns and `values` (the second line, comment
// marker included) and every marker; only good enough to pass or fail the checks.
inline QStringList fakeScript(const QString& values = QStringLiteral("//1.2.3;5.4.4.0;78.0.0"),
                              int lineCount = TWhatsEngineJS::kMinLines) {
    QStringList lines{QStringLiteral("//Version_JS;Version_EngineMin;Version_CEF4Min"), values,
                      QStringLiteral("if (!window.Store) { window.Store = {}; }"),
                      QStringLiteral("window.WAPI = { sendMessageToID: function () {} }; // olá, ação"),
                      QStringLiteral("window.Store.Chat.models = [];")};
    while (lines.size() < lineCount - 1)
        lines.append(QStringLiteral("// linha %1").arg(lines.size() + 1));
    lines.append(QStringLiteral("// fim"));
    return lines.mid(0, lineCount);
}

inline QByteArray utf8Lines(const QStringList& lines, const QByteArray& lineEnd = QByteArrayLiteral("\n")) {
    QByteArray out;
    for (const QString& line : lines)
        out += line.toUtf8() + lineEnd;
    return out;
}

// The stored form: UTF-8 with its byte-order mark, CR LF after each line.
inline QByteArray storedForm(const QStringList& lines) {
    return QByteArrayLiteral("\xEF\xBB\xBF") + utf8Lines(lines, QByteArrayLiteral("\r\n"));
}
