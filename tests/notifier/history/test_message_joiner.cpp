/*
 * Tests how MessageJoiner folds the notifier's letter lines and the relay's event lines into one
 * SentMessage per send, and how HistoryScan reads the log files into a joiner. Lines come from the
 * HistoryLines helpers. They are either added to a joiner directly or written into a temporary
 * install and read by a scan. The joiner's output order is not part of what is tested, so results
 * are sorted by each message's time before comparison. A scan reports through HistoryUpdate
 * callbacks, and refresh later reads only the bytes appended since.
 */
#include "HistoryLines.h"
#include "TempInstall.h"

#include "common/history/HistoryReader.h"
#include "notifier/history/HistoryScan.h"
#include "notifier/history/MessageJoiner.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace History;
using namespace HistoryLines;

namespace {

const QString kFile = QStringLiteral("ANIVER1187654321.ini");
const QString kNumber = QStringLiteral("5511987654321");

// Sorts by quando, ascending, so comparisons do not depend on the joiner's own order.
QList<SentMessage> byTime(QList<SentMessage> messages) {
    std::sort(messages.begin(), messages.end(),
              [](const SentMessage& a, const SentMessage& b) { return a.quando < b.quando; });
    return messages;
}

// State texts in time order, so a whole joiner can be compared with one list.
QStringList states(const MessageJoiner& joiner) {
    QStringList texts;
    for (const SentMessage& m : byTime(joiner.messages()))
        texts << m.situacaoText();
    return texts;
}

// Appends bytes with no framing, so a test can leave a line unterminated or write lines that hold
// no record.
void appendRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(bytes);
}

} // namespace

TEST(MessageJoiner, EachKindOfLineGivesItsState) {
    struct Case {
        const char* name;
        QList<Record> lines;
        QString state;
        bool problem;
    };
    // Every relay case starts from this letter; the direct e-mail and SMS cases need none.
    const Record handed = letter(u"2026-12-14 10:00:00"_qs, kFile, u"1187654321"_qs);
    // All relay lines carry the same id and file, so every event of a case joins the one message.
    const auto r = [](const char* when, QLatin1StringView evento, const QString& motivo = {}) {
        return relay(QString::fromLatin1(when), evento, kNumber, kFile, u"true_5511987654321@c.us_3EB0"_qs,
                     motivo);
    };
    // The cases fix the precedence. Read outranks delivered even when the delivery line comes
    // later, and a later delivery overrides not delivered. The opt-out reason gets its own text.
    // Among these cases, only not delivered, no account and not sent are problems.
    const QList<Case> cases{
        {"handed over only", {handed}, u"Aguardando envio"_qs, false},
        {"taken", {handed, r("2026-12-14 10:00:06", eventoEnviado)}, u"Enviado"_qs, false},
        {"at the server",
         {handed, r("2026-12-14 10:00:06", eventoEnviado), r("2026-12-14 10:00:09", eventoServidor)},
         u"Enviado"_qs,
         false},
        {"delivered",
         {handed, r("2026-12-14 10:00:06", eventoEnviado), r("2026-12-14 10:05:00", eventoEntregue)},
         u"Entregue às 10:05"_qs,
         false},
        {"read, its report before the delivery's",
         {handed, r("2026-12-14 10:00:06", eventoEnviado), r("2026-12-14 10:07:00", eventoLido),
          r("2026-12-14 10:05:00", eventoEntregue)},
         u"Lido às 10:07"_qs,
         false},
        {"delivered after all, once counted as not delivered",
         {handed, r("2026-12-14 10:00:06", eventoEnviado), r("2026-12-15 10:00:07", eventoNaoEntregue),
          r("2026-12-15 11:00:00", eventoEntregue)},
         u"Entregue às 11:00"_qs,
         false},
        {"not delivered",
         {handed, r("2026-12-14 10:00:06", eventoEnviado), r("2026-12-15 10:00:07", eventoNaoEntregue)},
         u"Não entregue"_qs,
         true},
        {"no account", {handed, r("2026-12-14 10:00:06", eventoSemWhatsApp)}, u"Sem WhatsApp"_qs, true},
        {"not sent",
         {handed, r("2026-12-14 10:00:06", eventoNaoEnviado, u"sem conexão"_qs)},
         u"Não enviado: sem conexão"_qs,
         true},
        {"opted out",
         {handed, r("2026-12-14 10:00:06", eventoNaoEnviado, u"Cliente pediu para não receber mensagens"_qs)},
         u"Pediu para não receber"_qs,
         true},
        {"e-mail sent",
         {direct(u"2026-12-14 10:00:00"_qs, canalEmail, eventoEnviado, u"ana@loja.com.br"_qs)},
         u"Enviado"_qs,
         false},
        {"e-mail refused",
         {direct(u"2026-12-14 10:00:00"_qs, canalEmail, eventoNaoEnviado, u"ana@loja.com.br"_qs,
                 u"550 caixa inexistente"_qs)},
         u"Não enviado: 550 caixa inexistente"_qs,
         true},
        {"SMS sent",
         {direct(u"2026-12-14 10:00:00"_qs, canalSms, eventoEnviado, kNumber)},
         u"Enviado"_qs,
         false},
    };
    // Each case must collapse to one message, whose quando stays the time of its first line,
    // whatever events follow.
    for (const Case& c : cases) {
        MessageJoiner joiner;
        joiner.add(c.lines);
        ASSERT_EQ(joiner.size(), 1) << c.name;
        const SentMessage m = joiner.messages().first();
        EXPECT_EQ(m.situacaoText(), c.state) << c.name;
        EXPECT_EQ(m.isProblem(), c.problem) << c.name;
        EXPECT_EQ(m.quando, c.lines.first().quando) << c.name;
    }
}

TEST(MessageJoiner, TheNotifierTellsWhoAndWhatTheRelayTellsWhatBecameOfIt) {
    MessageJoiner joiner;
    // The letter supplies who and what; the relay line supplies the id and the outcome.
    joiner.add({letter(u"2026-12-14 10:00:00"_qs, kFile, u"1187654321"_qs),
                relay(u"2026-12-14 10:00:06"_qs, eventoEnviado, kNumber, kFile, u"m1"_qs)});
    const SentMessage m = joiner.messages().first();
    EXPECT_EQ(m.cliente, u"ANA SOUZA");
    EXPECT_EQ(m.assunto, u"ANIVER 1");
    // The letter's 1187654321 formatted as (11) 8765-4321.
    EXPECT_EQ(m.destinoText(), u"(11) 8765-4321");
    EXPECT_EQ(m.estacaoUsuarioText(), u"CAIXA1/ana");
    EXPECT_EQ(m.canalText(), u"WhatsApp");
    EXPECT_EQ(m.id, u"m1");
}

TEST(MessageJoiner, AnAcknowledgementBeforeItsTakenLineJoinsItLater) {
    MessageJoiner joiner;
    // In one batch, written out of order.
    joiner.add({relay(u"2026-12-14 10:07:00"_qs, eventoLido, kNumber, {}, u"m1"_qs),
                letter(u"2026-12-14 10:00:00"_qs, kFile, u"1187654321"_qs),
                relay(u"2026-12-14 10:00:06"_qs, eventoEnviado, kNumber, kFile, u"m1"_qs)});
    EXPECT_EQ(states(joiner), QStringList{u"Lido às 10:07"_qs});

    // In two batches: the acknowledgement stands alone until its message comes, then merges into it.
    MessageJoiner later;
    // The acknowledgement alone becomes a message of its own, reported under one changed key.
    const MessageJoiner::Changes first =
        later.add({relay(u"2026-12-14 10:07:00"_qs, eventoLido, kNumber, {}, u"m1"_qs)});
    ASSERT_EQ(first.changed.size(), 1);
    const quint32 orphan = *first.changed.begin();
    const MessageJoiner::Changes second =
        later.add({letter(u"2026-12-14 10:00:00"_qs, kFile, u"1187654321"_qs),
                   relay(u"2026-12-14 10:00:06"_qs, eventoEnviado, kNumber, kFile, u"m1"_qs)});
    // The second batch reports that key as removed, since its read time merged into the letter's
    // message.
    EXPECT_EQ(second.removed, QSet<quint32>{orphan});
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later.messages().first().situacaoText(), u"Lido às 10:07");
    EXPECT_EQ(later.messages().first().cliente, u"ANA SOUZA");
}

TEST(MessageJoiner, AnAcknowledgementGoesToItsOwnLetterWhenTheSameFileWasHandedOverAgain) {
    MessageJoiner joiner;
    const QString file = u"CONTAS1187654321.ini"_qs;
    // The file name is reused, and each sent line joins the letter handed over just before it, so
    // id a belongs to the first letter and id b to the second.
    joiner.add({letter(u"2026-12-01 10:00:00"_qs, file, u"1187654321"_qs, u"PRIMEIRA"_qs),
                relay(u"2026-12-01 10:00:06"_qs, eventoEnviado, kNumber, file, u"a"_qs),
                letter(u"2026-12-02 10:00:00"_qs, file, u"1187654321"_qs, u"SEGUNDA"_qs),
                relay(u"2026-12-02 10:00:06"_qs, eventoEnviado, kNumber, file, u"b"_qs),
                relay(u"2026-12-03 08:00:00"_qs, eventoLido, kNumber, file, u"a"_qs),
                relay(u"2026-12-03 09:00:00"_qs, eventoEntregue, kNumber, file, u"c"_qs)});
    const QList<SentMessage> messages = byTime(joiner.messages());
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].cliente, u"PRIMEIRA");
    EXPECT_EQ(messages[0].situacaoText(), u"Lido às 08:00");
    EXPECT_EQ(messages[1].cliente, u"SEGUNDA");
    EXPECT_EQ(messages[1].situacaoText(), u"Enviado");
    // An acknowledgement of an id never seen stands alone until its message is read.
    EXPECT_EQ(messages[2].situacaoText(), u"Entregue às 09:00");
}

TEST(MessageJoiner, ALetterFileNameThatComesBackAYearLaterIsAnotherMessage) {
    TempInstall install;
    const QString folder = install.folder();
    // Last year's letter, read and all.
    write(folder, u"CAIXA1-ana"_qs,
          letter(u"2025-12-14 09:00:00"_qs, kFile, u"1187654321"_qs, u"ANA 2025"_qs));
    write(folder, u"relay-LOJA"_qs, relay(u"2025-12-14 09:00:06"_qs, eventoEnviado, kNumber, kFile, u"a"_qs));
    write(folder, u"relay-LOJA"_qs, relay(u"2025-12-14 09:30:00"_qs, eventoLido, kNumber, {}, u"a"_qs));
    // This year's, with the relay's clock two minutes behind the workstation's.
    write(folder, u"CAIXA1-ana"_qs,
          letter(u"2026-12-14 09:02:00"_qs, kFile, u"1187654321"_qs, u"ANA 2026"_qs));
    write(folder, u"relay-LOJA"_qs, relay(u"2026-12-14 09:00:10"_qs, eventoEnviado, kNumber, kFile, u"b"_qs));
    // A letter handed over late on the last day of a month, taken in the next.
    write(folder, u"CAIXA1-ana"_qs,
          letter(u"2026-11-30 23:59:00"_qs, u"CONTAS1187654321.ini"_qs, u"1187654321"_qs));
    write(folder, u"relay-LOJA"_qs,
          relay(u"2026-12-01 00:00:05"_qs, eventoEnviado, kNumber, u"CONTAS1187654321.ini"_qs, u"c"_qs));
    write(folder, u"relay-LOJA"_qs, relay(u"2026-12-01 00:10:00"_qs, eventoEntregue, kNumber, {}, u"c"_qs));

    // An empty HistoryCustomer reads every line. loadAll runs to the end here with a cancel flag
    // that stays false, and its last update has loaded set.
    HistoryScan scan(folder, HistoryCustomer{});
    std::atomic_bool cancel = false;
    QList<HistoryUpdate> updates;
    scan.loadAll([&](HistoryUpdate u) { updates << u; }, cancel);
    ASSERT_FALSE(updates.isEmpty());
    EXPECT_TRUE(updates.last().loaded);
    const QList<SentMessage> messages = byTime(scan.joiner().messages());
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].cliente, u"ANA 2025");
    EXPECT_EQ(messages[0].situacaoText(), u"Lido às 09:30");
    EXPECT_EQ(messages[1].arquivo, u"CONTAS1187654321.ini");
    EXPECT_EQ(messages[1].situacaoText(), u"Entregue às 00:10");
    EXPECT_EQ(messages[2].cliente, u"ANA 2026");
    EXPECT_EQ(messages[2].situacaoText(), u"Enviado");
    // The newest month came first, so the row of the letter taken in December stood alone for a
    // while and was merged into its letter when November was read.
    EXPECT_GE(updates.size(), 3);
}

TEST(HistoryScan, BrokenLinesAreSkippedAndCountedAndAHalfWrittenLastLineWaits) {
    TempInstall install;
    const QString folder = install.folder();
    // The relay log of the day, to which raw bytes are appended after the valid lines.
    const QString path = filePath(folder, u"relay-LOJA"_qs, QDate(2026, 12, 14));
    write(folder, u"CAIXA1-ana"_qs, letter(u"2026-12-14 10:00:00"_qs, kFile, u"1187654321"_qs));
    write(folder, u"relay-LOJA"_qs,
          relay(u"2026-12-14 10:00:06"_qs, eventoEnviado, kNumber, kFile, u"m1"_qs));
    // Three unreadable lines: text that is not JSON, an object whose time "ontem" is not a
    // timestamp, and a JSON array. Each holds the customer's number, and all three still count
    // under this customer's scan.
    appendRaw(path, "not json at all 5511987654321\n");
    appendRaw(
        path,
        "{\"quando\":\"ontem\",\"canal\":\"whatsapp\",\"evento\":\"lido\",\"destino\":\"5511987654321\"}\n");
    appendRaw(path, "[\"5511987654321\"]\n");
    const QByteArray late = toLine(relay(u"2026-12-14 10:09:00"_qs, eventoLido, kNumber, {}, u"m1"_qs));
    // Only the first 30 bytes of a full line, with no newline, as a writer mid-line would leave
    // them.
    appendRaw(path, late.first(30));

    HistoryScan scan(folder, HistoryCustomer{u"ANA"_qs, {u"(11) 98765-4321"_qs}, {}});
    std::atomic_bool cancel = false;
    scan.loadAll([](HistoryUpdate) {}, cancel);
    // Three, not four: the unterminated tail is held back, not counted as broken.
    EXPECT_EQ(scan.unreadable(), 3);
    EXPECT_EQ(states(scan.joiner()), QStringList{u"Enviado"_qs});

    // The writer finishes its line: the next read takes it whole, and only the new bytes.
    appendRaw(path, late.sliced(30));
    // refresh resumes where the last read stopped. The completed line gives one upserted message,
    // now read at 10:09, and the unreadable count carries over.
    const HistoryUpdate update = scan.refresh();
    ASSERT_EQ(update.upserts.size(), 1);
    EXPECT_EQ(update.upserts.first().situacaoText(), u"Lido às 10:09");
    EXPECT_EQ(update.unreadable, 3);
    // Nothing has been appended since, so a second refresh upserts nothing.
    EXPECT_TRUE(scan.refresh().upserts.isEmpty());
}

TEST(HistoryScan, ACustomersHistoryIsEveryFormOfTheirNumbersAndTheirAddress) {
    TempInstall install;
    const QString folder = install.folder();
    // Each line gets its own second, so every line is a separate message.
    const QString d = u"2026-12-14 10:00:0"_qs;
    // Three forms of one number: with country code, with country code but without the 9, and local
    // without the 9. Then the address in mixed case, and three lines for other numbers and
    // addresses.
    write(folder, u"CAIXA1-ana"_qs, direct(d + u'1', canalSms, eventoEnviado, u"5511987654321"_qs));
    write(folder, u"CAIXA1-ana"_qs, direct(d + u'2', canalSms, eventoEnviado, u"551187654321"_qs));
    write(folder, u"CAIXA1-ana"_qs, direct(d + u'3', canalSms, eventoEnviado, u"1187654321"_qs));
    write(folder, u"CAIXA1-ana"_qs, direct(d + u'4', canalEmail, eventoEnviado, u"Ana@Loja.COM.br"_qs));
    write(folder, u"CAIXA1-ana"_qs, direct(d + u'5', canalSms, eventoEnviado, u"5521987654321"_qs));
    write(folder, u"CAIXA1-ana"_qs, direct(d + u'6', canalEmail, eventoEnviado, u"outra@loja.com.br"_qs));
    write(folder, u"CAIXA1-ana"_qs, direct(d + u'7', canalSms, eventoEnviado, u"5511987650000"_qs));

    const auto count = [&](const HistoryCustomer& customer) {
        HistoryScan scan(folder, customer);
        std::atomic_bool cancel = false;
        scan.loadAll([](HistoryUpdate) {}, cancel);
        return scan.joiner().size();
    };
    // The formatted phone and the lower-case address match all four of the customer's lines; the
    // empty phone adds none.
    EXPECT_EQ(count({u"ANA"_qs, {u"(11) 98765-4321"_qs, QString()}, u"ana@loja.com.br"_qs}), 4);
    // Given without the 9, the number still matches its three forms; with no address, the e-mail
    // line is not counted.
    EXPECT_EQ(count({u"ANA"_qs, {u"11 8765-4321"_qs}, {}}), 3);
    // An empty customer keeps all seven lines.
    EXPECT_EQ(count({}), 7);
}
