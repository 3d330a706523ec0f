/*
 * History records are JSON objects, one per line. Each Writer appends to its own file in a
 * per-month folder under Historico and removes only its own old months. readFile parses whole
 * lines from an offset and returns where the next read must start. PhoneForms gives every form of
 * a number and one key shared by them all. OptOut's list lets the latest line for any form of a
 * number decide. All the tests share one fixed moment, so the months and the text of times are
 * exact.
 */
#include "common/history/HistoryFiles.h"
#include "common/history/HistoryReader.h"
#include "common/history/OptOutList.h"
#include "common/history/PhoneForms.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Noon with a -03:00 offset. The offset must survive the trip through a line unchanged.
const QDateTime kNoon(QDate(2026, 12, 14), QTime(12, 0), QTimeZone(-3 * 3600));

// A complete record with non-ASCII text in cliente, used to check the UTF-8 output and an exact
// round trip.
History::Record letterTaken() {
    History::Record r;
    r.quando = kNoon;
    r.canal = History::canalWhatsApp;
    r.evento = History::eventoEnviado;
    r.destino = u"5511987654321"_qs;
    r.cliente = u"José Ávila"_qs;
    r.arquivo = u"ANIVER1187654321.ini"_qs;
    return r;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    // The helper makes the folder first and then appends. Repeated calls can therefore build a
    // file in pieces, as a writer that stopped mid-line would leave it.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write(bytes);
}

} // namespace

TEST(HistoryRecord, ALineKeepsItsOffsetAndItsTextAndOnlyWholeRecordsRead) {
    const History::Record r = letterTaken();
    const QByteArray line = History::toLine(r);
    EXPECT_TRUE(line.endsWith('\n'));
    EXPECT_EQ(line.count('\n'), 1);
    // quando is written with its own offset, not converted to UTC.
    EXPECT_TRUE(line.contains("\"quando\":\"2026-12-14T12:00:00-03:00\"")) << line.constData();
    EXPECT_TRUE(line.contains("José Ávila")) << "UTF-8, not escaped";
    EXPECT_FALSE(line.contains("motivo")) << "members not known are left out";
    // Reading the line back gives an equal Record, so every member that was written is read again.
    EXPECT_EQ(History::fromLine(line), r);

    // Empty text, non-JSON text, a non-object, missing or unparsable members and a cut-off line
    // must all be refused.
    const char* broken[] = {
        "",
        "not json",
        "[1,2]",
        R"({"canal":"email","evento":"enviado","destino":"a@b.c"})",                         // no quando
        R"({"quando":"ontem","canal":"email","evento":"enviado","destino":"a@b.c"})",        // bad quando
        R"({"quando":"2026-12-14T12:00:00-03:00","canal":"email","destino":"a@b.c"})",       // no evento
        R"({"quando":"2026-12-14T12:00:00-03:00","canal":"email","evento":"enviado"})",      // no destino
        R"({"quando":"2026-12-14T12:00:00-03:00","canal":"email","evento":"enviado","dest)", // cut short
    };
    for (const char* text : broken)
        EXPECT_FALSE(History::fromLine(QByteArrayView(text))) << text;
    EXPECT_TRUE(History::fromLine(
        R"({"quando":"2026-12-14T12:00:00Z","canal":"sms","evento":"enviado","destino":"1","novo":1})"))
        << "members of later writers are ignored";
}

TEST(HistoryFiles, EachWriterAppendsToItsMonthAndRemovesOnlyItsOwnOldMonths) {
    QTemporaryDir dir;
    const QString install = dir.path() + u'/';
    // Characters such as the space, "ã" and the dot become "_". The notifier origin joins station
    // and user with "-", and the relay origin starts with "relay-".
    EXPECT_EQ(History::notifierOrigin(u"CAIXA 1"_qs, u"joão"_qs), u"CAIXA_1-jo_o");
    EXPECT_EQ(History::relayOrigin(u"LOJA.local"_qs), u"relay-LOJA_local");

    History::Writer writer(install, u"CAIXA-ana"_qs);
    History::Record r = letterTaken();
    ASSERT_TRUE(writer.append(r));
    // Thirteen months back is 2025-11, a month that must be removed; twelve months back, 2025-12,
    // must stay.
    r.quando = r.quando.addMonths(-13);
    ASSERT_TRUE(writer.append(r));
    r.quando = kNoon.addMonths(-12);
    ASSERT_TRUE(writer.append(r));
    // A file of another origin in the old month shows that removal only touches this writer's
    // files.
    writeBytes(History::filePath(install, u"relay-LOJA"_qs, kNoon.date().addMonths(-13)), History::toLine(r));

    const QString current = History::filePath(install, u"CAIXA-ana"_qs, kNoon.date());
    EXPECT_EQ(current, install + u"Historico/2026-12/CAIXA-ana.jsonl");
    // There are four files: three months of CAIXA-ana and one of relay-LOJA. Given a month,
    // allFiles lists only the files from that month on.
    EXPECT_EQ(History::allFiles(install).size(), 4);
    EXPECT_EQ(History::allFiles(install, QDate(2026, 12, 1)), QStringList{current});

    // With today in 2026-12, the 2025-11 file goes and the 2025-12 file stays, so the cut lies
    // between them.
    writer.removeOldMonths(kNoon.date());
    EXPECT_FALSE(QFile::exists(History::filePath(install, u"CAIXA-ana"_qs, QDate(2025, 11, 1))));
    EXPECT_TRUE(QFile::exists(History::filePath(install, u"CAIXA-ana"_qs, QDate(2025, 12, 1))));
    EXPECT_TRUE(QFile::exists(History::filePath(install, u"relay-LOJA"_qs, QDate(2025, 11, 1))))
        << "nobody touches another writer's file";

    // A month folder that cannot be made: the write fails and says why.
    writeBytes(install + u"Historico/2027-01"_qs, "a file in the folder's place");
    r.quando = kNoon.addMonths(1);
    QString error;
    EXPECT_FALSE(writer.append(r, &error));
    EXPECT_TRUE(error.contains(u"2027-01")) << error.toStdString();
}

TEST(HistoryReader, ReadsWholeLinesSkipsAndCountsBrokenOnesAndGoesOnWhereItStopped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"h.jsonl"_qs);
    const QByteArray good = History::toLine(letterTaken());
    // The file holds a good line, "garbage", an empty line, another good line, and the first 20
    // bytes of a third line with no line end.
    writeBytes(path, good + "garbage\n\n" + good + good.left(20));

    History::ReadResult first = History::readFile(path);
    EXPECT_EQ(first.records.size(), 2);
    EXPECT_EQ(first.unreadable, 1) << "an empty line is nothing, a half-written last line is not read yet";
    // The offset stops after the last whole line: two good lines plus "garbage\n" (8 bytes) and
    // "\n" (1 byte). The cut-off tail is therefore read again next time.
    EXPECT_EQ(first.nextOffset, 2 * good.size() + 9);

    // This finishes the half line and adds one more, so reading from nextOffset yields both.
    writeBytes(path, good.mid(20) + good);
    History::ReadResult next = History::readFile(path, first.nextOffset);
    EXPECT_EQ(next.records.size(), 2) << "the line finished since is read whole";
    EXPECT_EQ(next.unreadable, 0);

    History::ReadResult filtered =
        History::readFile(path, 0, [](QByteArrayView l) { return l.contains("garbage"); });
    EXPECT_TRUE(filtered.records.isEmpty());
    EXPECT_EQ(filtered.unreadable, 1);

    // A missing file reads as nothing, with offset 0.
    EXPECT_EQ(History::readFile(dir.filePath(u"missing"_qs)).nextOffset, 0);
}

TEST(PhoneForms, EveryFormOfANumberSharesItsKeyAndAMobileHasTwoAccountForms) {
    struct Case {
        QString number;
        QStringList forms;
        QString key;
    };
    // The form as written comes first, with 55 put in front of 10- and 11-digit numbers. A mobile
    // also gets its other form, with or without the 9 after the area code, and its key is the form
    // without the 9. A 12-digit number stays as it is, and text without digits gives no form and
    // an empty key.
    const Case cases[] = {
        {u"(11) 98765-4321"_qs, {u"5511987654321"_qs, u"551187654321"_qs}, u"551187654321"_qs},
        {u"1187654321"_qs, {u"551187654321"_qs, u"5511987654321"_qs}, u"551187654321"_qs},
        {u"+55 11 98765-4321"_qs, {u"5511987654321"_qs, u"551187654321"_qs}, u"551187654321"_qs},
        {u"5511987654321@c.us"_qs, {u"5511987654321"_qs, u"551187654321"_qs}, u"551187654321"_qs},
        // Nine digits that do not begin with 9 are no mobile: one form.
        {u"11387654321"_qs, {u"5511387654321"_qs}, u"5511387654321"_qs},
        {u"14155550100"_qs, {u"5514155550100"_qs}, u"5514155550100"_qs},
        {u"351912345678"_qs, {u"351912345678"_qs}, u"351912345678"_qs},
        {u"abc"_qs, {}, QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhoneForms::accountForms(c.number), c.forms) << c.number.toStdString();
        EXPECT_EQ(PhoneForms::matchKey(c.number), c.key) << c.number.toStdString();
    }
    // A ten-digit number counts as a Brazilian mobile written without its 9, even when the rest
    // starts with 8.
    EXPECT_TRUE(PhoneForms::isBrazilianMobile(u"11 8765-4321"));
    EXPECT_FALSE(PhoneForms::isBrazilianMobile(u"351912345678"));
}

TEST(OptOutList, TheLastLineOfANumberInAnyFormOrItsAccountDecides) {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Historico/descadastros.jsonl"_qs);
    // The helper builds one entry a given number of minutes past noon. Its last member is the text
    // that optedOut returns.
    const auto entry = [](int minute, const char* numero, const char* id, QLatin1StringView acao) {
        return OptOut::Entry{kNoon.addSecs(minute * 60), QString::fromLatin1(numero), QString::fromLatin1(id),
                             QString(acao), u"Sair!"_qs};
    };
    // The account id is the nine-less form of the same mobile. Next, 5521988887777 opts out and
    // its nine-less form then comes back, so the later line must win across forms.
    ASSERT_TRUE(OptOut::append(path, entry(0, "5511987654321", "551187654321@c.us", OptOut::acaoSair)));
    ASSERT_TRUE(OptOut::append(path, entry(1, "5521988887777", "", OptOut::acaoSair)));
    ASSERT_TRUE(OptOut::append(path, entry(2, "552188887777", "", OptOut::acaoVoltar)));
    // Two more lines follow, one with an unparsable time and one with an unknown acao. Both are
    // counted as unreadable and ignored.
    writeBytes(
        path,
        "{\"quando\":\"x\"}\n{\"quando\":\"2026-12-14T12:00:00Z\",\"numero\":\"1\",\"acao\":\"talvez\"}\n");

    int unreadable = 0;
    const OptOut::List list = OptOut::List::read(path, &unreadable);
    EXPECT_EQ(unreadable, 2);
    // Every written form of the first number, and its account id, finds the same entry.
    for (const char* form : {"5511987654321", "1187654321", "11 98765-4321", "551187654321@c.us"}) {
        const auto found = list.optedOut(QString::fromLatin1(form));
        ASSERT_TRUE(found) << form;
        EXPECT_EQ(found->quando, kNoon);
        EXPECT_EQ(found->texto, u"Sair!");
    }
    EXPECT_FALSE(list.optedOut(u"21988887777")) << "asked to come back in the other form";
    EXPECT_FALSE(list.optedOut(u"11912345678"));
    EXPECT_TRUE(OptOut::List::read(dir.filePath(u"missing"_qs)).isEmpty());
}
