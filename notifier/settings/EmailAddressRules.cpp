/*
 * Picks the SMTP host and port for an address by substring matching against a small table of
 * provider domains, case-sensitively.
 */
#include "notifier/settings/EmailAddressRules.h"

EmailServer emailServerFor(const QString& address, const QString& currentHost, const QString& gmailHost) {
    struct Row {
        const char16_t* domain;
        QString host;
        const char16_t* port;
    };
    const QString outlook = QStringLiteral("smtp-mail.outlook.com");
    // In this order: a later row that matches overrides an earlier one.
    const Row rows[] = {
        {u"@gmail.com", gmailHost, u"465"},
        {u"@hotmail.com", outlook, nullptr},
        {u"@outlook.com", outlook, nullptr},
        {u"@terra.com", QStringLiteral("smtp.terra.com.br"), nullptr},
        {u"@veltrana.com", QStringLiteral("smtp.veltrana.com.br"), nullptr},
        {u"@bol.", QStringLiteral("smtps.bol.com.br"), nullptr},
    };
    EmailServer server{currentHost, QStringLiteral("587")};
    for (const Row& row : rows) {
        if (!address.contains(QString::fromUtf16(row.domain), Qt::CaseSensitive))
            continue;
        server.host = row.host;
        if (row.port)
            server.port = QString::fromUtf16(row.port);
    }
    return server;
}
