#pragma once

#include "ManualClock.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"
#include "common/history/HistoryFiles.h"
#include "common/history/HistoryReader.h"
#include "common/text/TextRoutines.h"
#include "relay/app/RelayEngine.h"
#include "relay/app/TfrmPrincipalWS.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

// Behaves as the engine does towards the relay: a number too short to become a WhatsApp id makes
// Send and SendFile throw; an attachment that is missing, empty or unreadable is not taken;
// everything the page takes is recorded. `pageTakes` false plays a page that does not take
// anything (NotTaken), `pageRefuses` one that answers that it did not take it; `pageFor` sets how
// the page treats one destination number, Late being a call that is still running when the wait
// ends: its answer comes with answerLate().
class FakeRelayEngine final : public RelayEngine {
public:
    struct Sent {
        QString number; // as the hand-off wrote it: a WhatsApp id goes back to area code and number
        QString text;   // the message, or the file for SendFile
        QString to;     // exactly as the relay gave it
    };
    // "551187654321@c.us" as "1187654321": the form the hand-off files carry.
    static QString plain(const QString& number) {
        if (!number.endsWith(u"@c.us"))
            return number;
        const QString digits = number.left(number.indexOf(u'@'));
        return digits.startsWith(u"55") && (digits.size() == 12 || digits.size() == 13) ? digits.mid(2)
                                                                                        : digits;
    }
    enum class Page { Takes, NotTaken, Refuses, Late };

    bool Auth() override { return connected; }
    bool reconnecting() const override { return recovering; }
    void FormQrCodeStart() override {
        ++qrStarts;
        if (!browserFails.isEmpty() && onBrowserCannotStart)
            onBrowserCannotStart(browserFails);
        if (failQrStart)
            throw std::runtime_error("Console ainda não obteve os comandos de INJECT JS");
    }
    bool FormQrCodeShowing() const override { return qrShowing; }
    void showFormQrCode() override { qrShowing = true; }
    QString MyNumber() const override { return myNumber; }
    SendAnswer Send(const QString& number, const QString& message, const QString&) override {
        check(number);
        ++sendCalls;
        ++callsFor[plain(number)];
        if (whilePageIsAsked)
            std::exchange(whilePageIsAsked, {})();
        return answer({plain(number), message, number}, texts);
    }
    SendAnswer SendFile(const QString& number, const QString& fileName, const QString& message) override {
        if (throwOnSendFile)
            throw std::runtime_error("engine failure");
        check(number);
        EXPECT_TRUE(message.isEmpty());
        ++sendCalls;
        ++callsFor[fileName];
        if (whilePageIsAsked)
            std::exchange(whilePageIsAsked, {})();
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly) || file.readAll().isEmpty())
            return SendAnswer::of(PageOutcome::NotTaken);
        return answer({plain(number), fileName, number}, files);
    }
    // Answers at once unless the page is told not to: an id in `noAccount` has none.
    void NewCheckIsValidNumber(const QString& id) override {
        checksAsked.append(id);
        if (answersChecks && onNumberChecked)
            onNumberChecked(id, !noAccount.contains(id));
    }
    void CheckDelivered() override { ++deliveryChecks; }
    void reportDelivery(const DeliveryReport& report) {
        if (onDeliveryReport)
            onDeliveryReport(report);
    }
    // The page answers the calls that were still running; taken ones are recorded.
    void answerLate(PageOutcome outcome) {
        for (const Running& running : std::exchange(late, {})) {
            if (outcome == PageOutcome::Taken)
                (running.file ? files : texts).append(running.sent);
            running.answer.give(outcome);
        }
    }
    // The page answers with the messages of `unread` that are still unread, as the real page does
    // (later, from its console callback).
    void GetUnReadMessages() override {
        ++unreadReads;
        if (onUnreadMessages && !unread.isEmpty())
            onUnreadMessages(unread);
    }
    void Logtout() override { ++logouts; }
    void Disconnect() override { ++disconnects; }
    void ShutDown() override { ++shutdowns; }
    bool consoleExists() const override { return console; }
    void showConsole() override {
        console = true;
        consoleVisible = true;
    }
    void hideConsole() override { consoleVisible = false; }
    void setConsoleCaption(const QString& caption) override { consoleCaption = caption; }
    void hideConsoleTopPanel() override { topPanelHidden = true; }

    // The browser crashed under a connected session and is being brought back (or is back).
    void setReconnecting(bool on) {
        recovering = on;
        connected = !on;
        if (onReconnecting)
            onReconnecting();
    }
    void reportMyNumber(const QString& number) {
        myNumber = number;
        if (onGetMyNumber)
            onGetMyNumber();
    }

    bool connected = false;
    bool recovering = false;
    bool failQrStart = false;
    // The browser cannot run, for this reason: said when the QR code is to come up.
    QString browserFails;
    bool qrShowing = false;
    bool throwOnSendFile = false;
    bool pageTakes = true;
    bool pageRefuses = false;
    QHash<QString, Page> pageFor; // by number
    QHash<QString, int> callsFor; // by number for texts, by file for attachments
    // Runs once, during the next Send, as events do while the real engine waits for the page.
    std::function<void()> whilePageIsAsked;
    int sendCalls = 0;
    QList<UnreadMessage> unread;
    int unreadReads = 0;
    bool console = false;
    bool consoleVisible = false;
    bool topPanelHidden = false;
    int qrStarts = 0;
    int logouts = 0;
    int disconnects = 0;
    int shutdowns = 0;
    QString myNumber;
    QString consoleCaption;
    bool answersChecks = true;
    QSet<QString> noAccount; // ids
    QStringList checksAsked;
    int deliveryChecks = 0;
    QList<Sent> texts;
    QList<Sent> files;

private:
    struct Running {
        SendAnswer answer;
        Sent sent;
        bool file;
    };
    SendAnswer answer(const Sent& sent, QList<Sent>& into) {
        const Page page = pageFor.value(sent.number, !pageTakes    ? Page::NotTaken
                                                     : pageRefuses ? Page::Refuses
                                                                   : Page::Takes);
        switch (page) {
        case Page::NotTaken:
            return SendAnswer::of(PageOutcome::NotTaken);
        case Page::Refuses:
            return SendAnswer::of(PageOutcome::Refused);
        case Page::Late: {
            const SendAnswer running;
            late.append({running, sent, &into == &files});
            return running;
        }
        case Page::Takes:
            break;
        }
        into.append(sent);
        return SendAnswer::of(PageOutcome::Taken);
    }
    QList<Running> late;

    static void check(const QString& number) {
        if (DeixaSoNumero(number).size() < 10)
            throw std::runtime_error("Número inválido");
    }
};

// A relay in a temporary installation with the hand-off folders, the installed marker and a
// notifier that keeps running.
class RelayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char16_t* folder : {u"EnvioWhats/Enviados", u"EnvioWhats/NaoEnviados", u"logs"})
            QDir().mkpath(install.path(QString::fromUtf16(folder)));
        install.writeFile(u"libcef.dll"_qs, "");
        makeWindow();
    }

    void makeWindow() {
        window.reset();
        engine = std::make_unique<FakeRelayEngine>();
        TfrmPrincipalWS::Processes processes{[this](const QString&) { return runningCopies; },
                                             [this] {
                                                 ProcessTable table;
                                                 if (notifierRuns)
                                                     table.append(ProcessRow{});
                                                 return table;
                                             }};
        window = std::make_unique<TfrmPrincipalWS>(install.folder(), *engine, clock, prompt, processes);
        window->intake().setErrorFolder(install.path(u"logs/"_qs));
        QObject::connect(window.get(), &TfrmPrincipalWS::quitRequested, [this] { ++quits; });
    }

    // The lines of the relay's history file of the clock's month.
    QList<History::Record> historyLines() const {
        return History::readFile(
                   History::filePath(install.folder(), window->history().origin(), clock.now().date()))
            .records;
    }
    QStringList historyEvents() const {
        QStringList found;
        for (const History::Record& r : historyLines())
            found.append(r.evento);
        return found;
    }

    // Starts the relay and lets the login complete: the intake is open afterwards.
    void startConnected() {
        ASSERT_TRUE(window->FormCreate());
        clock.advance(200);
        engine->connected = true;
        engine->reportMyNumber(u"551187654321"_qs);
        clock.advance(1000);
        ASSERT_NE(window->tmrVerificaArquivos().isActive(), window->filamensagem().isActive());
        engine->texts.clear(); // the connected notice
        engine->sendCalls = 0;
    }

    void handOff(const QString& name, const QByteArray& bytes) const {
        install.writeFile(u"EnvioWhats/"_qs + name, bytes);
    }
    QStringList filesIn(const QString& relative) const {
        return QDir(install.path(relative)).entryList(QDir::Files, QDir::Name);
    }
    // The files still waiting in the hand-off folder (the folders below and the relay's state file
    // are not counted).
    QStringList waiting() const {
        QStringList files = filesIn(u"EnvioWhats"_qs);
        files.removeAll(u"estado.ini"_qs);
        return files;
    }

    // Exactly one of intake and send loop runs.
    void expectOneLoopRunning() const {
        EXPECT_NE(window->tmrVerificaArquivos().isActive(), window->filamensagem().isActive());
    }

    TempInstall install;
    ManualClock clock;
    ScriptedPrompt prompt;
    std::unique_ptr<FakeRelayEngine> engine;
    std::unique_ptr<TfrmPrincipalWS> window;
    int runningCopies = 1;
    bool notifierRuns = true;
    int quits = 0;
};
