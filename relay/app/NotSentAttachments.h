#pragma once

#include "relay/app/FilaProcesso.h"

#include <QDateTime>
#include <QString>

#include <optional>

// An attachment goes out after its document was filed as sent, and that workstation was told
// "Documento enviado". When the attachment is given up, the workstation that asked for the
// document is told in its turn: a result in the not-sent folder, addressed to it as the
// document's own result was, names the document, the attachment and why it did not go; the
// queue's error file for that kind of attachment gets the same line.
//
// Which document each queue row belongs to is kept in the table "anexos" beside the queue (the
// queue's own table keeps its layout), written in the document's transaction. A row queued
// before that table existed belongs to no known document: its give-up stays in the log.
class NotSentAttachments {
public:
    // The two kinds of attachment a document names, with the queue's error file of each.
    static constexpr QStringView kXml = u"XML";
    static constexpr QStringView kPdf = u"PDF";
    static QString errorFileOf(QStringView tipo);
    // Why the page did not take the attachment `arquivo`, as far as its file tells: missing,
    // empty or unreadable, else the page did not receive it.
    static QString whyNotTaken(const QString& arquivo);

    NotSentAttachments(FilaProcesso& fila, const QString& notSentFolder);

    bool createTable();
    // Row `id` is the attachment of kind `tipo` of the document file `documento` (its name in the
    // hand-off folder).
    bool add(qint64 id, const QString& documento, QStringView tipo);

    struct Owner {
        QString documento;
        QString tipo;
    };
    std::optional<Owner> ownerOf(qint64 id) const;

    struct Given {
        QString documento;
        QString arquivo;
        QString telefone;
        QString motivo;
        int tentativas = 0; // 0: given up at once
        QDateTime quando;
    };
    // Tells the workstation that asked for row's document that the attachment did not go. Returns
    // the result's path; empty when the row belongs to no known document or it was not written.
    QString giveUp(const FilaProcesso::Row& row, const QString& motivo, int tentativas, const QDateTime& now,
                   const QString& errorFolder) const;

    // What the result file says, in lines ended by CR LF.
    static QString resultText(const Given& given);
    // The line the queue's error file gets.
    static QString errorLine(const Given& given);

private:
    FilaProcesso& m_fila;
    QString m_naoEnviados;
};
