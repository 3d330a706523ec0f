// A relay run over a prepared installation, as fast as a manual clock allows, with an engine that
// appends every text and file it is handed to "entregues.log". The kill test ends it with SIGKILL
// at random moments and starts it again; it writes one line to stdout per step of its clock, so
// that the kills can fall in the middle of the work however slowly the machine starts it.
#include "IdleRelayEngine.h"
#include "RelayFixture.h"

#include <QApplication>

#include <cstdio>

namespace {

class LoggingEngine final : public IdleRelayEngine {
public:
    explicit LoggingEngine(const QString& logPath)
        : m_log(logPath) {
        m_log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
    }
    bool Auth() override { return true; }
    bool FormQrCodeShowing() const override { return true; }
    QString MyNumber() const override { return QStringLiteral("1187654321"); }
    void Send(const QString& number, const QString&, const QString&) override {
        if (DeixaSoNumero(number).size() < 10)
            throw std::runtime_error("Número inválido");
    }
    void SendFile(const QString&, const QString& fileName, const QString&) override {
        m_log.write(fileName.toUtf8() + '\n');
    }

private:
    QFile m_log;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    ManualClock clock;
    ScriptedPrompt prompt;
    LoggingEngine engine(folder + QStringLiteral("entregues.log"));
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
        std::fputs("step\n", stdout);
        std::fflush(stdout);
        QStringList handOff = QDir(window.Pasta()).entryList(QDir::Files);
        handOff.removeIf([](const QString& name) { return !HandOff::messageKindOf(name); });
        const bool handOffEmpty = handOff.isEmpty();
        if (handOffEmpty && !window.fila().nextWaiting() && window.tmrVerificaArquivos().isActive())
            return 0;
    }
}
