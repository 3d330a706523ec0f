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
    // A user agent that replaces the relay's browser's own; empty when none is configured.
    QString configuredUserAgent() const { return value(QStringLiteral("UserAgent"), QString()); }
    // The Chromium program the relay drives; empty: the system's own (see BrowserLaunch).
    QString navegador() const { return value(QStringLiteral("Navegador"), QString()); }
    // "NavegadorJanela=1": the relay's browser shows a window of its own instead of running
    // headless (diagnosis).
    bool navegadorJanela() const {
        return value(QStringLiteral("NavegadorJanela"), QString()).trimmed() == u"1";
    }
    // What the relay's browser calls itself. WhatsApp Web turns away browsers it does not know or
    // deems too old, so the relay presents itself as a current stable desktop Chrome.
    QString userAgent() const { return value(QStringLiteral("UserAgent"), defaultUserAgent()); }

    // Taken 2025-06-24, from Chrome 138 stable on Windows; refresh it with every release.
    static QString defaultUserAgent() {
        return QStringLiteral(
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/138.0.0.0 Safari/537.36");
    }

    // The public key that signs the relay package: base64 of its 32 raw Ed25519 bytes.
    QString chavePacote() const {
        return value(QStringLiteral("ChavePacote"), QString::fromLatin1(kChavePacoteFornecedor));
    }

    // The supplier's package-signing public key.
    static constexpr char kChavePacoteFornecedor[] = "UF4X7rF9eoNRotM4lXfa31OZ78N5U7F4SbEM6DpykFI=";

private:
    QString value(const QString& key, const QString& fallback) const;

    QString m_file;
};
