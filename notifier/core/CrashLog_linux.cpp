/*
 * Installs a handler for five fatal signals that writes one line, with the signal, the local time
 * and the last noted activity, to the log file if it already exists and to standard error, and
 * then raises the signal again. install fills the static path buffer, seeds a UTC offset, sets up
 * the alternate stack and registers the handler. noteActivity fills the activity slot that is not
 * current and only then publishes its index, so the handler always reads a finished slot. lineFor
 * builds the same line outside a crash.
 */
#include "notifier/core/CrashLog.h"

#include "common/text/AnsiCodec.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal handler reaches nothing but statics and may call nothing but async-signal-safe
// functions, so everything it writes is kept here ready as bytes: the path, and the activity in
// two slots, one written while the handler may read the other.
struct Activity {
    std::array<char, 240> text{};
    qint64 at = 0;            // seconds since the epoch
    int utcOffsetSeconds = 0; // the local time's offset then
};

// NUL-terminated encoded path; a zero first byte means no log is written.
std::array<char, 4096> logPath{};
std::array<Activity, 2> activities{};
// -1 until the first noteActivity; after that 0 or 1, the slot the handler reads.
std::atomic<int> currentActivity{-1};
std::array<char, 64 * 1024> alternateStack{};

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Appends to a fixed buffer; what does not fit is dropped.
class LineBuffer {
public:
    void text(const char* s) {
        while (*s && m_size < m_bytes.size())
            m_bytes[m_size++] = *s++;
    }
    // Collects the digits backwards, pads them with zeros up to width, then copies them reversed:
    // number(7, 2) gives "07". A longer number is never cut to width, and at most 20 digits are
    // kept, enough for any 64-bit magnitude.
    void number(qint64 value, int width = 1) {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        quint64 rest = negative ? quint64(-value) : quint64(value);
        do {
            digits[n++] = char('0' + rest % 10);
            rest /= 10;
        } while (rest > 0 && n < 20);
        while (n < width && n < 20)
            digits[n++] = '0';
        if (negative)
            text("-");
        while (n > 0 && m_size < m_bytes.size())
            m_bytes[m_size++] = digits[--n];
    }
    // "dd/MM/yyyy HH:mm:ss" of local seconds since the epoch, by the civil calendar.
    void dateTime(qint64 localSeconds) {
        // Floor division keeps times before the epoch on the right day: -1 gives days -1 and secs
        // 86399, that is 31/12/1969 23:59:59.
        qint64 days = localSeconds / 86400;
        qint64 secs = localSeconds % 86400;
        if (secs < 0) {
            secs += 86400;
            --days;
        }
        // Counts days from 1 March of year 0, so a leap day is the last day of its year, and an
        // era is 400 years, or 146097 days. For days 0: z 719468, era 4, doe 135080, yoe 369, doy
        // 306, mp 10, giving day 1, month 1, year 1970.
        const qint64 z = days + 719468;
        const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
        const qint64 doe = z - era * 146097;
        const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const qint64 mp = (5 * doy + 2) / 153;
        const qint64 day = doy - (153 * mp + 2) / 5 + 1;
        const qint64 month = mp < 10 ? mp + 3 : mp - 9;
        const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
        number(day, 2);
        text("/");
        number(month, 2);
        text("/");
        number(year, 4);
        text(" ");
        time(secs);
    }
    void time(qint64 secondsOfDay) {
        number(secondsOfDay / 3600, 2);
        text(":");
        number(secondsOfDay / 60 % 60, 2);
        text(":");
        number(secondsOfDay % 60, 2);
    }
    const char* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_size; }

private:
    std::array<char, 512> m_bytes{};
    std::size_t m_size = 0;
};

const char* signalName(int signalNumber) {
    switch (signalNumber) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "?";
    }
}

// The crash line; only async-signal-safe calls.
LineBuffer crashLine(int signalNumber) {
    LineBuffer line;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The slot is read once, so the offset and the activity come from the same slot; before any
    // activity, the offset that install stored in slot 0 is used.
    const int slot = currentActivity.load();
    const int utcOffset =
        slot >= 0 ? activities[std::size_t(slot)].utcOffsetSeconds : activities[0].utcOffsetSeconds;
    line.dateTime(qint64(now.tv_sec) + utcOffset);
    line.text(" Notificacao encerrado por erro fatal: sinal ");
    line.number(signalNumber);
    line.text(" (");
    line.text(signalName(signalNumber));
    line.text("); \xFAltima atividade: "); // Windows-1252, as the log
    if (slot < 0) {
        line.text("nenhuma");
    } else {
        const Activity& activity = activities[std::size_t(slot)];
        line.text(activity.text.data());
        line.text(" (");
        // The double modulo keeps the hour in range for negative sums: at plus offset of -3600
        // gives 82800, which is 23:00:00.
        line.time(((activity.at + activity.utcOffsetSeconds) % 86400 + 86400) % 86400);
        line.text(")");
    }
    return line;
}

// Loops over partial writes and gives up at the first write that returns 0 or less, leaving the
// rest unwritten.
void writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n <= 0)
            return;
        bytes += n;
        size -= std::size_t(n);
    }
}

void onFatalSignal(int signalNumber) {
    const LineBuffer line = crashLine(signalNumber);
    // The log is switched on by its presence: it is never created here.
    const int fd = logPath[0] ? ::open(logPath.data(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    if (fd >= 0) {
        writeAll(fd, line.data(), line.size());
        writeAll(fd, "\r\n", 2);
        ::close(fd);
    }
    writeAll(STDERR_FILENO, line.data(), line.size());
    writeAll(STDERR_FILENO, "\n", 1);
    // The handler was reset on entry: the signal, raised again, ends the program as it would have.
    ::raise(signalNumber);
}

// Keeps at most 239 bytes and always ends the text with a NUL, which LineBuffer::text needs in
// order to stop.
void copyInto(std::array<char, 240>& to, const QByteArray& from) {
    const std::size_t n = std::min<std::size_t>(std::size_t(from.size()), to.size() - 1);
    std::memcpy(to.data(), from.constData(), n);
    to[n] = '\0';
}

} // namespace

namespace CrashLog {

void install(const QString& logPath) {
    const QByteArray path = QFile::encodeName(logPath);
    const std::size_t n = std::min<std::size_t>(std::size_t(path.size()), ::logPath.size() - 1);
    std::memcpy(::logPath.data(), path.constData(), n);
    ::logPath[n] = '\0';
    // Slot 0 carries this offset so that a crash before any activity still prints local time.
    activities[0].utcOffsetSeconds = QDateTime::currentDateTime().offsetFromUtc();

    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    ::sigaltstack(&stack, nullptr); // a stack overflow is caught too

    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_ONSTACK runs the handler on the alternate stack set up above; SA_RESETHAND makes a second
    // fatal signal inside the handler take the default action.
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int signalNumber : fatalSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

void noteActivity(const QString& activity) {
    // Picks the slot that is not current: 0 when current is -1 or 1, and 1 when it is 0. The final
    // store publishes the slot only once it is complete, and line breaks become spaces so the
    // crash line stays on one line.
    const int next = currentActivity.load() == 0 ? 1 : 0;
    Activity& slot = activities[std::size_t(next)];
    const QDateTime now = QDateTime::currentDateTime();
    copyInto(slot.text, Ansi::encode(QString(activity).replace(u'\r', u' ').replace(u'\n', u' ')));
    slot.at = now.toSecsSinceEpoch();
    slot.utcOffsetSeconds = now.offsetFromUtc();
    currentActivity.store(next);
}

QString activity() {
    const int slot = currentActivity.load();
    return slot < 0 ? QString() : Ansi::decode(activities[std::size_t(slot)].text.data());
}

// The same bytes the handler writes, without the line end.
QByteArray lineFor(int signalNumber) {
    const LineBuffer line = crashLine(signalNumber);
    return QByteArray(line.data(), qsizetype(line.size()));
}

} // namespace CrashLog
