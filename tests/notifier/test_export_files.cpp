/*
 * Tests the readers of the exported text files: countDueToday, the four list loaders,
 * dueTodayPopup and exportFilePath. The fixture helpers write the given lines through ansiLines
 * into one temporary file, so each case is just a list of lines. kToday fixes the day, and T, its
 * dd/MM/yyyy form, marks a line as due today. Counting and the list loaders read the first line as
 * a header holding a date and a trade name. The birthday, receivable and payable readers never
 * handle the last line, which is why most cases end with an empty closing line.
 */
#include "TempInstall.h"

#include "common/platform/FileError.h"
#include "notifier/core/ExportFiles.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// A fixed day keeps the results independent of the day the tests run.
const QDate kToday(2026, 12, 13);
const QString T = u"13/12/2026"_qs;

class ExportFilesTest : public ::testing::Test {
protected:
    // Each call overwrites f.txt, so the cases in a loop do not see each other's lines.
    int count(const QStringList& lines) {
        install.writeFile(u"f.txt"_qs, ansiLines(lines));
        return countDueToday(install.path(u"f.txt"_qs), kToday);
    }
    QString write(const QStringList& lines) {
        install.writeFile(u"f.txt"_qs, ansiLines(lines));
        return install.path(u"f.txt"_qs);
    }
    TempInstall install;
};

} // namespace

TEST_F(ExportFilesTest, CountsTheHeaderAndTodaysRecordsButNeverTheLastLine) {
    struct Case {
        const char* what;
        QStringList lines;
        int expected;
    };
    // Worked counts: in "three names" the header and three names are counted, but the final empty
    // line is not, which gives 4. In "invalid dates", 31/02 and 99/99/99 are not dates, so both
    // count as records under today's header, which gives 3. In "records inherit", the header is
    // dated the 10th and not counted, while T|x, ANA and BIA are counted, which gives 3.
    const Case cases[] = {
        {"three names and a closing line", {T + u"|LOJA", u"ANA|x"_qs, u"BIA|x"_qs, u"CAIO|x"_qs, u""_qs}, 4},
        {"no closing line", {T + u"|LOJA", u"ANA|x"_qs, u"BIA|x"_qs, u"CAIO|x"_qs}, 3},
        {"header only and a closing line", {T + u"|LOJA", u""_qs}, 1},
        {"header dated yesterday, records today",
         {u"12/12/2026|LOJA"_qs, T + u"|A|1", T + u"|B|2", u""_qs},
         2},
        {"overdue item from the 28th stops the walk",
         {u"13/12/2026|LOJA"_qs, u"28/11/2026|A|1"_qs, T + u"|B|2", u""_qs},
         1},
        {"records inherit the date above them",
         {u"10/12/2026|LOJA"_qs, T + u"|x", u"ANA|x"_qs, u"BIA|x"_qs, u"14/12/2026|x"_qs, u"ZE|x"_qs, u""_qs},
         3},
        {"header without a date", {u"LOJA|13/12/2026"_qs, T + u"|A|1", u""_qs}, 0},
        {"empty header", {u""_qs, T + u"|A|1", u""_qs}, 0},
        {"invalid dates are not date lines", {T + u"|L", u"31/02/2026|A|1"_qs, u"99/99/99|x"_qs, u""_qs}, 3},
    };
    // The case description is printed on failure to show which case broke.
    for (const Case& c : cases)
        EXPECT_EQ(count(c.lines), c.expected) << c.what;
}

TEST_F(ExportFilesTest, MissingAndGarbageFilesCountNothing) {
    // A missing file counts zero instead of throwing, unlike an unreadable one.
    EXPECT_EQ(countDueToday(install.path(u"missing.txt"_qs), kToday), 0);
    QByteArray garbage;
    // Produces deterministic bytes, so a failure repeats on every run.
    for (int i = 0; i < 4096; ++i)
        garbage += char((i * 7919) % 256);
    install.writeFile(u"g.txt"_qs, garbage);
    // The bytes hold no valid header date, so nothing is counted.
    EXPECT_EQ(countDueToday(install.path(u"g.txt"_qs), kToday), 0);
    // A 10 MB line after a good header is just one more line.
    install.writeFile(u"h.txt"_qs, ansiLines({T + u"|L"}) + QByteArray(10 << 20, 'x') + "\r\n\r\n");
    // The header and the long line are counted, while the empty closing line is not, which gives
    // 2.
    EXPECT_EQ(countDueToday(install.path(u"h.txt"_qs), kToday), 2);
}

// A folder at the path makes the read fail, and the error reaches the caller as FileError rather
// than as a count of zero.
TEST_F(ExportFilesTest, AnUnreadableFileIsAnErrorForTheReport) {
    const QString dir = install.path(u"dir.txt"_qs);
    QDir().mkpath(dir);
    // A folder by that name exists but cannot be read as a file.
    EXPECT_THROW(countDueToday(dir, kToday), FileError);
}

TEST(DueTodayPopup, TextsTargetsAndPictures) {
    // A count of zero gives no pop-up at all.
    EXPECT_FALSE(dueTodayPopup(ExportKind::Aniversariantes, 0));
    const auto niver = dueTodayPopup(ExportKind::Aniversariantes, 4);
    ASSERT_TRUE(niver);
    EXPECT_EQ(niver->titulo, QStringLiteral(u"Veltrana Informática"));
    // The number shown is one less than the count passed in: 4 gives 3 here, and 1 gives 0 for
    // receivables below.
    EXPECT_EQ(niver->mensagem,
              QStringLiteral(u"Temos 3 aniversariante(s) hoje!\rClique aqui para desejar os parabéns!"));
    EXPECT_EQ(niver->form, FormTarget::NiverCliente);
    EXPECT_EQ(niver->complemento, u"");
    EXPECT_EQ(dueTodayPopup(ExportKind::ContasaReceb, 1)->mensagem,
              u"Existe(m) 0 conta(s) a receber hoje!\rClique aqui para visualizar!");
    EXPECT_EQ(dueTodayPopup(ExportKind::ContasaPagar, 3)->form, FormTarget::ContasPagar);
    EXPECT_EQ(dueTodayPopup(ExportKind::Locacao, 1)->mensagem,
              QStringLiteral(u"Existe 1 locação para hoje!\rClique aqui para visualizar!"));
    // Rentals pick their wording by number and also carry a complement of "locacao".
    const auto rentals = dueTodayPopup(ExportKind::Locacao, 3);
    EXPECT_EQ(rentals->mensagem,
              QStringLiteral(u"Existem, 2 locações para hoje!\rClique aqui para visualizar!"));
    EXPECT_EQ(rentals->form, FormTarget::Locacoes);
    EXPECT_EQ(rentals->complemento, u"locacao");
}

// The header's trade name is trimmed. The date line right after it is skipped. Birthdays are kept
// by comparing dd/MM text against today's, so BIA on 12/12 is dropped. Phones keep only digits
// without a leading zero, so " 011 98765-4321" becomes 11987654321. ÉDER has only two fields, so
// the later fields stay empty.
TEST_F(ExportFilesTest, BirthdayLoaderKeepsTodayAndLaterAndCleansPhones) {
    const auto list =
        loadBirthdays(write({T + u"|  LOJA X  ", u"13/12/2026|skipped date line"_qs,
                             u"ANA SOUZA|13/12/1990| 011 98765-4321|(11) 3333-4444|11 2222-1111|ana@x.com"_qs,
                             u"BIA|12/12/1990|11987654321|||"_qs, u"CAIO|xx/12/1990|1|2|3|c@x"_qs,
                             u"DANI|14/01/1985|0119999|||"_qs, u"ÉDER|25/12/80"_qs, u""_qs}),
                      kToday);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->tradeName, u"LOJA X");
    ASSERT_EQ(list->records.size(), 3);
    const BirthdayRecord& ana = list->records[0];
    EXPECT_EQ(ana.nome, u"ANA SOUZA");
    EXPECT_EQ(ana.data, u"13/12/1990");
    EXPECT_EQ(ana.celular, u"11987654321");
    EXPECT_EQ(ana.fonePes, u"1133334444");
    EXPECT_EQ(ana.foneCom, u"1122221111");
    EXPECT_EQ(ana.email, u"ana@x.com");
    EXPECT_EQ(ana.selecao, 0);
    // 14/01 sorts after 13/12 as text, so it stays; BIA (12/12) does not.
    EXPECT_EQ(list->records[1].nome, u"DANI");
    EXPECT_EQ(list->records[2].nome, QStringLiteral(u"ÉDER"));
    EXPECT_EQ(list->records[2].email, u"");
    EXPECT_TRUE(list->reachedEnd); // the closing line is the last one and is never handled
}

// CAIO is on the last line, which is never handled, so only two records load. reachedEnd is still
// set.
TEST_F(ExportFilesTest, BirthdayLoaderWithoutClosingLineDropsTheLastName) {
    const auto list = loadBirthdays(
        write({T + u"|L", u"ANA|13/12/1990"_qs, u"BIA|13/12/1990"_qs, u"CAIO|13/12/1990"_qs}), kToday);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->records.size(), 2);
    EXPECT_TRUE(list->reachedEnd);
}

// The loaders return an empty optional for a missing file or an empty header, so a caller can keep
// the list it already shows.
TEST_F(ExportFilesTest, ListsKeepTheirContentWhenTheFileIsMissingOrHeaderEmpty) {
    EXPECT_FALSE(loadBirthdays(install.path(u"none.txt"_qs), kToday));
    EXPECT_FALSE(loadReceivables(install.path(u"none.txt"_qs)));
    EXPECT_FALSE(loadPayables(write({u""_qs, T + u"|A|1", u""_qs})));
    EXPECT_FALSE(loadRentals(install.path(u"none.txt"_qs)));
}

// A receivable needs at least two separators, so "no separators" is skipped. cliente is cut to 100
// characters (150 N's become 100). "13/12/2026|ZE|" has exactly two separators, so it loads with
// an empty valor. The first empty line stops the read before "after empty", and reachedEnd stays
// false.
TEST_F(ExportFilesTest, ReceivablesAndPayablesTakeLinesWithTwoSeparatorsCutToLength) {
    const QString longName(150, u'N');
    const auto rec =
        loadReceivables(write({T + u"|LOJA X", u"no separators"_qs,
                               T + u"|" + longName + u"|10,00|BOLETO|123|77|BANCO|3|(11) 98765-4321",
                               u"13/12/2026|ZE|"_qs, u""_qs, u"13/12/2026|after empty|x"_qs, u""_qs}));
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->tradeName, u"LOJA X");
    ASSERT_EQ(rec->records.size(), 2);
    EXPECT_EQ(rec->records[0].cliente.size(), 100);
    EXPECT_EQ(rec->records[0].modelo, u"3");
    EXPECT_EQ(rec->records[0].fone, u"(11) 98765-4321");
    EXPECT_EQ(rec->records[1].cliente, u"ZE");
    EXPECT_EQ(rec->records[1].valor, u"");
    EXPECT_FALSE(rec->reachedEnd);

    const auto pay = loadPayables(write(
        {T + u"|L", u"13/12/2026|FORNECEDOR|"_qs, u"x|y|1|2|3|4|BANCO DO BRASIL SA LTDA|9"_qs, u""_qs}));
    ASSERT_TRUE(pay);
    ASSERT_EQ(pay->records.size(), 2);
    EXPECT_EQ(pay->records[0].fornecedor, u"FORNECEDOR");
    EXPECT_EQ(pay->records[0].forma, u"");
    // banco is cut to 20 characters. The second payable line loads even though its first field is
    // not a date.
    EXPECT_EQ(pay->records[1].banco, u"BANCO DO BRASIL SA L");
}

// Rentals read through the last line too, so LAST loads without a closing line. Fields go by
// position: fornecedor is the second field, email the sixth and descprod the seventh, so x and y
// are dropped.
TEST_F(ExportFilesTest, RentalsReadEveryLineAndSkipTheFourthAndFifthFields) {
    const auto list = loadRentals(write(
        {T + u"|L", T + u"|CLIENTE|50,00|x|y|c@x.com|BETONEIRA", u"no record"_qs, T + u"|LAST|1|a|b|l@x|P"}));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->records.size(), 2);
    EXPECT_EQ(list->records[0].fornecedor, u"CLIENTE");
    EXPECT_EQ(list->records[0].email, u"c@x.com");
    EXPECT_EQ(list->records[0].descprod, u"BETONEIRA");
    EXPECT_EQ(list->records[1].fornecedor, u"LAST");
    EXPECT_TRUE(list->reachedEnd);
}

TEST_F(ExportFilesTest, TheFilesAreFoundWhateverTheirLetterCase) {
    const QString folder = install.folder();
    // With no file present, the name as written is returned.
    EXPECT_EQ(exportFilePath(folder, ExportKind::Locacao), folder + u"Locacao.txt");
    install.writeFile(u"LOCACAO.TXT"_qs, "x");
    // A file spelled in another case is found and returned with its own spelling.
    EXPECT_EQ(exportFilePath(folder, ExportKind::Locacao), folder + u"LOCACAO.TXT");
    // The name as written wins over another spelling.
    install.writeFile(u"Locacao.txt"_qs, "x");
    EXPECT_EQ(exportFilePath(folder, ExportKind::Locacao), folder + u"Locacao.txt");
    // An all-lowercase file is matched as well.
    install.writeFile(u"contasareceb.txt"_qs, "x");
    EXPECT_EQ(exportFilePath(folder, ExportKind::ContasaReceb), folder + u"contasareceb.txt");
}
