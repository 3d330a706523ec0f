/*
 * Links each queue row to the document and kind of its attachment in the table anexos, and writes
 * two files for that document when the attachment is given up. giveUp() looks the row up with
 * ownerOf() and builds a Given from it. It then writes errorLine() to the error file of that kind
 * in the caller's folder, and resultText() to a result in m_naoEnviados. Both texts pass through
 * Ansi::encode and HandOff::writeFileAtomically, and only the result decides what giveUp()
 * returns.
 */
#include "relay/app/NotSentAttachments.h"

#include "common/text/AnsiCodec.h"
#include "common/text/HandOffFiles.h"
#include "relay/app/RelayLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// Any kind other than kXml maps to errodf.txt, kPdf and unknown kinds alike.
QString NotSentAttachments::errorFileOf(QStringView tipo) {
    return tipo == kXml ? QStringLiteral("erroxml.txt") : QStringLiteral("errodf.txt");
}

// Causes are checked in order: missing, then not a regular file or not openable, then zero bytes.
// Only a present, readable, non-empty file puts the blame on the page.
QString NotSentAttachments::whyNotTaken(const QString& arquivo) {
    const QFileInfo info(arquivo);
    if (!info.exists())
        return QStringLiteral(u"o arquivo não existe");
    QFile file(arquivo);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        return QStringLiteral(u"o arquivo não pode ser lido: ") + file.errorString();
    if (file.size() == 0)
        return QStringLiteral(u"o arquivo está vazio");
    return QStringLiteral(u"o WhatsApp Web não recebeu o arquivo");
}

NotSentAttachments::NotSentAttachments(FilaProcesso& fila, const QString& notSentFolder)
    : m_fila(fila)
    , m_naoEnviados(notSentFolder) {}

bool NotSentAttachments::createTable() {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // id is the queue row's id, so a row has at most one owner.
    const bool ok = query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS anexos ("
                                              " id integer NOT NULL PRIMARY KEY,"
                                              " documento text NOT NULL, tipo text NOT NULL)"));
    if (!ok)
        qCWarning(lcRelay) << "attachments table not created:" << query.lastError().text();
    return ok;
}

bool NotSentAttachments::add(qint64 id, const QString& documento, QStringView tipo) {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // OR REPLACE: adding the same id again overwrites its document and kind, so the last add wins.
    bool ok = query.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO anexos (id, documento, tipo) VALUES (:id, :documento, :tipo)"));
    if (ok) {
        query.bindValue(QStringLiteral(":id"), id);
        query.bindValue(QStringLiteral(":documento"), documento);
        query.bindValue(QStringLiteral(":tipo"), tipo.toString());
        ok = query.exec();
    }
    if (!ok) {
        qCWarning(lcRelay) << "document of queue row" << id << "not recorded:" << query.lastError().text();
        m_fila.refused(query.lastError());
    }
    return ok;
}

std::optional<NotSentAttachments::Owner> NotSentAttachments::ownerOf(qint64 id) const {
    QSqlQuery query(QSqlDatabase::database(m_fila.connection(), false));
    // A failed query and a missing row both give nullopt, which giveUp() treats as no known
    // document.
    if (!query.prepare(QStringLiteral("select documento, tipo from anexos where id = :id")))
        return std::nullopt;
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return Owner{query.value(0).toString(), query.value(1).toString()};
}

QString NotSentAttachments::resultText(const Given& given) {
    QString text = QStringLiteral(u"Anexo não enviado pelo WhatsAPP\r\n");
    text += u"Documento: " + given.documento + u"\r\n";
    text += u"Anexo: " + given.arquivo + u"\r\n";
    text += u"Destino: " + given.telefone + u"\r\n";
    text += u"Motivo: " + given.motivo + u"\r\n";
    // With tentativas 0 the line is left out; with 3 it reads "Tentativas: 3".
    if (given.tentativas > 0)
        text += u"Tentativas: " + QString::number(given.tentativas) + u"\r\n";
    text += u"Em: " + given.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + u"\r\n";
    return text;
}

QString NotSentAttachments::errorLine(const Given& given) {
    return u"Anexo não enviado: " + given.arquivo + u" do documento " + given.documento + u" para " +
           given.telefone + u": " + given.motivo + u"\r\n";
}

QString NotSentAttachments::giveUp(const FilaProcesso::Row& row, const QString& motivo, int tentativas,
                                   const QDateTime& now, const QString& errorFolder) const {
    const std::optional<Owner> owner = ownerOf(row.id);
    if (!owner) {
        qCWarning(lcRelay) << "attachment of no known document given up:" << row.arquivo << motivo;
        return {};
    }
    const Given given{owner->documento, row.arquivo, row.telefone, motivo, tentativas, now};
    QString error;
    // The folder is not ours to create; without it the error stays in the log only.
    const QString errorFile = errorFolder + errorFileOf(owner->tipo);
    // A failed error file is only logged: the result below is still written and alone decides the
    // return.
    if (!HandOff::writeFileAtomically(errorFile, Ansi::encode(errorLine(given)), &error))
        qCWarning(lcRelay) << "error file not written:" << errorFile << error;
    // The result folder may have been removed; the intake makes it again, and so do we.
    QDir().mkpath(m_naoEnviados);
    // m_naoEnviados is likewise joined directly and must end with a separator.
    const QString result = m_naoEnviados + HandOff::attachmentResultName(owner->documento, row.arquivo);
    if (!HandOff::writeFileAtomically(result, Ansi::encode(resultText(given)), &error)) {
        qCWarning(lcRelay) << "result not written:" << result << error;
        return {};
    }
    qCWarning(lcRelay) << "attachment given up, its workstation told:" << result;
    return result;
}
