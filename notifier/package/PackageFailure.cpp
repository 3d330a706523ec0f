/*
 * Turns a PackageFailure into the Portuguese message shown to the user, chosen by its reason.
 * Download problems share one prefix and are worded by downloadText. A missing or invalid
 * signature gets a fixed text. Refused package contents share a sentence that refusedDetail
 * completes. Install failures fall out of the switch into text that also tells whether earlier
 * files were left in a backup folder.
 */
#include "notifier/package/PackageFailure.h"

namespace {

using Reason = PackageFailure::Reason;

QString megabytes(qint64 bytes) {
    // Whole mebibytes rounded down: 10485760 bytes shows as 10, and 1572864 bytes as 1.
    return QString::number(bytes / (1024 * 1024));
}

// Only the listed statuses get their own wording; 3xx codes and other 4xx codes such as 400 read
// as an unexpected answer.
QString serverAnswer(long status) {
    if (status == 404 || status == 410)
        return QStringLiteral(u"arquivo não encontrado");
    if (status == 401 || status == 403)
        return QStringLiteral(u"acesso negado");
    if (status >= 500)
        return QStringLiteral(u"erro no servidor");
    return QStringLiteral(u"resposta inesperada");
}

QString downloadText(const PackageFailure& f) {
    const QString prefix = QStringLiteral(u"Erro ao baixar arquivos! ");
    switch (f.reason) {
    case Reason::Timeout:
        return prefix + QStringLiteral(u"O servidor demorou demais para responder; verifique a conexão com a "
                                       u"internet e tente novamente!");
    case Reason::Certificate:
        return prefix +
               QStringLiteral(u"O certificado de segurança do servidor não foi aceito, por isso nada "
                              u"foi baixado. Confira a data e a hora do computador e tente novamente!");
    case Reason::ServerAnswer:
        // With no positive status there is no code to quote, so the general sentence is used.
        if (f.httpStatus <= 0)
            return prefix +
                   QStringLiteral(u"O servidor deu uma resposta inesperada. Tente novamente mais tarde!");
        // For example, status 503 reads "código 503 (erro no servidor)".
        return prefix +
               QStringLiteral(u"O servidor respondeu com o código %1 (%2). Tente novamente mais tarde!")
                   .arg(f.httpStatus)
                   .arg(serverAnswer(f.httpStatus));
    case Reason::TooLarge:
        return prefix + QStringLiteral(u"O arquivo oferecido pelo servidor passa do limite de %1 MB e foi "
                                       u"recusado.")
                            .arg(megabytes(f.limitBytes));
    case Reason::DiskFull:
        return prefix + QStringLiteral(u"Não há espaço livre suficiente no disco da pasta: ") + f.folder;
    case Reason::Storage:
        return prefix + QStringLiteral(u"Não foi possível gravar na pasta: ") + f.folder;
    // Network, and any other reason routed here, gets the generic advice to check the connection.
    default:
        return prefix + QStringLiteral(u"verifique a conexão com a internet e tente novamente!");
    }
}

QString refusedDetail(const PackageFailure& f) {
    switch (f.reason) {
    case Reason::UnsafeName:
        return QStringLiteral(u"o arquivo \"%1\" seria gravado fora da pasta de instalação.").arg(f.name);
    case Reason::NotAFile:
        return QStringLiteral(u"\"%1\" não é um arquivo nem uma pasta comum.").arg(f.name);
    case Reason::NoMarker:
        return QStringLiteral(u"falta o arquivo %1.").arg(f.name);
    case Reason::ContentsTooLarge:
        return QStringLiteral(u"o conteúdo passa do limite de %1 MB.").arg(megabytes(f.limitBytes));
    default:
        return QStringLiteral(u"o pacote está danificado ou incompleto.");
    }
}

} // namespace

QString packageFailureText(const PackageFailure& f) {
    switch (f.reason) {
    case Reason::Network:
    case Reason::Timeout:
    case Reason::Certificate:
    case Reason::ServerAnswer:
    case Reason::TooLarge:
    case Reason::DiskFull:
    case Reason::Storage:
        return downloadText(f);
    case Reason::NoSignature:
        return QStringLiteral(
            u"O servidor não tem a assinatura do pacote de arquivos do WhatsAPP, por isso o "
            u"pacote não foi baixado! Nada foi instalado.");
    case Reason::NotAuthentic:
        return QStringLiteral(u"O pacote de arquivos do WhatsAPP baixado não é autêntico (assinatura "
                              u"ausente ou inválida) e foi apagado! Nada foi instalado.");
    case Reason::UnsafeName:
    case Reason::NotAFile:
    case Reason::NoMarker:
    case Reason::Damaged:
    case Reason::ContentsTooLarge:
        return QStringLiteral(
                   u"O pacote de arquivos do WhatsAPP contém arquivos inválidos e foi recusado! Nada "
                   u"foi instalado. Detalhe: ") +
               refusedDetail(f);
    case Reason::InstallDiskFull:
    case Reason::InstallStorage:
        // Install failures leave the switch and are worded below, after the sentence about the
        // backup.
        break;
    }
    QString text = QStringLiteral(u"Erro ao instalar os arquivos do WhatsAPP! ");
    // A non-empty keptBackup means some earlier files could not be put back, and the message names
    // the folder where they stayed.
    text +=
        f.keptBackup.isEmpty()
            ? QStringLiteral(u"Nada foi instalado. ")
            : QStringLiteral(u"Alguns arquivos anteriores não puderam ser devolvidos e ficaram na pasta %1. ")
                  .arg(f.keptBackup);
    if (f.reason == Reason::InstallDiskFull)
        return text + QStringLiteral(u"Não há espaço livre suficiente no disco da pasta: ") + f.folder;
    // InstallStorage ends here, naming the file that could not be written.
    return text + QStringLiteral(u"O arquivo \"%1\" não pôde ser gravado (está em uso ou sem permissão).")
                      .arg(f.name);
}
