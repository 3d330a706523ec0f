/*
 * Covers the checks the script holder makes before it uses a page script, as well as the CSV
 * importer. IsVersionAtLeast compares dotted versions part by part. ReadVersionHeader reads the
 * script's first two lines as a line of column names and a line of values. ValidateScript combines
 * a minimum line count, that header and three code markers, then compares the required engine and
 * runtime versions. On a version mismatch it sets the runtime's error flag and, if an error
 * handler is set, shows a prompt. TCSVImport splits text or a file by a separator into named
 * columns and rows.
 */
#include "relay/engine/TCSVImport.h"
#include "relay/engine/TWhatsEngineJS.h"
#include "tests/relay/engine/test_script_fixtures.h"

#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(ScriptVersion, IsVersionAtLeastReadsThreeDigitsPerPart) {
    struct Case {
        const char* minimum;
        const char* actual;
        bool atLeast;
    };
    const Case cases[] = {
        {"5.4.4.1", "5.4.4.1", true},
        {"5.4.4.0", "5.4.4.1", true},
        {"5.4.5.0", "5.4.4.1", false},
        {"5.4.4.2", "5.4.4.1", false},
        // "10" counts as 100 and "4" as 400.
        {"5.10.0.0", "5.4.4.1", true},
        {"5,4,4,1", "5.4.4.1", true},
        {"5,4,5,0", "5.4.4.1", false},
        // "5615" counts as 561, the same as "561".
        {"112.0.561", "112.0.5615", true},
        {"112.0.562", "112.0.5615", false},
        {"78.0.0", "78.3.0", true},
        {"78.3.0", "78.3.0", true},
        {"78.4.0", "78.3.0", false},
        {"79", "78.3.0", false},
        // An empty or unreadable minimum counts as 0.
        {"", "5.4.4.1", true},
        {"abc", "5.4.4.1", true},
        {"5.x.4.1", "5.4.4.1", true},
        // An unreadable actual version counts as 0 too.
        {"5.4.4.1", "", false},
        {"", "", true},
        // Parts missing at the end count as zero, so a shorter minimum is not automatically lower.
        {"5.4.5", "5.4.4.1", false},
        {"5.4", "5.4.4.1", true},
        {"5.4.4.1", "5.4.4", false},
    };
    for (const Case& c : cases) {
        // The minimum is the first argument and the actual version the second; a comma separator
        // is read like a dot.
        EXPECT_EQ(TWhatsEngineJS::IsVersionAtLeast(QString::fromUtf8(c.minimum), QString::fromUtf8(c.actual)),
                  c.atLeast)
            << c.minimum << " <= " << c.actual;
    }
}

// The names line decides which column of the values line holds each version, and text past the
// last named column is ignored.
TEST(ScriptVersion, ReadVersionHeaderTable) {
    struct Case {
        QString line1;
        QString line2;
        bool ok;
        TWhatsEngineJSDefine expected;
    };
    const QString header = QStringLiteral("//Version_JS;Version_EngineMin;Version_CEF4Min");
    const Case cases[] = {
        {header, QStringLiteral("//1.2.3;5.4.4.0;78.0.0"), true, {u"1.2.3"_qs, u"5.4.4.0"_qs, u"78.0.0"_qs}},
        // An empty middle value keeps its place; its blank is trimmed.
        {header, QStringLiteral("//1.2.3;;78.0.0"), true, {u"1.2.3"_qs, QString(), u"78.0.0"_qs}},
        {header, QStringLiteral("//1.2.3; ;78.0.0"), true, {u"1.2.3"_qs, QString(), u"78.0.0"_qs}},
        // Any two leading characters, other columns and order, blanks and letter case of the names.
        {QStringLiteral("/*Extra; version_cef4min;VERSION_JS; Version_EngineMin"),
         QStringLiteral("--x ; 78.0.0 ; 9.9 ;5.4"),
         true,
         {u"9.9"_qs, u"5.4"_qs, u"78.0.0"_qs}},
        // Missing values read as empty.
        {header, QStringLiteral("//1.2.3"), true, {u"1.2.3"_qs, QString(), QString()}},
        {header,
         QStringLiteral("//1.2.3;5.4.4.0;78.0.0;extra;values"),
         true,
         {u"1.2.3"_qs, u"5.4.4.0"_qs, u"78.0.0"_qs}},
        // Failures: a column missing, no value line, a repeated or empty name.
        {QStringLiteral("//Version_JS;Version_EngineMin"), QStringLiteral("//1.2.3;5.4.4.0"), false, {}},
        {header, QStringLiteral("//"), false, {}},
        {header, QString(), false, {}},
        {QStringLiteral("//Version_JS;Version_JS;Version_EngineMin;Version_CEF4Min"),
         QStringLiteral("//1;2;3;4"),
         false,
         {}},
        {QStringLiteral("//Version_JS;;Version_EngineMin;Version_CEF4Min"),
         QStringLiteral("//1;2;3;4"),
         false,
         {}},
        {QString(), QString(), false, {}},
        // Only the first 5000 characters after the marker count: a column pushed past them is missing.
        {u"//Version_JS;Version_EngineMin;" + QString(5000, u'x') + u";Version_CEF4Min",
         QStringLiteral("//1;2;3;4"),
         false,
         {}},
    };
    for (const Case& c : cases) {
        // Starting every field at "old" shows that a failed read writes nothing, while a
        // successful one replaces all three fields, blanks included.
        TWhatsEngineJSDefine define{u"old"_qs, u"old"_qs, u"old"_qs};
        EXPECT_EQ(TWhatsEngineJS::ReadVersionHeader(c.line1, c.line2, define), c.ok)
            << c.line1.left(80).toStdString() << " / " << c.line2.toStdString();
        const TWhatsEngineJSDefine want =
            c.ok ? c.expected : TWhatsEngineJSDefine{u"old"_qs, u"old"_qs, u"old"_qs};
        EXPECT_EQ(define.Version_JS, want.Version_JS) << c.line2.toStdString();
        EXPECT_EQ(define.Version_EngineMin, want.Version_EngineMin) << c.line2.toStdString();
        EXPECT_EQ(define.Version_CEF4Min, want.Version_CEF4Min) << c.line2.toStdString();
    }
}

TEST(CSVImport, RowsFollowTheHeaderByPosition) {
    TCSVImport csv;
    ASSERT_TRUE(csv.ImportarCSV_viaTexto(
        QStringLiteral("  nome;telefone;cidade\r\n Ana ; 1199 ;Recife\nBia;;\r\nCaio\nDora;1;2;3;4\n;;\n")));
    const TCSVRegistros& t = csv.Registros();
    EXPECT_EQ(t.Fields, (QStringList{u"nome"_qs, u"telefone"_qs, u"cidade"_qs}));
    ASSERT_EQ(t.Rows.size(), 5);
    EXPECT_EQ(t.Rows[0], (QStringList{u"Ana"_qs, u"1199"_qs, u"Recife"_qs}));
    EXPECT_EQ(t.Rows[1], (QStringList{u"Bia"_qs, QString(), QString()}));
    EXPECT_EQ(t.Rows[2], (QStringList{u"Caio"_qs, QString(), QString()}));
    EXPECT_EQ(t.Rows[3], (QStringList{u"Dora"_qs, u"1"_qs, u"2"_qs}));
    EXPECT_EQ(t.Rows[4], (QStringList{QString(), QString(), QString()}));
    // fieldIndex ignores letter case and gives -1 for an unknown name.
    EXPECT_EQ(t.fieldIndex(u"TELEFONE"_qs), 1);
    EXPECT_EQ(t.fieldIndex(u"email"_qs), -1);
}

TEST(CSVImport, ValuesAreKeptToTheColumnWidth) {
    TCSVImport csv;
    // A 150-character value is cut to kColumnWidth characters.
    ASSERT_TRUE(csv.ImportarCSV_viaTexto(u"a\n" + QString(150, u'v')));
    EXPECT_EQ(csv.Registros().Rows[0][0], QString(TCSVRegistros::kColumnWidth, u'v'));
}

TEST(CSVImport, OtherSeparatorAndFailures) {
    TCSVImport csv;
    csv.Separador = u"|"_qs;
    // With "|" as the separator, ";" is ordinary text inside a value.
    ASSERT_TRUE(csv.ImportarCSV_viaTexto(u"a|b\n1|2;3"_qs));
    EXPECT_EQ(csv.Registros().Rows[0], (QStringList{u"1"_qs, u"2;3"_qs}));

    TCSVImport failing;
    ASSERT_TRUE(failing.ImportarCSV_viaTexto(u"a;b\n1;2"_qs));
    // Empty text, a repeated name, an empty name and a blank header all fail, and each failure
    // also clears the table left by the earlier success.
    for (const QString& text : {QString(), u"a;a\n1;2"_qs, u"a;;b\n1;2;3"_qs, u" \n1"_qs}) {
        EXPECT_FALSE(failing.ImportarCSV_viaTexto(text)) << text.toStdString();
        EXPECT_TRUE(failing.Registros().Fields.isEmpty());
        EXPECT_TRUE(failing.Registros().Rows.isEmpty());
    }
    // A header alone is a table without rows.
    EXPECT_TRUE(failing.ImportarCSV_viaTexto(u"a;b"_qs));
    EXPECT_TRUE(failing.Registros().isEmpty());
}

TEST(CSVImport, FromFileByItsMark) {
    TempInstall install;
    install.writeFile(u"utf8.csv"_qs, QByteArrayLiteral("\xEF\xBB\xBFnome;cidade\r\nJoão;São Paulo\r\n"));
    // The UTF-8 file carries a byte-order mark and the other does not; both must give the same
    // row, so a file without the mark is read as a single-byte code page.
    install.writeFile(u"ansi.csv"_qs, QByteArrayLiteral("nome;cidade\r\nJo\xE3o;S\xE3o Paulo\r\n"));
    for (const QString& name : {u"utf8.csv"_qs, u"ansi.csv"_qs}) {
        TCSVImport csv;
        ASSERT_TRUE(csv.ImportarCSV_viaArquivo(install.path(name))) << name.toStdString();
        EXPECT_EQ(csv.Registros().Rows, (QList<QStringList>{{u"João"_qs, u"São Paulo"_qs}}));
    }
    TCSVImport missing;
    // A missing file fails.
    EXPECT_FALSE(missing.ImportarCSV_viaArquivo(install.path(u"nao-existe.csv"_qs)));
}

// Checks of a whole script, without the network.
class ScriptValidation : public ::testing::Test {
protected:
    // Points the fake runtime's script path into the temporary install folder before each test.
    void SetUp() override { runtime.pathJs = install.path(u"wapi.js"_qs); }

    TempInstall install;
    FakeScriptRuntime runtime;
    ScriptedPrompt prompt;
    // Declared after install, runtime and prompt, which it takes at construction.
    TWhatsEngineJS holder{runtime, prompt, install.folder()};
};

TEST_F(ScriptValidation, AcceptsAndRejectsScripts) {
    struct Case {
        const char* what;
        QStringList lines;
        bool valid;
    };
    // Replaces one line of the good script, so each case breaks exactly one check.
    const auto with = [](int index, const QString& line) {
        QStringList lines = fakeScript();
        lines[index] = line;
        return lines;
    };
    QStringList upperMarkers = fakeScript();
    for (int i : {kNotStoreLine, kWapiLine, kChatLine})
        upperMarkers[i] = upperMarkers[i].toUpper();
    // The first case has kMinLines lines, and one line fewer fails. The markers are matched
    // without regard to case. An empty engine minimum reads as 0 and passes, and 5.10 passes
    // because 10 reads as 100.
    const Case cases[] = {
        {"1400 lines", fakeScript(), true},
        {"1399 lines", fakeScript(u"//1.2.3;5.4.4.0;78.0.0"_qs, 1399), false},
        {"empty", QStringList(), false},
        {"markers in other case", upperMarkers, true},
        {"empty engine minimum", fakeScript(u"//1.2.3;;78.0.0"_qs), true},
        {"engine minimum 5.10", fakeScript(u"//1.2.3;5.10.0.0;78.0.0"_qs), true},
        {"header without separator", with(0, u"//Version_JS"_qs), false},
        {"header without a column", with(0, u"//Version_JS;Version_EngineMin"_qs), false},
        {"no value line", with(1, u"//"_qs), false},
        {"no !window.Store", with(kNotStoreLine, u"if (window.Store) {}"_qs), false},
        {"no window.WAPI", with(kWapiLine, u"window.API = {};"_qs), false},
        {"no window.Store.Chat.", with(kChatLine, u"window.Store.Chats = [];"_qs), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(holder.ValidateScript(c.lines), c.valid) << c.what;
    // Structural rejections are silent: no error flag is set and no prompt is shown.
    EXPECT_FALSE(runtime.error);
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(ScriptValidation, HeaderDescribesOnlyAnAcceptedScript) {
    // InjectJSDefine is replaced only when the whole script passes, so the failing script below
    // leaves 1.2.3 in place.
    ASSERT_TRUE(holder.ValidateScript(fakeScript(u"//1.2.3;5.4.4.0;78.0.0"_qs)));
    EXPECT_EQ(holder.InjectJSDefine().Version_JS, u"1.2.3"_qs);
    EXPECT_EQ(holder.InjectJSDefine().Version_EngineMin, u"5.4.4.0"_qs);
    EXPECT_EQ(holder.InjectJSDefine().Version_CEF4Min, u"78.0.0"_qs);

    QStringList noMarker = fakeScript(u"//9.9.9;5.4.4.0;78.0.0"_qs);
    noMarker[kWapiLine] = u"// nothing"_qs;
    EXPECT_FALSE(holder.ValidateScript(noMarker));
    EXPECT_EQ(holder.InjectJSDefine().Version_JS, u"1.2.3"_qs);
}

TEST_F(ScriptValidation, NewerEngineRequiredDisablesTheEngineForTheRun) {
    EXPECT_FALSE(holder.ValidateScript(fakeScript(u"//1.2.3;5.4.5.0;78.0.0"_qs)));
    EXPECT_TRUE(runtime.error);
    // Without an error handler the mismatch is only logged.
    EXPECT_TRUE(prompt.shown.isEmpty());
    // From now on every script is refused, a good one included.
    EXPECT_FALSE(holder.ValidateScript(fakeScript()));

    // With the flag cleared and OnErrorInternal set, the same mismatch shows one error prompt.
    runtime.error = false;
    holder.OnErrorInternal = [](const QString&, const QString&) {};
    EXPECT_FALSE(holder.ValidateScript(fakeScript(u"//1.2.3;5.4.5.0;78.0.0"_qs)));
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Error);
    EXPECT_EQ(prompt.shown[0].text,
              u"Sua versão do componente WhatsEngine não é compatível com o novo JavaScript, "
              u"por favor, atualize suas biblioteca em https://downloads.veltrana.com.br"_qs);
}

TEST_F(ScriptValidation, NewerRuntimeRequiredNamesBothVersions) {
    holder.OnErrorInternal = [](const QString&, const QString&) {};
    // A CEF4 minimum of 78.4.0 fails where 78.0.0 passes; the message names the required 78.4.0
    // and the 78.3.0 that the holder identified.
    EXPECT_FALSE(holder.ValidateScript(fakeScript(u"//1.2.3;5.4.4.0;78.4.0"_qs)));
    EXPECT_TRUE(runtime.error);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].icon, Prompt::Icon::Error);
    EXPECT_EQ(prompt.shown[0].text,
              u"Sua versão do CEF4 não é compatível, por favor, atualize suas biblioteca em "
              u"https://downloads.veltrana.com.br\nVersão requerida: 78.4.0\n"
              u"Versão identificada: 78.3.0"_qs);
}

} // namespace
