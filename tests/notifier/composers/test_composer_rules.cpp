// Placeholders, model names, letter files and the letter's markup: the composers' plain rules.
#include "TempInstall.h"

#include "common/text/AnsiCodec.h"
#include "notifier/composers/LetterFile.h"
#include "notifier/composers/LetterMarkup.h"
#include "notifier/composers/LetterModels.h"
#include "notifier/composers/Placeholders.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Fields in order: name, birth date, e-mail, phone.
const Destinatario kJose{u"JOSE DA SILVA"_qs, u"12/05/1980"_qs, u"jose@x.com"_qs, u"11987654321"_qs};

} // namespace

// Each placeholder is replaced at every occurrence. $$PRIM_NOME becomes the first word of the name
// and $$NOME_COMPLETO the whole name. $$DATA becomes the first five characters of the date between
// "** " and " **", so "12/05/1980" gives "** 12/05 **".
TEST(Placeholders, FillEveryOccurrencePerCustomer) {
    struct Case {
        Destinatario cliente;
        QString text;
        QString expected;
    };
    const QList<Case> cases = {
        {kJose, u"Olá $$PRIM_NOME"_qs, u"Olá JOSE"_qs},
        {kJose, u"$$DATA e $$DATA"_qs, u"** 12/05 ** e ** 12/05 **"_qs},
        {kJose, u"$$NOME_COMPLETO!"_qs, u"JOSE DA SILVA!"_qs},
        // A date shorter than five characters and blanks around the name.
        {{u"  ANA  "_qs, u"3/4"_qs, {}, {}}, u"[$$NOME_COMPLETO|$$DATA]"_qs, u"[ANA|** 3/4 **]"_qs},
        // Letter case matters.
        {kJose, u"$$prim_nome"_qs, u"$$prim_nome"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Placeholders::preenche(c.text, c.cliente, false), c.expected) << c.text.toStdString();
}

// With the html flag, the name's &, < and > become entities; without it, the name goes in
// unchanged.
TEST(Placeholders, HtmlLettersGetNamesAsText) {
    const Destinatario cliente{u"M&M <LTDA>"_qs, u"01/02"_qs, {}, {}};
    EXPECT_EQ(Placeholders::preenche(u"<P>$$NOME_COMPLETO</P>"_qs, cliente, true),
              u"<P>M&amp;M &lt;LTDA&gt;</P>"_qs);
    EXPECT_EQ(Placeholders::preenche(u"$$NOME_COMPLETO"_qs, cliente, false), u"M&M <LTDA>"_qs);
}

// Both lists have four entries and the first SMS entry has an empty label. SMS texts end with a
// blank, as in "$$DATA ", while e-mail texts do not, as in "$$NOME_COMPLETO".
TEST(Placeholders, SmsEntriesEndWithABlankAndEmailEntriesDoNot) {
    const QList<Variavel> sms = Placeholders::variaveisSms();
    const QList<Variavel> email = Placeholders::variaveisEmail();
    ASSERT_EQ(sms.size(), 4);
    ASSERT_EQ(email.size(), 4);
    EXPECT_TRUE(sms[0].entrada.isEmpty());
    EXPECT_EQ(sms[3].entrada, u"Data Aniversário"_qs);
    EXPECT_EQ(sms[3].texto, u"$$DATA "_qs);
    EXPECT_EQ(sms[1].texto, u"$$PRIM_NOME "_qs);
    EXPECT_EQ(email[2].texto, u"$$NOME_COMPLETO"_qs);
}

// listarModelos lists the base names of files with the given suffix, stripping every repetition of
// it, so "aviso.txt.txt" lists as "aviso". notas.doc and velho.htm do not match and are left out.
// arquivoModeloSms maps a name back to the real file, doubled suffix included, or gives empty when
// there is none.
TEST(LetterModels, ListingStripsEverySuffixAndTheSmsFileIsFoundAgain) {
    TempInstall install;
    const QString sms = LetterModels::pastaSms(install.folder());
    const QString email = LetterModels::pastaEmail(install.folder());
    install.writeFile(u"Cartas/SMS/aviso.txt.txt"_qs, "Oi");
    install.writeFile(u"Cartas/SMS/Padrao.txt"_qs, "P");
    install.writeFile(u"Cartas/SMS/notas.doc"_qs, "x");
    install.writeFile(u"Cartas/Email/Natal.html"_qs, "<p>");
    install.writeFile(u"Cartas/Email/velho.htm"_qs, "<p>");

    EXPECT_EQ(LetterModels::listarModelos(sms, u".txt"_qs), (QStringList{u"aviso"_qs, u"Padrao"_qs}));
    EXPECT_EQ(LetterModels::listarModelos(email, u".html"_qs), QStringList{u"Natal"_qs});
    // A folder that does not exist gives an empty list.
    EXPECT_TRUE(LetterModels::listarModelos(install.path(u"nada/"_qs), u".txt"_qs).isEmpty());

    EXPECT_EQ(LetterModels::arquivoModeloSms(sms, u"aviso"_qs), sms + u"aviso.txt.txt");
    EXPECT_EQ(LetterModels::arquivoModeloSms(sms, u"Padrao"_qs), sms + u"Padrao.txt");
    EXPECT_TRUE(LetterModels::arquivoModeloSms(sms, u"sumiu"_qs).isEmpty());
}

// modeloPadrao gives empty when neither default exists and prefers "Padrão" over "Padrao" when
// both do.
TEST(LetterModels, TheAccentedDefaultWinsOverThePlainOne) {
    TempInstall install;
    const QString pasta = LetterModels::pastaEmail(install.folder());
    EXPECT_TRUE(LetterModels::modeloPadrao(pasta, u".html"_qs).isEmpty());
    install.writeFile(u"Cartas/Email/Padrao.html"_qs, "a");
    EXPECT_EQ(LetterModels::modeloPadrao(pasta, u".html"_qs), pasta + u"Padrao.html");
    install.writeFile(u"Cartas/Email/Padrão.html"_qs, "b");
    EXPECT_EQ(LetterModels::modeloPadrao(pasta, u".html"_qs), pasta + u"Padrão.html");
}

// A path that already carries an accepted suffix is kept, even when another suffix follows it, as
// "carta.html.bak" shows. Matching is case-sensitive, so "aviso.TXT" still gets ".txt" appended.
TEST(LetterModels, SuffixRules) {
    const QStringList html{u".html"_qs, u".htm"_qs};
    EXPECT_EQ(LetterModels::comSufixo(u"/a/carta"_qs, html, u".html"_qs), u"/a/carta.html"_qs);
    EXPECT_EQ(LetterModels::comSufixo(u"/a/carta.htm"_qs, html, u".html"_qs), u"/a/carta.htm"_qs);
    EXPECT_EQ(LetterModels::comSufixo(u"/a/carta.html.bak"_qs, html, u".html"_qs), u"/a/carta.html.bak"_qs);
    EXPECT_EQ(LetterModels::comSufixo(u"/a/aviso"_qs, {u".txt"_qs}, u".txt"_qs), u"/a/aviso.txt"_qs);
    EXPECT_EQ(LetterModels::comSufixo(u"/a/aviso.TXT"_qs, {u".txt"_qs}, u".txt"_qs), u"/a/aviso.TXT.txt"_qs);
}

// decodeHtml reads Windows-1252 and UTF-8, with or without a byte-order mark. A charset declared
// in the document wins over what the bytes look like, so the UTF-8 pair C3 A9 is read as the two
// Windows-1252 characters "Ã©".
TEST(LetterFile, HtmlLettersKeepTheirAccentsWhateverTheyWereWrittenIn) {
    const QString text = u"<p>Parabéns, João!</p>"_qs;
    EXPECT_EQ(LetterFile::decodeHtml(Ansi::encode(text)), text);                         // Windows-1252
    EXPECT_EQ(LetterFile::decodeHtml(text.toUtf8()), text);                              // UTF-8, no mark
    EXPECT_EQ(LetterFile::decodeHtml(QByteArray("\xEF\xBB\xBF") + text.toUtf8()), text); // marked
    const QString declared =
        u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"_qs;
    EXPECT_EQ(LetterFile::decodeHtml(Ansi::encode(QString(declared + text))), declared + text);
    // A letter declaring Windows-1252 whose bytes happen to be valid UTF-8 is read as declared.
    EXPECT_EQ(LetterFile::decodeHtml(Ansi::encode(declared) + "\xC3\xA9"), declared + u"Ã©");
}

// encodeHtml puts a doctype first, changes the windows-1252 charset declaration to utf-8 and
// writes UTF-8, so decodeHtml returns the same text.
TEST(LetterFile, SavedHtmlDeclaresUtf8AndReadsBackTheSame) {
    const QString doc =
        u"<html><head><meta charset=\"windows-1252\"><title>t</title></head><body><p>Olá, ação</p></body></html>"_qs;
    const QByteArray saved = LetterFile::encodeHtml(doc);
    EXPECT_TRUE(saved.startsWith("<!DOCTYPE html>"));
    EXPECT_TRUE(saved.contains("<head><meta charset=\"utf-8\"><title>"));
    EXPECT_FALSE(saved.contains("windows-1252"));
    EXPECT_TRUE(LetterFile::decodeHtml(saved).contains(u"<p>Olá, ação</p>"_qs));
}

// In Ansi, writeText turns "\n" into "\r\n" and ends the file with CRLF, and readText reports the
// encoding it found.
TEST(LetterFile, SmsTextKeepsItsEncodingAndNeverLosesCharacters) {
    TempInstall install;
    const QString path = install.path(u"m.txt"_qs);
    ASSERT_TRUE(LetterFile::writeText(path, u"Parabéns\nJoão"_qs, TextEncoding::Ansi));
    EXPECT_EQ(install.readFile(u"m.txt"_qs), Ansi::encode(u"Parabéns\r\nJoão\r\n"_qs));
    const DecodedText back = LetterFile::readText(path);
    EXPECT_EQ(back.encoding, TextEncoding::Ansi);
    EXPECT_EQ(back.text, u"Parabéns\r\nJoão\r\n"_qs);

    // A character Windows-1252 lacks moves the file to UTF-8 with its mark.
    ASSERT_TRUE(LetterFile::writeText(path, u"Oi ✓"_qs, TextEncoding::Ansi));
    EXPECT_EQ(install.readFile(u"m.txt"_qs), QByteArray("\xEF\xBB\xBF") + u"Oi ✓\r\n"_qs.toUtf8());
    // A folder that does not exist makes writeText return false.
    EXPECT_FALSE(LetterFile::writeText(install.path(u"falta/m.txt"_qs), u"x"_qs, TextEncoding::Ansi));
}

// A file without a mark is UTF-8 only when its bytes are valid UTF-8 containing non-ASCII. Pure
// ASCII counts as Ansi.
TEST(LetterFile, SmsModelsWithoutAMarkAreUtf8OnlyWhenTheirBytesSaySo) {
    TempInstall install;
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
        TextEncoding encoding;
    };
    const QList<Case> cases{
        {"utf-8", u"Promoção “já”\r\n"_qs.toUtf8(), u"Promoção “já”\r\n"_qs, TextEncoding::Utf8WithoutMark},
        {"ascii", "Oi\r\n", u"Oi\r\n"_qs, TextEncoding::Ansi},
        {"windows-1252", Ansi::encode(u"Promoção\r\n"_qs), u"Promoção\r\n"_qs, TextEncoding::Ansi},
        // A lone accented letter in Windows-1252 is no UTF-8.
        {"windows-1252, one accent", Ansi::encode(u"Olá"_qs), u"Olá"_qs, TextEncoding::Ansi},
    };
    for (const Case& c : cases) {
        install.writeFile(u"m.txt"_qs, c.bytes);
        const DecodedText read = LetterFile::readText(install.path(u"m.txt"_qs));
        EXPECT_EQ(read.text, c.text) << c.name;
        EXPECT_EQ(read.encoding, c.encoding) << c.name;
    }
    // Saving keeps it UTF-8 without a mark.
    ASSERT_TRUE(
        LetterFile::writeText(install.path(u"m.txt"_qs), u"Promoção"_qs, TextEncoding::Utf8WithoutMark));
    // Saving as Utf8WithoutMark writes no mark and still adds the final CRLF.
    EXPECT_EQ(install.readFile(u"m.txt"_qs), u"Promoção\r\n"_qs.toUtf8());
}

// Only element names are upper-cased, both opening and closing. Attributes, text such as "a < b",
// quoted values and comments are untouched.
TEST(LetterMarkup, ElementNamesInUpperCaseOnly) {
    EXPECT_EQ(
        LetterMarkup::upperCaseElementNames(
            u"<body class=\"x\"><p>a < b</p><img src=\"/t/<p>.jpg\" alt='<i>'><!-- <b> --><br/></body>"_qs),
        u"<BODY class=\"x\"><P>a < b</P><IMG src=\"/t/<p>.jpg\" alt='<i>'><!-- <b> --><BR/></BODY>"_qs);
}

// bodyOf returns the BODY element from its opening tag to </BODY>, as written. A '>' inside a
// quoted attribute does not end the tag. Where the body has no explicit tag, the result is wrapped
// in a lower-case <body>. withBody replaces exactly that part, so bodyOf of its result gives back
// the new body.
TEST(LetterMarkup, TheBodyAsItsTextStands) {
    struct Case {
        QString document;
        QString body;
    };
    const QList<Case> cases{
        {u"<html><head><title>b</title></head>\r\n<BODY bgcolor=\"#fff\" title=\"a>b\">\r\n<P>x</P></BODY>\r\n</html>"_qs,
         u"<BODY bgcolor=\"#fff\" title=\"a>b\">\r\n<P>x</P></BODY>"_qs},
        // Without a BODY tag, what follows the head, as a browser reads it.
        {u"<p>Feliz Natal</p>\n"_qs, u"<body><p>Feliz Natal</p></body>"_qs},
        {u"<!DOCTYPE html><html><head><style>p{}</style></head><p>a</p></html>"_qs,
         u"<body><p>a</p></body>"_qs},
        // A BODY never closed ends with the document.
        {u"<html><body><p>a</p></html>"_qs, u"<body><p>a</p></body>"_qs},
        // Names that only begin like "body" are not it.
        {u"<bodyx>y</bodyx><body>z</body>"_qs, u"<body>z</body>"_qs},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LetterMarkup::bodyOf(c.document), c.body) << c.document.toStdString();
        EXPECT_EQ(LetterMarkup::bodyOf(LetterMarkup::withBody(c.document, u"<body>novo</body>"_qs)),
                  u"<body>novo</body>"_qs)
            << c.document.toStdString();
    }
    // The head and the closing tags around the replaced body are left as they were.
    EXPECT_EQ(LetterMarkup::withBody(u"<html><head><title>t</title></head><body>a</body></html>"_qs,
                                     u"<body>b</body>"_qs),
              u"<html><head><title>t</title></head><body>b</body></html>"_qs);
}

// editorBody keeps only the body and removes every -qt- property from style attributes, along with
// a leading blank in the value. Each p and li gets white-space:pre-wrap first, taking over the
// head's "p, li" rule. A ul gets nothing, and "-qt-x:" in text stays.
TEST(LetterMarkup, TheEditorsBodyLosesTheEditorsMarkers) {
    const QString editor =
        u"<!DOCTYPE HTML><html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">\n"
        u"p, li { white-space: pre-wrap; }\n</style></head><body style=\" font-family:'Sans'; "
        u"font-size:12pt;\">\n"
        u"<p style=\"-qt-paragraph-type:empty; margin-top:0px; -qt-block-indent:0; text-indent:0px;\"><br "
        u"/></p>\n"
        u"<ul style=\"margin-top: 0px; -qt-list-indent: 1;\"><li style=\"margin-left:40px;\">a  -qt-x: "
        u"b</li></ul>\n"
        u"<p align=\"center\" style=\"-qt-block-indent:0;\"><span style=\" font-weight:700;\">c</span></p></body></html>"_qs;
    EXPECT_EQ(
        LetterMarkup::editorBody(editor),
        u"<body style=\"font-family:'Sans'; font-size:12pt;\">\n"
        u"<p style=\"white-space:pre-wrap; margin-top:0px; text-indent:0px;\"><br /></p>\n"
        u"<ul style=\"margin-top: 0px;\"><li style=\"white-space:pre-wrap; margin-left:40px;\">a  -qt-x: "
        u"b</li></ul>\n"
        u"<p align=\"center\" style=\"white-space:pre-wrap;\"><span style=\"font-weight:700;\">c</span></p></body>"_qs);
}

// Only IMG sources are rewritten. File URLs become decoded local paths, and relative names resolve
// against the base URL, so "fotos/a%20b.jpg" becomes "/t/Cartas/Email/fotos/a b.jpg". Absolute
// paths, http, https and data sources are kept as they are.
TEST(LetterMarkup, PictureSourcesBecomePathsOnDisk) {
    struct Case {
        QString src;
        QString base;
        QString path;
    };
    const QString letter = u"file:///t/Cartas/Email/carta.html"_qs;
    const QList<Case> cases{
        {u"file:///home/ana/fotos/bolo%20de%20festa.jpg"_qs, letter, u"/home/ana/fotos/bolo de festa.jpg"_qs},
        // A relative name belongs to the letter's own folder (a new letter's is the letters' folder).
        {u"bolo.jpg"_qs, letter, u"/t/Cartas/Email/bolo.jpg"_qs},
        {u"fotos/a%20b.jpg"_qs, letter, u"/t/Cartas/Email/fotos/a b.jpg"_qs},
        {u"bolo.jpg"_qs, u"file:///t/Cartas/Email/"_qs, u"/t/Cartas/Email/bolo.jpg"_qs},
        {u"/abs/bolo.jpg"_qs, letter, u"/abs/bolo.jpg"_qs},
        {u"https://x/y.jpg"_qs, letter, u"https://x/y.jpg"_qs},
        {u"http://x/y.jpg"_qs, letter, u"http://x/y.jpg"_qs},
        {u"data:image/jpeg;base64,AAAA"_qs, letter, u"data:image/jpeg;base64,AAAA"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            LetterMarkup::imagePathsOnDisk(u"<P><IMG alt=\"x\" src=\""_qs + c.src + u"\"></P>", QUrl(c.base)),
            u"<P><IMG alt=\"x\" src=\""_qs + c.path + u"\"></P>")
            << c.src.toStdString();
    // An A element's href is left alone, even when it is a file URL.
    EXPECT_EQ(LetterMarkup::imagePathsOnDisk(u"<A href=\"file:///x\">x</A>"_qs, QUrl(letter)),
              u"<A href=\"file:///x\">x</A>"_qs);
}

// Only an IMG's JPEG file on this computer is attached, and an https:// picture stays a link;
// everything else is refused, naming it.
TEST(LetterMarkup, OnlyAJpegFileOrAnHttpsLinkMayGo) {
    TempInstall install;
    // Both files are named .jpg, but falsa.jpg holds PNG content, so the check goes by the
    // content.
    install.writeFile(u"fotos/bolo.jpg"_qs, QByteArray("\xFF\xD8\xFF\xE0", 4) + "JFIF");
    install.writeFile(u"fotos/falsa.jpg"_qs, QByteArray("\x89PNG\r\n\x1a\n", 8));
    // A settings file holding a password, used below as a picture source that must be refused.
    install.writeFile(u"confNotificacao.ini"_qs, "[EMAIL]\r\nSenha=x\r\n");
    const QString ini = install.path(u"confNotificacao.ini"_qs);
    struct Case {
        QString html;
        QString refusedName; // empty: the letter may go
    };
    const QList<Case> cases{
        {u"<P>sem imagem</P>"_qs, QString()},
        {u"<IMG src=\""_qs + install.path(u"fotos/bolo.jpg"_qs) + u"\">", QString()},
        {u"<IMG src=\"https://loja.example/bolo.jpg\">"_qs, QString()},
        // A source of another element is never attached.
        {u"<SCRIPT src=\""_qs + ini + u"\"></SCRIPT>", QString()},
        {u"<IMG src=\""_qs + QUrl::fromLocalFile(ini).toString() + u"\" style=\"display:none\">", ini},
        {u"<IMG src=\""_qs + install.path(u"fotos/falsa.jpg"_qs) + u"\">",
         install.path(u"fotos/falsa.jpg"_qs)},
        {u"<IMG src=\""_qs + install.path(u"fotos/sumiu.jpg"_qs) + u"\">",
         install.path(u"fotos/sumiu.jpg"_qs)},
        {u"<IMG src=\""_qs + install.path(u"fotos"_qs) + u"\">", install.path(u"fotos"_qs)},
        {u"<IMG src=\"http://loja.example/bolo.jpg\">"_qs, u"http://loja.example/bolo.jpg"_qs},
        {u"<IMG src=\"data:image/jpeg;base64,/9j/\">"_qs, u"data:image/jpeg;base64,/9j/"_qs},
        {u"<IMG src=\"bolo.jpg\">"_qs, u"bolo.jpg"_qs},
    };
    for (const Case& c : cases) {
        // Empty means the letter may go. Otherwise the message names the source as the refused
        // picture. For a file URL, such as the hidden IMG pointing at the ini, the name is the
        // local path.
        const QString refusal = LetterMarkup::recusaAnexo(c.html);
        if (c.refusedName.isEmpty()) {
            EXPECT_TRUE(refusal.isEmpty()) << c.html.toStdString() << " " << refusal.toStdString();
        } else {
            EXPECT_TRUE(refusal.startsWith(u"A imagem \""_qs + c.refusedName + u"\" não pode ser enviada: "))
                << c.html.toStdString() << " " << refusal.toStdString();
        }
    }
}

// More than one IMG is refused first, whatever the letter case and before any extension is
// checked. A single picture that is not .jpg is refused too, even a .GIF named only in plain text.
TEST(LetterMarkup, PicturesRefused) {
    const QString two = QStringLiteral(u"Não é possível inserir mais de uma imagem!");
    const QString jpg = QStringLiteral(u"Para exportação html é permitido apenas imagem com extensão .jpg!");
    EXPECT_EQ(LetterMarkup::recusaImagens(u"<IMG src=\"a.jpg\"><IMG src=\"b.jpg\">"_qs), two);
    EXPECT_EQ(LetterMarkup::recusaImagens(u"<img src=\"a.png\"><IMG src=\"b.jpg\">"_qs), two);
    EXPECT_EQ(LetterMarkup::recusaImagens(u"<IMG src=\"/f/FOTO.png\">"_qs), jpg);
    EXPECT_EQ(LetterMarkup::recusaImagens(u"<P>veja o arquivo x.GIF</P>"_qs), jpg);
    EXPECT_TRUE(LetterMarkup::recusaImagens(u"<IMG src=\"/f/bolo.jpg\">"_qs).isEmpty());
}
