#pragma once

#include <QString>

// The SMTP host and port that an e-mail address implies (`edtEmailExit`): the port is "587" unless
// the address is at Gmail ("465"); the host comes from the last row of the providers' table whose
// domain the address contains, or stays `currentHost` when none does.
struct EmailServer {
    QString host;
    QString port;
};

EmailServer emailServerFor(const QString& address, const QString& currentHost, const QString& gmailHost);
