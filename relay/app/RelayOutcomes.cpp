/*
 * Turns what the page and the intake did with a message into records. Each taken message becomes a
 * SentMessages entry, kept for later delivery reports, plus a sent line in the history. A not-sent
 * or no-account message gets only a history line with its reason. Subjects come from
 * RelayHistory::forHandOff; for documents and attachments, the subject text is replaced by the
 * name of the file carried.
 */
#include "relay/app/RelayOutcomes.h"

#include "common/history/HistoryRecord.h"
#include "common/platform/Clock.h"
#include "relay/app/NotSentAttachments.h"
#include "relay/app/SentMessages.h"

namespace {

QString fileNameOf(const QString& path) {
    // A path without separators gives -1 on both sides, so the whole path is kept.
    return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

} // namespace

RelayOutcomes::RelayOutcomes(SentMessages& sent, RelayHistory& history, const NotSentAttachments& attachments,
                             Clock& clock)
    : m_sent(sent)
    , m_history(history)
    , m_attachments(attachments)
    , m_clock(clock) {}

RelayHistory::Subject RelayOutcomes::subjectOf(const FileIntake::Outgoing& message) {
    RelayHistory::Subject subject = RelayHistory::forHandOff(message.name, message.numero);
    // A document is named by what it carries: its PDF, else its XML.
    if (message.kind == HandOff::MessageKind::Document)
        subject.assunto = fileNameOf(message.pdf.isEmpty() ? message.xml : message.pdf);
    return subject;
}

RelayHistory::Subject RelayOutcomes::subjectOf(const FilaProcesso::Row& row) const {
    // The owning document's file name supplies the workstation and user; without an owner,
    // forHandOff gets an empty file name.
    const auto owner = m_attachments.ownerOf(row.id);
    RelayHistory::Subject subject =
        RelayHistory::forHandOff(owner ? owner->documento : QString(), row.telefone);
    subject.assunto = fileNameOf(row.arquivo);
    return subject;
}

void RelayOutcomes::taken(const RelayHistory::Subject& subject, const QString& to, const QString& corpo,
                          qint64 fila) {
    SentMessages::Message message;
    message.contato = to;
    message.numero = subject.destino;
    message.corpo = SentMessages::bodyOf(corpo);
    message.arquivo = subject.arquivo;
    // Zero for a text; an attachment passes its queue row id.
    message.fila = fila;
    message.assunto = subject.assunto;
    message.estacao = subject.estacao;
    message.usuario = subject.usuario;
    message.tomada = m_clock.now();
    // The sent record is kept even when the history refuses the line for lacking a destination.
    m_sent.record(message);
    m_history.write(History::eventoEnviado, subject);
}

void RelayOutcomes::textTaken(const FileIntake::Outgoing& message, const QString& to, const QString& text) {
    taken(subjectOf(message), to, text, 0);
}

void RelayOutcomes::notSent(const FileIntake::Outgoing& message, const QString& motivo) {
    m_history.write(History::eventoNaoEnviado, subjectOf(message), motivo);
}

void RelayOutcomes::noAccount(const FileIntake::Outgoing& message) {
    m_history.write(History::eventoSemWhatsApp, subjectOf(message),
                    FileIntake::noAccountText(message.numero));
}

void RelayOutcomes::attachmentTaken(const FilaProcesso::Row& row, const QString& to) {
    // The page keeps a file under its name.
    taken(subjectOf(row), to, fileNameOf(row.arquivo), row.id);
}

void RelayOutcomes::attachmentNotSent(const FilaProcesso::Row& row, const QString& motivo) {
    m_history.write(History::eventoNaoEnviado, subjectOf(row), motivo);
}
