// A relay run over a prepared installation, as fast as a manual clock allows, with an engine that
// plays the page too: it appends every text and file the page takes to "entregues.log" (the
// record a WhatsApp Web stand-in keeps), and now and then does not take a message, at most once
// for each message over all the runs ("recusados.log"), so that the relay never has cause to give
// one up. The kill test
// ends it with SIGKILL at random moments and starts it again; it writes one line to stdout per
// step of its clock and around every hand-over, so that the kills fall in the middle of the work,
// also between the moment the page took a message and the moment the relay filed it.
#include "HandOffListing.h"
#include "IdleRelayEngine.h"
#include "RelayFixture.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QSet>

#include <cstdio>
#include <unistd.h>

namespace {

void step() {
    std::fputs("step\n", stdout);
    std::fflush(stdout);
}

class PageEngine final : public IdleRelayEngine {
public:
    PageEngine(const QString& folder, quint32 seed)
        : m_log(folder + QStringLiteral("entregues.log"))
        , m_refusedLog(folder + QStringLiteral("recusados.log"))
        , m_random(seed) {
        m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
        if (m_refusedLog.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : m_refusedLog.readAll().split('\n'))
                m_refused.insert(line);
            m_refusedLog.close();
        }
        m_refusedLog.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }
    bool Auth() override { return true; }
    bool FormQrCodeShowing() const override { return true; }
    QString MyNumber() const override { return QStringLiteral("1187654321"); }
    SendAnswer Send(const QString& number, const QString& message, const QString&) override {
        if (DeixaSoNumero(number).size() < 10)
            throw std::runtime_error("Número inválido");
        return take("text\t" + message.trimmed().toUtf8());
    }
    SendAnswer SendFile(const QString&, const QString& fileName, const QString&) override {
        return take("file\t" + fileName.toUtf8());
    }

private:
    SendAnswer take(const QByteArray& record) {
        step();
        ::usleep(1000);
        // One message in eight is not taken this time (a page that did not answer in time).
        if (m_random.bounded(8) == 0 && !m_refused.contains(record)) {
            m_refused.insert(record);
            m_refusedLog.write(record + '\n');
            return SendAnswer::of(PageOutcome::NotTaken);
        }
        m_log.write(record + '\n');
        step();
        ::usleep(1000);
        return SendAnswer::of(PageOutcome::Taken);
    }

    QFile m_log;
    QFile m_refusedLog;
    QSet<QByteArray> m_refused;
    QRandomGenerator m_random;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    ManualClock clock;
    ScriptedPrompt prompt;
    PageEngine engine(folder, QByteArray(argv[2]).toUInt());
    TfrmPrincipalWS window(folder, engine, clock, prompt,
                           {[](const QString&) { return 1; }, [] { return ProcessTable{ProcessRow{}}; }});
    window.intake().setErrorFolder(folder);
    if (!window.FormCreate())
        return 3;
    clock.advance(200);
    engine.onGetMyNumber();
    clock.advance(1000);
    for (;;) {
        clock.advance(500);
        step();
        const bool handOffEmpty = messagesIn(window.Pasta()).isEmpty();
        if (handOffEmpty && window.attempts().openRowCount() == 0 && window.tmrVerificaArquivos().isActive())
            return 0;
    }
}
