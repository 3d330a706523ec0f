// Customers who reply that they want no more automatic messages, and those who want them back.

#include "RelayFixture.h"

#include "common/history/HistoryFiles.h"
#include "common/history/HistoryReader.h"
#include "common/history/OptOutList.h"
#include "common/platform/RelayStateFile.h"
#include "common/process/ProcessTable.h"
#include "common/text/HandOffFiles.h"
#include "relay/app/OptOutReplies.h"
#include "relay/app/ReplyText.h"

namespace {

using ReplyText::Pedido;

// Each case must come out of pedidoOf as given. A reply counts only when the whole reply, once
// trimmed of spaces, punctuation, quotes and emoji and with case and accents folded, is a leave or
// return phrase. A phrase inside a sentence, a typo, spaced letters, "não" alone or an empty reply
// gives Nenhum.
TEST(ReplyText, OnlyAReplyThatIsTheWholeRequestCounts) {
    const struct {
        const char16_t* text;
        Pedido pedido;
    } cases[] = {
        {u"SAIR", Pedido::Sair},         {u"  Sair! ", Pedido::Sair},
        {u"sáir", Pedido::Sair},         {u"\tsair\n", Pedido::Sair},
        {u"Parar.", Pedido::Sair},       {u"pare", Pedido::Sair},
        {u"Stop!!!", Pedido::Sair},      {u"cancelar", Pedido::Sair},
        {u"Descadastrar", Pedido::Sair}, {u"NÃO QUERO", Pedido::Sair},
        {u"não  quero!", Pedido::Sair},  {u"nao quero", Pedido::Sair},
        {u"SAIR 🙏", Pedido::Sair},       {u"\"sair\"", Pedido::Sair},
        {u"VOLTAR", Pedido::Voltar},     {u"voltar.", Pedido::Voltar},
        {u"Vôltar", Pedido::Voltar},     {u"sair agora", Pedido::Nenhum},
        {u"quero sair", Pedido::Nenhum}, {u"naoquero", Pedido::Nenhum},
        {u"não", Pedido::Nenhum},        {u"sairr", Pedido::Nenhum},
        {u"S A I R", Pedido::Nenhum},    {u"Bom dia! Meu boleto já foi enviado?", Pedido::Nenhum},
        {u"", Pedido::Nenhum},           {u"  !! ", Pedido::Nenhum},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(ReplyText::pedidoOf(text), c.pedido) << text.toStdString();
    }
    // Trace: "  Não  quero!! " loses its outer spaces and the "!!", its accent and its case, and
    // the double space collapses to one, giving "NAO QUERO".
    EXPECT_EQ(ReplyText::normalized(u"  Não  quero!! "), u"NAO QUERO"_qs);
}

// maria's account carries the ninth digit and joao's does not, so the filing test below covers
// matching in both directions.
const QString maria = u"5511912345678@c.us"_qs; // an account with the ninth digit
const QString joao = u"552187654321@c.us"_qs;   // an account under the eight-digit form

// reply builds an ordinary incoming message with both trailing flags false. The first test sets
// each flag on one entry, with the same "sair" text, and expects neither to land on the list.
UnreadMessage reply(const QString& id, const QString& from, const QString& body) {
    return {id, from, body, false, false};
}

class OptOutReplies_ : public RelayFixture {
protected:
    // Each history record is flattened to "evento destino" so a whole sequence compares as a plain
    // string list.
    QStringList events() const {
        QStringList list;
        for (const History::Record& r : historyLines())
            list.append(r.evento + u' ' + r.destino);
        return list;
    }
    // The opt-out file is read again from disk on each call, skipping lines fromLine rejects. The
    // checks therefore see what a restarted relay would load.
    QList<OptOut::Entry> optOutEntries() const {
        QList<OptOut::Entry> entries;
        History::forEachLine(install.path(History::optOutFile()), 0, [&](QByteArrayView line) {
            if (const auto entry = OptOut::fromLine(line))
                entries.append(*entry);
        });
        return entries;
    }
    QStringList textsTo(const QString& number) const {
        QStringList list;
        for (const auto& sent : engine->texts)
            if (sent.to == number)
                list.append(sent.text);
        return list;
    }
    // One call moves the fake clock by exactly one read interval, so each call triggers one read
    // of unread replies.
    void minute() { clock.advance(OptOutReplies::kReadIntervalMs); }
};

// A reply is acted on at once and answered once, however often the page reports it unread, and a
// restart remembers it.
TEST_F(OptOutReplies_, AReplyIsActedOnAndAnsweredOnceAcrossReadsAndARestart) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    const int readsAtStart = engine->unreadReads;
    EXPECT_GE(readsAtStart, 1); // read as soon as connected

    engine->unread = {reply(u"m1"_qs, maria, u"  Sair! "_qs),
                      reply(u"m0"_qs, u"5531987651234@c.us"_qs, u"Bom dia, e o meu boleto?"_qs),
                      {u"g1"_qs, u"120363025246125486@g.us"_qs, u"sair"_qs, false, true},
                      {u"me1"_qs, u"551187654321@c.us"_qs, u"SAIR"_qs, true, false}};
    // The page refuses the answer to maria, to show that the list entry and history event come
    // before, and do not depend on, delivery of the answer.
    engine->pageFor[FakeRelayEngine::plain(maria)] = FakeRelayEngine::Page::NotTaken;
    minute();
    EXPECT_EQ(engine->unreadReads, readsAtStart + 1);
    // On the list at once, though the page did not take the answer yet.
    const QList<OptOut::Entry> entries = optOutEntries();
    // Only maria's entry: the question about the boleto, the group message and the message with
    // the first flag set all leave the list alone.
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].numero, u"5511912345678"_qs);
    EXPECT_EQ(entries[0].id, maria);
    EXPECT_EQ(entries[0].acao, OptOut::acaoSair);
    EXPECT_EQ(entries[0].texto, u"Sair!"_qs);
    EXPECT_EQ(events(), QStringList{u"descadastrado 5511912345678"_qs});
    EXPECT_TRUE(engine->texts.isEmpty());

    // With the page accepting again, the pending answer goes out on the next read.
    engine->pageFor.remove(FakeRelayEngine::plain(maria));
    minute();
    EXPECT_EQ(textsTo(maria), QStringList{OptOutReplies::defaultRespostaSair()});
    // Three more reads, with m1 still reported unread, must not answer or record it again.
    for (int i = 0; i < 3; ++i)
        minute();
    EXPECT_EQ(textsTo(maria).size(), 1);
    EXPECT_EQ(optOutEntries().size(), 1);
    EXPECT_EQ(historyLines().size(), 1);
    // The state file counts the opt-out.
    const auto state = RelayStateFile::read(install.path(RelayStateFile::fileName())).state;
    ASSERT_TRUE(state.contagens24h);
    EXPECT_EQ(state.contagens24h->descadastrados, 1);

    // After a restart the page still reports the reply unread: nothing happens again.
    makeWindow();
    ASSERT_NO_FATAL_FAILURE(startConnected());
    engine->unread = {reply(u"m1"_qs, maria, u"  Sair! "_qs)};
    minute();
    minute();
    EXPECT_TRUE(textsTo(maria).isEmpty());
    EXPECT_EQ(optOutEntries().size(), 1);

    // A second request to leave is answered (with the shop's own text), and changes nothing.
    install.writeFile(u"confNotificacao.ini"_qs,
                      ansiLines({u"[WHATSAPP]"_qs, u"RespostaSair=Certo, você foi removido."_qs}));
    engine->unread.append(reply(u"m2"_qs, maria, u"PARE"_qs));
    minute();
    EXPECT_EQ(textsTo(maria), QStringList{u"Certo, você foi removido."_qs});
    EXPECT_EQ(optOutEntries().size(), 1);

    // VOLTAR takes the account off the list; from someone never on it, it is an ordinary reply.
    engine->unread = {reply(u"m3"_qs, maria, u"voltar"_qs), reply(u"m4"_qs, joao, u"VOLTAR"_qs)};
    minute();
    EXPECT_EQ(textsTo(maria).size(), 2);
    EXPECT_EQ(textsTo(maria).last(), OptOutReplies::defaultRespostaVoltar());
    EXPECT_TRUE(textsTo(joao).isEmpty());
    // Returning appends a second entry instead of deleting the first. optedOut still reads maria
    // as back on the list.
    ASSERT_EQ(optOutEntries().size(), 2);
    EXPECT_EQ(optOutEntries().last().acao, OptOut::acaoVoltar);
    EXPECT_EQ(events(), (QStringList{u"descadastrado 5511912345678"_qs, u"recadastrado 5511912345678"_qs}));
    EXPECT_FALSE(window->optOut().optedOut(maria));
}

// Nothing is read or answered while the session is not connected.
TEST_F(OptOutReplies_, NoReadingWhileTheBrowserIsBroughtBack) {
    ASSERT_NO_FATAL_FAILURE(startConnected());
    // While reconnecting, the timer fires but no read is made.
    engine->setReconnecting(true);
    const int reads = engine->unreadReads;
    engine->unread = {reply(u"m1"_qs, maria, u"sair"_qs)};
    minute();
    minute();
    EXPECT_EQ(engine->unreadReads, reads);
    EXPECT_TRUE(engine->texts.isEmpty());

    engine->setReconnecting(false);
    // Once reconnected and the own number is known, the pending reply is read within a second of
    // fake time, without waiting a full interval.
    engine->reportMyNumber(u"551187654321"_qs);
    clock.advance(1000);
    EXPECT_EQ(textsTo(maria).size(), 1);
}

// The account decides: a letter's ten-digit name reaches an account registered with or without
// the ninth digit. Letters to it are filed as not sent at once; documents still go.
TEST_F(OptOutReplies_, LettersToAnOptedOutAccountAreFiledNotSentDocumentsStillGo) {
    // Maria's letter is named with ten digits, without the ninth, yet it must match her
    // thirteen-digit account. History records the number as the letter spells it.
    const struct {
        QString account;
        QString letter;
        QString document; // the document's number as the ERP writes it
        QString historyNumber;
    } cases[] = {
        {maria, u"ANIVER1112345678.ini"_qs, u"(11) 91234-5678"_qs, u"551112345678"_qs},
        {joao, u"CONTAS2187654321.ini"_qs, u"21 8765-4321"_qs, u"552187654321"_qs},
    };
    ASSERT_NO_FATAL_FAILURE(startConnected());
    engine->unread = {reply(u"m1"_qs, maria, u"Não quero"_qs), reply(u"m2"_qs, joao, u"STOP"_qs)};
    minute();
    ASSERT_EQ(optOutEntries().size(), 2);
    // The two answers are dropped so that only the sends made below are counted.
    engine->texts.clear();

    install.writeFile(u"docs/nota.pdf"_qs, "%PDF");
    int n = 0;
    for (const auto& c : cases) {
        handOff(c.letter, "Parabens!\r\n");
        handOff(u"ArquivoEnvio_CAIXA01_maria_%1.ini"_qs.arg(++n),
                ansiLines(HandOff::documentFileLines(
                    {c.document, u"Sua nota"_qs, QString(), install.path(u"docs/nota.pdf"_qs)})));
    }
    handOff(u"ANIVER3133334444.ini"_qs, "Parabens!\r\n");
    // Twelve steps of eight seconds, 96 s of fake time, give the queue room to empty.
    for (int i = 0; i < 12; ++i)
        clock.advance(8000);
    EXPECT_TRUE(waiting().isEmpty()) << waiting().join(u' ').toStdString();

    const QStringList sent = filesIn(u"EnvioWhats/Enviados"_qs);
    // Both documents were sent, under their renamed form. Of the letters, only the one to the
    // account that never opted out is there.
    EXPECT_EQ(sent, (QStringList{u"ANIVER3133334444.ini"_qs, u"ArquivoEnvio_CAIXA01_maria_1.CAIXA01_maria"_qs,
                                 u"ArquivoEnvio_CAIXA01_maria_2.CAIXA01_maria"_qs}));
    EXPECT_EQ(engine->files.size(), 2); // both documents' attachments
    QStringList letters;
    for (const auto& text : engine->texts)
        if (text.text.startsWith(u"Parabens"))
            letters.append(text.number);
    EXPECT_EQ(letters, QStringList{u"3133334444"_qs});

    QList<History::Record> lines;
    for (const History::Record& line : historyLines())
        if (line.evento == History::eventoNaoEnviado)
            lines.append(line);
    ASSERT_EQ(lines.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.letter.toStdString());
        EXPECT_TRUE(filesIn(u"EnvioWhats/NaoEnviados"_qs).contains(c.letter));
        EXPECT_EQ(install.readFile(u"EnvioWhats/NaoEnviados/"_qs + c.letter + u".erro.txt"),
                  QByteArray("Cliente pediu para n\xE3o receber mensagens\r\n"));
        // No send attempt is recorded, since the letter is filed before any attempt is made.
        EXPECT_FALSE(window->attempts().find(SendAttempts::fileKey(c.letter)));
        const History::Record& line = lines[i];
        EXPECT_EQ(line.evento, History::eventoNaoEnviado);
        EXPECT_EQ(line.canal, History::canalWhatsApp);
        EXPECT_EQ(line.destino, c.historyNumber);
        EXPECT_EQ(line.arquivo, c.letter);
        EXPECT_EQ(line.motivo, u"Cliente pediu para não receber mensagens"_qs);
    }
    // Four files: the two refused letters and the .erro.txt written beside each.
    EXPECT_EQ(filesIn(u"EnvioWhats/NaoEnviados"_qs).size(), 4);
}

} // namespace
