/*
 * Builds the composers' folder paths and maps model names to files and back. Each function is a
 * separate lookup on the file system, and no state is kept between calls.
 */
#include "notifier/composers/LetterModels.h"

#include "common/platform/Prompt.h"

#include <QDir>
#include <QFileInfo>

namespace LetterModels {

QString pastaEmail(const QString& folder) {
    // The folder must end in "/", because the result is a plain concatenation.
    return folder + u"Cartas/Email/";
}

QString pastaSms(const QString& folder) {
    return folder + u"Cartas/SMS/";
}

QStringList listarModelos(const QString& pasta, const QString& suffix) {
    QStringList out;
    const QDir dir(pasta);
    if (!dir.exists())
        return out;
    const QStringList files = dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& file : files) {
        // The mask matches as Windows does: without regard to case.
        if (!file.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        QString name = file;
        // Every occurrence is removed, so "a.html.html" is listed as "a".
        name.remove(suffix, Qt::CaseInsensitive);
        out << name;
    }
    return out;
}

QString modeloPadrao(const QString& pasta, const QString& suffix) {
    QString found;
    // Both names are checked and the later one wins, so "Padrão" is chosen when both files exist.
    for (const QString& base : {u"Padrao"_qs, QStringLiteral(u"Padrão")}) {
        if (QFileInfo::exists(pasta + base + suffix))
            found = pasta + base + suffix;
    }
    return found;
}

QString arquivoModeloSms(const QString& pasta, const QString& nome) {
    QString found;
    QString candidate = pasta + nome;
    // Checks nome, nome.txt, and so on up to four ".txt"; a later hit overwrites an earlier one,
    // so the longest existing name is returned.
    for (int extra = 0; extra <= 4; ++extra) {
        if (QFileInfo(candidate).isFile())
            found = candidate;
        candidate += u".txt";
    }
    return found;
}

QString comSufixo(const QString& path, const QStringList& known, const QString& suffix) {
    for (const QString& k : known) {
        if (path.contains(k))
            return path;
    }
    return path + suffix;
}

bool podeGravar(Prompt& prompt, const QString& escolhido, const QString& arquivo) {
    // When no suffix was added the dialog's choice stands; otherwise the user is asked only if the
    // new name already exists.
    if (arquivo == escolhido || !QFileInfo::exists(arquivo))
        return true;
    return prompt.ask(QStringLiteral("Salvar como"),
                      QStringLiteral(u"O arquivo \"%1\" já existe.\rDeseja substituí-lo?")
                          .arg(QDir::toNativeSeparators(arquivo)),
                      Prompt::Icon::Warning, Prompt::Answer::No);
}

} // namespace LetterModels
