/*
 * Reads the EMAIL and SMS sections of the settings file into account structures, and passes each
 * stored password through the caller's decoder. The "configured" checks are built on these same
 * reads, so each check reads the file again.
 */
#include "notifier/composers/ComposerSettings.h"

#include "common/platform/IniFile.h"
#include "common/text/TextRoutines.h"

#include <QFileInfo>

namespace ComposerSettings {

namespace {

struct Section {
    QStringList lines;
    QString name;
    QString operator[](const char* key) const {
        // Each key is looked up by IniFile within this section's name, among all the lines read
        // from the file.
        return IniFile::valueIn(lines, name, QString::fromLatin1(key));
    }
};

Section section(const QString& iniPath, const char* name) {
    Section s{{}, QString::fromLatin1(name)};
    if (QFileInfo::exists(iniPath))
        s.lines = IniFile::readLines(iniPath);
    return s;
}

} // namespace

ContaEmail contaEmail(const QString& iniPath, const LeSenha& leSenha) {
    const Section s = section(iniPath, "EMAIL");
    // A file that is missing or has no lines gives a default account, and leSenha is not called.
    if (s.lines.isEmpty())
        return {};
    return ContaEmail{s["Email"],        leSenha(s["Senha"]), s["Autenticacao"], s["SMTP"],
                      s["ProtocoloSSL"], s["Remetente"],      s["Porta"],        s["ConexaoSegura"]};
}

ContaSms contaSms(const QString& iniPath, const LeSenha& leSenha) {
    const Section s = section(iniPath, "SMS");
    if (s.lines.isEmpty())
        return {};
    return ContaSms{trimBlanks(leSenha(s["Senha"])), trimBlanks(s["URL"]), trimBlanks(s["Conta"]),
                    trimBlanks(s["Campanha"])};
}

bool emailConfigurado(const QString& iniPath, const LeSenha& leSenha) {
    const ContaEmail conta = contaEmail(iniPath, leSenha);
    // Authentication, server and port are not checked: only the address and the decoded password
    // must be non-empty.
    return !conta.email.isEmpty() && !conta.senha.isEmpty();
}

bool smsConfigurado(const QString& iniPath, const LeSenha& leSenha) {
    const ContaSms conta = contaSms(iniPath, leSenha);
    return !conta.conta.isEmpty() && !conta.senha.isEmpty() && !conta.campanha.isEmpty();
}

} // namespace ComposerSettings
