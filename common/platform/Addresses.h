#pragma once

#include <QString>

// Addresses of the outside services. Each has a production default; an optional "enderecos.ini"
// beside the programs (section ENDERECOS) overrides any of them without recompiling, which is how
// tests and the demo point the programs at their stand-ins.
class Addresses {
public:
    // Reads `folder` + "enderecos.ini" (folder with its trailing "/"); a missing file or key keeps
    // the default.
    explicit Addresses(const QString& folder);

    QString whatsAppWeb() const {
        return value(QStringLiteral("WhatsAppWeb"), QStringLiteral("https://web.whatsapp.com/"));
    }
    QString downloads() const {
        return value(QStringLiteral("Downloads"), QStringLiteral("https://downloads.veltrana.com.br"));
    }
    QString scriptWapi() const {
        return value(QStringLiteral("ScriptWAPI"), downloads() + u"/notificacao/wapi.js");
    }
    QString sms() const {
        return value(QStringLiteral("SMS"), QStringLiteral("https://api-rest.zenvia.com"));
    }
    QString smtpGmail() const { return value(QStringLiteral("SmtpGmail"), QStringLiteral("smtp.gmail.com")); }
    // A PEM file of extra trusted authorities, or empty for the system's store only.
    QString certificadosCA() const { return value(QStringLiteral("CertificadosCA"), QString()); }

private:
    QString value(const QString& key, const QString& fallback) const;

    QString m_file;
};
