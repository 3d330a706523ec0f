/*
 * Checks DocumentTroubles, which looks through the relay history of an installation and returns
 * the document problems (not delivered, no WhatsApp) recorded for one workstation and user. Each
 * look returns only what no earlier look returned. A file kept in the installation carries that
 * across instances, so a restart neither repeats old lines nor loses ones written while it was
 * off. The line written before the very first look is never returned.
 */
#include "HistoryLines.h"
#include "TempInstall.h"

#include "notifier/history/DocumentTroubles.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace History;
using namespace HistoryLines;

namespace {

const QDate kToday(2026, 12, 14);

// The destination of each returned line, in order, so whole results compare as one list.
QStringList numbers(const QList<Record>& troubles) {
    QStringList list;
    for (const Record& r : troubles)
        list << r.destino;
    return list;
}

} // namespace

TEST(DocumentTroubles, EachOfThisWorkstationsDocumentsIsToldOnceEvenAfterARestart) {
    TempInstall install;
    const QString folder = install.folder();
    const QString doc = u"ArquivoEnvio_1.ini"_qs;
    // Before this workstation ever looked: not told.
    write(folder, u"relay-LOJA"_qs,
          document(u"2026-12-10 08:00:00"_qs, eventoSemWhatsApp, u"5511900000000"_qs,
                   u"ArquivoEnvio_0.ini"_qs, {}, u"CAIXA1"_qs, u"ana"_qs));
    {
        // The first look returns nothing, skipping the 10 December line, and creates the told
        // file.
        DocumentTroubles troubles(folder, u"CAIXA1"_qs, u"ana"_qs);
        EXPECT_TRUE(troubles.look(kToday).isEmpty());
        EXPECT_TRUE(QFile::exists(troubles.toldFile()));

        write(folder, u"relay-LOJA"_qs,
              document(u"2026-12-14 09:00:00"_qs, eventoEnviado, u"5511987654321"_qs, doc, u"m1"_qs,
                       u"CAIXA1"_qs, u"ana"_qs));
        write(folder, u"relay-LOJA"_qs,
              document(u"2026-12-14 09:00:01"_qs, eventoNaoEntregue, u"5511987654321"_qs, doc, u"m1"_qs,
                       u"caixa1"_qs, u"ANA"_qs));
        // Another workstation's, another user's, and a letter (no workstation).
        write(folder, u"relay-LOJA"_qs,
              document(u"2026-12-14 09:00:02"_qs, eventoNaoEntregue, u"5511911111111"_qs, u"d2"_qs, u"m2"_qs,
                       u"CAIXA2"_qs, u"ana"_qs));
        write(folder, u"relay-LOJA"_qs,
              document(u"2026-12-14 09:00:03"_qs, eventoSemWhatsApp, u"5511922222222"_qs, u"d3"_qs, {},
                       u"CAIXA1"_qs, u"bia"_qs));
        write(folder, u"relay-LOJA"_qs,
              relay(u"2026-12-14 09:00:04"_qs, eventoNaoEntregue, u"5511933333333"_qs,
                    u"ANIVER1133333333.ini"_qs, u"m4"_qs));
        // The relay says it again after a restart of its own.
        write(folder, u"relay-LOJA"_qs,
              document(u"2026-12-14 09:30:00"_qs, eventoNaoEntregue, u"5511987654321"_qs, doc, u"m1"_qs,
                       u"CAIXA1"_qs, u"ana"_qs));
        write(folder, u"relay-OUTRO"_qs,
              document(u"2026-12-14 09:40:00"_qs, eventoSemWhatsApp, u"5511944444444"_qs, u"d5"_qs, {},
                       u"CAIXA1"_qs, u"ana"_qs));

        // Only two come back: the m1 failure once despite its two lines (one with other letter
        // case in workstation and user), and the other relay's line; the sent line and the lines
        // of another workstation, another user and a letter do not.
        const QList<Record> told = troubles.look(kToday);
        EXPECT_EQ(numbers(told), (QStringList{u"5511987654321"_qs, u"5511944444444"_qs}));
        EXPECT_TRUE(troubles.look(kToday).isEmpty());
        // The popup drops the 55 and groups the rest, 5511987654321 as (11) 98765-4321, with a
        // carriage return before the link text.
        EXPECT_EQ(
            DocumentTroubles::popupText(told[0]),
            u"Documento não entregue pelo WhatsAPP a (11) 98765-4321\rClique aqui para ver o histórico!");
        EXPECT_EQ(DocumentTroubles::popupText(told[1]),
                  u"Número sem WhatsApp: (11) 94444-4444\rClique aqui para ver o histórico!");
    }
    // A restart tells nothing again, and what came while it was off once.
    write(folder, u"relay-LOJA"_qs,
          document(u"2026-12-14 11:00:00"_qs, eventoSemWhatsApp, u"5511955555555"_qs, u"d6"_qs, {},
                   u"CAIXA1"_qs, u"ana"_qs));
    // A fresh instance on the same folder returns only the 11:00 line written in between.
    DocumentTroubles again(folder, u"CAIXA1"_qs, u"ana"_qs);
    EXPECT_EQ(numbers(again.look(kToday)), QStringList{u"5511955555555"_qs});
    EXPECT_TRUE(again.look(kToday).isEmpty());
}
