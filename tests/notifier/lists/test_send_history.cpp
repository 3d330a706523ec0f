// What the notifier's sends write to its history file: a line per WhatsApp letter handed to the
// relay, per e-mail and per SMS, with what became of it; and a history that cannot be written,
// which stops no send and is named when the walk ends.
#include "FakeChannels.h"
#include "ListContextIn.h"
#include "ManualClock.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"
#include "ZenviaAnswers.h"

#include "common/history/HistoryFiles.h"
#include "common/history/HistoryReader.h"
#include "common/platform/IniFile.h"
#include "common/platform/UserError.h"
#include "common/text/HandOffFiles.h"
#include "notifier/composers/ComposerHistory.h"
#include "notifier/composers/EnvioEmail.h"
#include "notifier/composers/EnvioSms.h"
#include "notifier/core/DefaultLetters.h"
#include "notifier/core/SendHistory.h"
#include "notifier/lists/BirthdayList.h"
#include "notifier/lists/ReceivablesList.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Both go into every record and into the origin that names this notifier's own history file.
const QString kComputer = QStringLiteral("PC-LOJA");
const QString kUser = QStringLiteral("ana.caixa");

// Each test starts from a fresh installation with two birthday customers and two bills, and every
// list and send records into one SendHistory that shares the fixture's clock.
class SendHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(layOutLetterInstallation(install).isEmpty());
        install.writeFile(
            u"Aniversariantes.txt"_qs,
            ansiLines({u"13/12/2026|LOJA X"_qs, u"ANA LIMA|13/12/1990|11987654321|||ana@x.com"_qs,
                       u"CAIO|15/12/1980|21998887777|||caio@x.com"_qs, QString()}));
        install.writeFile(
            u"ContasaReceb.txt"_qs,
            ansiLines({u"13/12/2026|LOJA X"_qs,
                       u"12/12/2026|MARIA SOUZA|100,00|BOLETO|123|456|BANCO A|3|(11) 98765-4321"_qs,
                       u"13/12/2026|JOÃO PÉ|50,00|CHEQUE|9|10|BANCO B|9|11 3333-4444"_qs, QString()}));
        // The last SMS id used; the first message sent gets 42, and each message after it gets the
        // next number, refused batches included.
        IniFile::write(install.path(u"confNotificacao.ini"_qs), u"SMS"_qs, u"IDSMS"_qs, u"41"_qs);
    }

    // A list context like the plain one, but recording into the fixture's history.
    ListContext context() {
        ListContext ctx = listContextIn(install, carta, clock, prompt);
        ctx.history = history;
        return ctx;
    }

    // Every line of the installation's history, oldest file first.
    QList<History::Record> lines() const {
        QList<History::Record> out;
        // The files come in the order History::allFiles gives them; each must read with no
        // unreadable line.
        for (const QString& file : History::allFiles(install.folder())) {
            const History::ReadResult read = History::readFile(file);
            EXPECT_EQ(read.unreadable, 0) << file.toStdString();
            out += read.records;
        }
        return out;
    }

    // Where the history for this computer, this user and the clock's day goes, the only file the
    // sends may create.
    QString historyFile() const {
        return History::filePath(install.folder(), History::notifierOrigin(kComputer, kUser), clock.today());
    }

    QStringList handOffFiles() const {
        return QDir(install.path(HandOff::handOffFolder())).entryList(QDir::Files, QDir::Name);
    }

    // The SMS walk to three customers.
    void sendSms(EnvioSms& envio) {
        envio.assunto = u"Padrao"_qs;
        // Three recipients with bare eleven-digit numbers; their records carry them with 55 in
        // front.
        envio.envia(kSmsClientes, 3, u"Parabéns $$PRIM_NOME"_qs, u"LOJA X"_qs,
                    install.path(u"confNotificacao.ini"_qs), clock.today(), [] { return ContaSms{}; });
    }

    const QList<Destinatario> kSmsClientes{
        {u"JOSE"_qs, u"12/05/1980"_qs, QString(), u"11987654321"_qs},
        {u"JOÃO PÉ"_qs, u"13/12/1970"_qs, QString(), u"21998887777"_qs},
        {u"ANA"_qs, u"14/12/1990"_qs, QString(), u"31977776666"_qs},
    };

    TempInstall install;
    QStringList carta;
    ManualClock clock; // 13/12/2026 09:00
    ScriptedPrompt prompt;
    // Built after the clock, which it keeps a reference to, so the members must stay in this
    // order.
    SendHistory history{install.folder(), kComputer, kUser, clock};
};

// An expected record with the fixture's computer and user; the time is left empty because it is
// checked apart.
History::Record line(QLatin1StringView canal, QLatin1StringView evento, const QString& destino,
                     const QString& cliente, const QString& assunto, const QString& arquivo = {},
                     const QString& motivo = {}, const QString& id = {}) {
    History::Record r;
    r.canal = canal;
    r.evento = evento;
    r.destino = destino;
    r.cliente = cliente;
    r.assunto = assunto;
    r.arquivo = arquivo;
    r.motivo = motivo;
    r.id = id;
    r.estacao = kComputer;
    r.usuario = kUser;
    return r;
}

} // namespace

TEST_F(SendHistoryTest, EachChannelWritesWhatItSentAndWhatBecameOfIt) {
    using namespace History;
    const QDateTime start = clock.now();
    // WhatsApp: both lists hand letters to the relay.
    BirthdayList birthdays(context());
    birthdays.load();
    // ANA and CAIO go; ANA's record drops the ninth digit, as her file name does.
    birthdays.marcarTodos();
    birthdays.enviarWhatsApp();
    ReceivablesList receivables(context());
    receivables.load();
    // Only MARIA is sent; her subject is her letter's name, Modelo3Cob.
    receivables.model().setSelecao(0, 1);
    receivables.enviarWhatsApp();

    // E-mail: one taken, one refused by the server, then a walk without a connection.
    RecordingEmail email;
    email.failing = {u"Caio <caio@x.com>"_qs};
    const QList<Destinatario> emailClientes{{u"ANA LIMA"_qs, u"13/12/1990"_qs, u"ana@x.com"_qs, {}},
                                            {u"CAIO"_qs, u"15/12/1980"_qs, u"Caio <caio@x.com>"_qs, {}}};
    EnvioEmail(email, prompt, history)
        .envia(emailClientes, 2, u"<BODY>Oi</BODY>"_qs, u"Feliz Aniversário"_qs, {});
    RecordingEmail offline;
    offline.connected = false;
    // Without a connection, one line is written, for ANA, and CAIO gets none.
    EnvioEmail(offline, prompt, history).envia(emailClientes, 2, u"<BODY>Oi</BODY>"_qs, u"Oi"_qs, {});

    // SMS: the provider's status for each message of the batch, by its place; then a refused batch.
    RecordingSms sms;
    // Two statuses for three messages: JOSE's 000 is taken, JOÃO's 015 is not, and ANA, with no
    // status at her place, is not sent.
    sms.resposta = batchAnswer({u"000"_qs, u"015"_qs});
    EnvioSms envioSms(sms, prompt, history);
    sendSms(envioSms);
    RecordingSms refused;
    // A refused batch marks every one of its messages not sent, with the refusal as the reason and
    // ids 45 to 47.
    refused.recusa = u"Erro ao enviar SMS: {\"error\":\"Não autorizado\"}"_qs;
    EnvioSms envioRefused(refused, prompt, history);
    sendSms(envioRefused);

    const QString noStatus = u"o provedor não deu a situação desta mensagem"_qs;
    const QList<Record> expected{
        line(canalWhatsApp, eventoEntregueAoRelay, u"1187654321"_qs, u"ANA LIMA"_qs, u"ANIVER 1"_qs,
             u"ANIVER1187654321.ini"_qs),
        line(canalWhatsApp, eventoEntregueAoRelay, u"2198887777"_qs, u"CAIO"_qs, u"ANIVER 1"_qs,
             u"ANIVER2198887777.ini"_qs),
        line(canalWhatsApp, eventoEntregueAoRelay, u"1187654321"_qs, u"MARIA SOUZA"_qs, u"Modelo3Cob"_qs,
             u"CONTAS1187654321.ini"_qs),
        line(canalEmail, eventoEnviado, u"ana@x.com"_qs, u"ANA LIMA"_qs, u"Feliz Aniversário"_qs),
        line(canalEmail, eventoNaoEnviado, u"caio@x.com"_qs, u"CAIO"_qs, u"Feliz Aniversário"_qs, {},
             u"Erro ao enviar a mensagem: 550 recusado para Caio <caio@x.com>"_qs),
        line(canalEmail, eventoNaoEnviado, u"ana@x.com"_qs, u"ANA LIMA"_qs, u"Oi"_qs, {},
             u"Sem conexão com a Internet"_qs),
        line(canalSms, eventoEnviado, u"5511987654321"_qs, u"JOSE"_qs, u"Padrao"_qs, {}, {}, u"42"_qs),
        line(canalSms, eventoNaoEnviado, u"5521998887777"_qs, u"JOÃO PÉ"_qs, u"Padrao"_qs, {},
             u"015 - Data de agendamento inválida ou incorreta"_qs, u"43"_qs),
        line(canalSms, eventoNaoEnviado, u"5531977776666"_qs, u"ANA"_qs, u"Padrao"_qs, {}, noStatus,
             u"44"_qs),
        line(canalSms, eventoNaoEnviado, u"5511987654321"_qs, u"JOSE"_qs, u"Padrao"_qs, {}, refused.recusa,
             u"45"_qs),
        line(canalSms, eventoNaoEnviado, u"5521998887777"_qs, u"JOÃO PÉ"_qs, u"Padrao"_qs, {}, refused.recusa,
             u"46"_qs),
        line(canalSms, eventoNaoEnviado, u"5531977776666"_qs, u"ANA"_qs, u"Padrao"_qs, {}, refused.recusa,
             u"47"_qs),
    };
    const QList<Record> written = lines();
    ASSERT_EQ(written.size(), expected.size());
    // The first line takes the clock's time at the start.
    EXPECT_EQ(written[0].quando, start);
    EXPECT_GT(clock.now(), start) << "the letters waited on the injected clock";
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        Record got = written[i];
        // The injected clock's time, which the letters' waits move on.
        EXPECT_GE(got.quando, i == 0 ? start : written[i - 1].quando);
        EXPECT_LE(got.quando, clock.now());
        EXPECT_EQ(got.quando.offsetFromUtc(), clock.now().offsetFromUtc());
        got.quando = {};
        EXPECT_EQ(got, expected[i]) << toLine(written[i]).toStdString();
    }
    // Exactly one file, this computer and user's for the day.
    EXPECT_EQ(History::allFiles(install.folder()), QStringList{historyFile()}) << "one file of its own";
    // When the history is written, no message speaks of it.
    for (const ScriptedPrompt::Shown& shown : prompt.shown)
        EXPECT_FALSE(shown.text.contains(u"histórico"_qs)) << shown.text.toStdString();
}

TEST_F(SendHistoryTest, SmsCodesThatMeanTheProviderTookTheMessage) {
    // Only these five codes count as taken by the provider.
    for (const QString& code : {u"000"_qs, u"100"_qs, u"110"_qs, u"111"_qs, u"120"_qs})
        EXPECT_TRUE(ComposerHistory::smsTaken(code)) << code.toStdString();
    // Empty, unknown and non-numeric codes count as not taken.
    for (const QString& code : {QString(), u"002"_qs, u"013"_qs, u"130"_qs, u"145"_qs, u"990"_qs, u"x"_qs})
        EXPECT_FALSE(ComposerHistory::smsTaken(code)) << code.toStdString();
}

TEST_F(SendHistoryTest, AHistoryThatCannotBeWrittenStopsNoSendAndIsNamedAtTheEnd) {
    // The month's folder cannot be made: a file stands in its place.
    install.writeFile(u"Historico/2026-12"_qs, "not a folder");
    const QString failure = u"O histórico de envios não pôde ser gravado em "_qs + historyFile() +
                            u": a pasta "_qs + install.path(u"Historico/2026-12"_qs) +
                            u" não pôde ser criada";

    // One send to try against the broken history: run returns how many messages went, and closing
    // is the message the walk must end with.
    struct Walk {
        const char* name;
        std::function<int()> run; // what went out
        int expectedSent;
        QString closing;
    };
    RecordingEmail email;
    RecordingSms sms;
    sms.resposta = batchAnswer({u"000"_qs, u"000"_qs, u"000"_qs});
    // Loaded once and reused by the WhatsApp walk.
    BirthdayList birthdays(context());
    birthdays.load();
    const QList<Walk> walks{
        {"whatsapp",
         [&] {
             birthdays.marcarTodos();
             birthdays.enviarWhatsApp();
             // Two letters, ANA's and CAIO's.
             return int(handOffFiles().size());
         },
         2, u"Mensagens enviadas!"_qs},
        {"email",
         [&] {
             EnvioEmail envio(email, prompt, history);
             envio.envia({{u"ANA"_qs, {}, u"ana@x.com"_qs, {}}, {u"CAIO"_qs, {}, u"caio@x.com"_qs, {}}}, 2,
                         u"<BODY>x</BODY>"_qs, u"A"_qs, {});
             return int(email.sent.size());
         },
         2, u"Email(s) enviado(s)!"_qs},
        {"sms",
         [&] {
             EnvioSms envio(sms, prompt, history);
             sendSms(envio);
             return sms.quantidade;
         },
         3, u"SMS(s) enviado(s)!"_qs},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        prompt.shown.clear();
        // The failure to write stops no message.
        EXPECT_EQ(walk.run(), walk.expectedSent) << "every message still went";
        ASSERT_FALSE(prompt.shown.isEmpty());
        const auto closing = std::find_if(prompt.shown.cbegin(), prompt.shown.cend(),
                                          [&](const auto& s) { return s.text.startsWith(walk.closing); });
        ASSERT_NE(closing, prompt.shown.cend());
        // The failure follows the closing message after two "\r", and the icon becomes a warning.
        EXPECT_EQ(closing->text, walk.closing + u"\r\r" + failure);
        EXPECT_EQ(closing->icon, Prompt::Icon::Warning);
    }
    // Nothing reached the history.
    EXPECT_TRUE(lines().isEmpty());

    // A walk that ends in an error still names the history in its error.
    ReceivablesList receivables(context());
    receivables.load();
    // MARIA's letter 3 goes first; JOÃO's missing letter 9 then throws.
    receivables.marcarTodos(); // the second bill's letter 9 has no file
    try {
        receivables.enviarWhatsApp();
        ADD_FAILURE() << "the missing letter stops the walk";
    } catch (const std::exception& e) {
        const QString text = UserError::textOf(e);
        EXPECT_TRUE(text.startsWith(u"Não foi possível abrir o modelo de carta"_qs)) << text.toStdString();
        // The error also ends with the history's failure.
        EXPECT_TRUE(text.endsWith(u"\r\r"_qs + failure)) << text.toStdString();
    }
    // The letter handed off before the error stays.
    EXPECT_TRUE(handOffFiles().contains(u"CONTAS1187654321.ini"_qs));

    // Once the folder can be made, the next walk writes again and says nothing of the history.
    QFile::remove(install.path(u"Historico/2026-12"_qs));
    prompt.shown.clear();
    EnvioEmail(email, prompt, history)
        .envia({{u"ANA"_qs, {}, u"ana@x.com"_qs, {}}}, 1, u"<BODY>x</BODY>"_qs, u"A"_qs, {});
    ASSERT_EQ(prompt.shown.size(), 1);
    // No warning and no mention of the history once it can be written.
    EXPECT_EQ(prompt.shown[0].text, u"Email(s) enviado(s)!"_qs);
    EXPECT_EQ(lines().size(), 1);
}

TEST_F(SendHistoryTest, AWalkRemovesItsOwnMonthsOlderThanThirteen) {
    const QString origin = History::notifierOrigin(kComputer, kUser);
    // With the clock on 12/2026, 2025-12 is the thirteenth month counting back, so it stays, and
    // 2025-11 is older and goes.
    for (const QString& month : {u"2025-11"_qs, u"2025-12"_qs})
        install.writeFile(u"Historico/"_qs + month + u'/' + origin + u".jsonl", "{}\n");
    // Another computer's file in the old month, which the walk must leave alone.
    install.writeFile(u"Historico/2025-11/OUTROPC-joao.jsonl"_qs, "{}\n");
    RecordingEmail email;
    // A single e-mail send is enough to clear the old months.
    EnvioEmail(email, prompt, history)
        .envia({{u"ANA"_qs, {}, u"ana@x.com"_qs, {}}}, 1, u"<BODY>x</BODY>"_qs, u"A"_qs, {});
    EXPECT_FALSE(QFile::exists(install.path(u"Historico/2025-11/"_qs + origin + u".jsonl")));
    EXPECT_TRUE(QFile::exists(install.path(u"Historico/2025-11/OUTROPC-joao.jsonl"_qs))) << "not its own";
    EXPECT_TRUE(QFile::exists(install.path(u"Historico/2025-12/"_qs + origin + u".jsonl"))) << "13th month";
}
