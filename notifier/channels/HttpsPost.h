#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

struct ChannelContext;

struct HttpsReply {
    // A reply arrived (whatever its status).
    bool ok = false;
    long status = 0;
    QByteArray body;
    // Why no reply arrived, as the network library words it.
    QString error;
};

// POSTs `body` to the https address `url` off the UI thread, following redirects within https, with
// certificates checked against the system's store and the CertificadosCA of "enderecos.ini".
HttpsReply httpsPost(const ChannelContext& context, const QString& url, const QList<QByteArray>& headers,
                     const QByteArray& body);
