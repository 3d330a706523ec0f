// The window "Histórico de envios" over thirteen months of a busy installation: ten notifiers and
// one relay, 600,000 lines in all, written here first. Prints key=value figures:
//   customer_ms      one customer's history, from opening the window to every row shown
//   first_screen_ms  every customer, from opening the window to its first screen of rows
//   everyone_ms      every customer, until every line has been read
//   peak_rss_kib     the process's peak resident memory (the generated lines are not kept)
// Usage: bench_history_window [lines]   (default 600000)
#include "LoggingPrompt.h"

#include "common/history/HistoryFiles.h"
#include "common/history/HistoryRecord.h"
#include "common/platform/Clock.h"
#include "notifier/history/HistoryScan.h"
#include "notifier/historywindow/TfrmHistorico.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

// Writes a synthetic thirteen-month history into a temporary installation, then times how it is
// read back. MonthWriter gathers one month's lines per origin in memory and appends each origin's
// file once. writeInstallation draws customers, stations and channels from a fixed-seed generator,
// so every run writes the same lines. main times a bare HistoryScan first, then the window for one
// customer and for everyone, and prints the figures together with the peak resident memory.
Q_LOGGING_CATEGORY(lcBench, "qorva.bench")

namespace {

constexpr int kNotifiers = 10;
constexpr int kCustomers = 20'000;
constexpr int kMonths = 13;

QString number(int customer) {
    // Eight zero-padded digits after the prefix: customer 42 gives 80000294, so the number is
    // 5511980000294.
    return QStringLiteral("55119%1").arg(80000000 + customer * 7, 8, 10, QLatin1Char('0'));
}

// Lines of one month, written file by file at the end of the month.
class MonthWriter {
public:
    MonthWriter(QString installation, QDate month)
        : m_installation(std::move(installation))
        , m_month(month) {}
    void add(const QString& origin, const History::Record& record) {
        // Lines are only buffered here; nothing reaches the disk until flush.
        m_files[origin] += History::toLine(record);
    }
    bool flush() {
        for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
            const QString path = History::filePath(m_installation, it.key(), m_month);
            // Stops at the first failed file and skips the clear, so the lines of files not yet
            // written stay buffered.
            if (!History::appendLine(path, it.value()))
                return false;
        }
        m_files.clear();
        return true;
    }

private:
    QString m_installation;
    QDate m_month;
    QHash<QString, QByteArray> m_files;
};

// About half of the lines are WhatsApp letters (five lines each), the rest e-mail and SMS.
qint64 writeInstallation(const QString& installation, const QDate& today, qint64 lines) {
    // 600,000 lines give 46,153 per month; the loops below may overshoot that by up to four lines,
    // so the returned count is the true total.
    const qint64 perMonth = lines / kMonths;
    // The first day of the month twelve months back, so the thirteenth month is the current one.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-(kMonths - 1));
    quint32 seed = 12345;
    const auto next = [&seed](quint32 range) {
        // A linear congruential step; the low 8 bits are dropped before the modulo.
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % range;
    };
    qint64 written = 0;
    int letter = 0;
    for (int m = 0; m < kMonths; ++m) {
        const QDate month = first.addMonths(m);
        // The current month is only spread over the days up to today.
        const int days = month == QDate(today.year(), today.month(), 1) ? today.day() : month.daysInMonth();
        MonthWriter writer(installation, month);
        qint64 inMonth = 0;
        int step = 0;
        while (inMonth < perMonth) {
            const int customer = int(next(kCustomers));
            const int station = int(next(kNotifiers));
            const QString origin = QStringLiteral("CAIXA%1-user%1").arg(station);
            // Each iteration writes 3 lines on average (half write 5, half write 1), so about
            // perMonth/3 steps fill the month; the divisor spreads those steps across the days
            // once, and the modulo on the next line keeps the offset below the span.
            const qint64 secondOfMonth = qint64(step++) * days * 86400 / (perMonth / 3 + 1);
            const QDateTime when = QDateTime(month, QTime(8, 0)).addSecs(secondOfMonth % (days * 86400LL));
            History::Record r;
            r.quando = when;
            r.destino = number(customer);
            r.cliente = QStringLiteral("CLIENTE %1").arg(customer);
            r.estacao = QStringLiteral("CAIXA%1").arg(station);
            r.usuario = QStringLiteral("user%1").arg(station);
            // Values 0–4 are WhatsApp, 5–7 e-mail and 8–9 SMS.
            const quint32 kind = next(10);
            if (kind < 5) {
                r.canal = History::canalWhatsApp;
                r.evento = History::eventoEntregueAoRelay;
                r.arquivo = QStringLiteral("ANIVER") + r.destino.mid(2) + QStringLiteral(".ini");
                r.assunto = QStringLiteral("ANIVER 1");
                writer.add(origin, r);
                History::Record relay;
                relay.canal = History::canalWhatsApp;
                relay.destino = r.destino;
                relay.arquivo = r.arquivo;
                // The running letter counter keeps every relay id distinct, even for a customer
                // who gets several letters.
                relay.id = QStringLiteral("true_%1@c.us_%2").arg(r.destino).arg(++letter);
                const QLatin1StringView events[] = {History::eventoEnviado, History::eventoServidor,
                                                    History::eventoEntregue, History::eventoLido};
                int seconds = 6;
                for (const QLatin1StringView evento : events) {
                    relay.quando = when.addSecs(seconds);
                    relay.evento = evento;
                    writer.add(QStringLiteral("relay-LOJA"), relay);
                    // Each later event comes up to an hour after the previous one, so the events
                    // stay in order.
                    seconds += int(next(3600));
                }
                inMonth += 5;
            } else {
                r.canal = kind < 8 ? History::canalEmail : History::canalSms;
                if (r.canal == History::canalEmail)
                    r.destino = QStringLiteral("cliente%1@exemplo.com.br").arg(customer);
                // About one e-mail or SMS in twenty fails.
                r.evento = next(20) == 0 ? History::eventoNaoEnviado : History::eventoEnviado;
                if (r.evento == History::eventoNaoEnviado)
                    r.motivo = QStringLiteral("550 caixa postal inexistente");
                r.assunto = QStringLiteral(u"Feliz aniversário");
                writer.add(origin, r);
                inMonth += 1;
            }
        }
        if (!writer.flush())
            return -1;
        written += inMonth;
    }
    return written;
}

qint64 peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // readLine returns an empty array at the end of the file, which ends the loop.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Runs the event loop until `done` holds; false after a minute.
bool runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    // Polled every millisecond, because the condition depends on the window's state and no signal
    // reports a change to it.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    // The one-minute limit quits the loop; the final done() then reports whether the condition was
    // met in time.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // No loop is entered when the condition already holds.
    if (!done())
        loop.exec();
    return done();
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A non-numeric argument gives zero, which writes no lines.
    const qint64 lines = argc > 1 ? QByteArray(argv[1]).toLongLong() : 600'000;
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    // Setting QORVA_BENCH_KEEP leaves the generated files on disk to be inspected.
    root.setAutoRemove(!qEnvironmentVariableIsSet("QORVA_BENCH_KEEP"));
    const QString installation = root.path() + QStringLiteral("/Notificacao/");
    if (!root.autoRemove())
        std::fprintf(stderr, "installation kept in %s\n", qPrintable(installation));
    SystemClock clock;
    const qint64 written = writeInstallation(installation, clock.today(), lines);
    if (written < 0) {
        std::fprintf(stderr, "cannot write the history files\n");
        return 1;
    }
    // The reading and joining alone, without a window.
    QElapsedTimer scanTimer;
    scanTimer.start();
    {
        HistoryScan scan(installation, HistoryCustomer{});
        // The scan is never cancelled and its updates are dropped; only reading and joining are
        // timed.
        std::atomic_bool cancel = false;
        scan.loadAll([](HistoryUpdate) {}, cancel);
    }
    const qint64 scanMs = scanTimer.elapsed();
    LoggingPrompt prompt(lcBench());
    TfrmHistorico window(installation, clock, prompt);

    // One customer: every row on the screen.
    QElapsedTimer timer;
    timer.start();
    // Customer 42's number without its first two digits.
    window.openFor(HistoryCustomer{QStringLiteral("CLIENTE 42"), {number(42).mid(2)}, {}});
    if (!runUntil([&] { return !window.loading(); }))
        return 1;
    const qint64 customerMs = timer.elapsed();
    const int customerRows = window.rows().rowCount();
    // Hidden before reopening so the second opening starts from a closed window.
    window.hide();

    // Everyone: the first screen, then the rest.
    timer.restart();
    window.openFor(HistoryCustomer{});
    // Thirty rows count as the first screen.
    if (!runUntil([&] { return window.rows().rowCount() >= 30; }))
        return 1;
    const qint64 firstScreenMs = timer.elapsed();
    if (!runUntil([&] { return !window.loading(); }))
        return 1;
    // The timer is not restarted after the first screen, so this figure includes the first-screen
    // time.
    const qint64 everyoneMs = timer.elapsed();
    const int everyoneRows = window.rows().rowCount();

    std::printf("history_window lines=%lld customer_rows=%d customer_ms=%lld first_screen_ms=%lld "
                "everyone_rows=%d everyone_ms=%lld scan_ms=%lld peak_rss_kib=%lld\n",
                written, customerRows, customerMs, firstScreenMs, everyoneRows, everyoneMs, scanMs,
                peakResidentKiB());
    return 0;
}
