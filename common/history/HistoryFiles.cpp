/*
 * Builds the paths of the history kept under an installation: one folder per month named
 * "yyyy-MM", and in it one ".jsonl" file per writer, named from its origin. Lines are appended
 * with a single unbuffered write, creating the month folder on first use. allFiles lists every
 * writer's file, oldest month first. Writer fixes the installation and origin, files each record
 * under the month of its own time, and prunes only its own file from old months.
 */
#include "common/history/HistoryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace History {

namespace {

// Only ASCII letters, digits, "-" and "_" survive; "PC 01" becomes "PC_01", and an accented letter
// such as "ã" also becomes "_".
QString safeName(const QString& text) {
    QString name = text;
    for (QChar& c : name) {
        const bool allowed = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                             (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
        if (!allowed)
            c = u'_';
    }
    return name;
}

// Built once and shared; folders not shaped like four digits, a dash and two digits are ignored by
// both listing and pruning.
const QRegularExpression& monthPattern() {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    return pattern;
}

} // namespace

QString folder() {
    return QStringLiteral("Historico/");
}

QString monthFolderName(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM"));
}

QString optOutFile() {
    return folder() + QStringLiteral("descadastros.jsonl");
}

QString notifierOrigin(const QString& computer, const QString& user) {
    return safeName(computer) + u'-' + safeName(user);
}

QString relayOrigin(const QString& computer) {
    return QStringLiteral("relay-") + safeName(computer);
}

QString filePath(const QString& installation, const QString& origin, const QDate& day) {
    return installation + folder() + monthFolderName(day) + u'/' + origin + QStringLiteral(".jsonl");
}

// Invalid firstMonth leaves first empty, and every name compares at least as large as the empty
// string, so all months pass.
QStringList allFiles(const QString& installation, const QDate& firstMonth) {
    const QDir root(installation + folder());
    QStringList months = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    const QString first = firstMonth.isValid() ? monthFolderName(firstMonth) : QString();
    QStringList files;
    for (const QString& month : std::as_const(months)) {
        // Plain string comparison works because zero-padded "yyyy-MM" sorts like the dates it
        // names: "2025-09" < "2025-10".
        if (!monthPattern().match(month).hasMatch() || month < first)
            continue;
        const QDir monthDir(root.filePath(month));
        for (const QString& name : monthDir.entryList({QStringLiteral("*.jsonl")}, QDir::Files, QDir::Name))
            files.append(monthDir.filePath(name));
    }
    return files;
}

bool appendLine(const QString& path, QByteArrayView line, QString* error) {
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QFileInfo info(path);
    // The month folder may not exist yet when the first record of a new month arrives.
    if (!QDir().mkpath(info.absolutePath()))
        return fail(QStringLiteral("a pasta %1 não pôde ser criada")
                        .arg(QDir::toNativeSeparators(info.absolutePath())));
    QFile file(path);
    // Unbuffered: the line goes to the system in one write, so a line is whole or absent.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return fail(file.errorString());
    if (file.write(line.data(), line.size()) != line.size())
        return fail(file.errorString());
    return true;
}

Writer::Writer(QString installation, QString origin)
    : m_installation(std::move(installation))
    , m_origin(std::move(origin)) {}

bool Writer::append(const Record& record, QString* error) {
    // The month comes from the record's own time, so a record dated last month goes to last
    // month's file.
    return appendLine(filePath(m_installation, m_origin, record.quando.date()), toLine(record), error);
}

void Writer::removeOldMonths(const QDate& today) {
    // With today 2026-03-15, oldestKept is 2025-03-01: "2025-02" is pruned, "2025-03" and later
    // are kept.
    const QDate oldestKept = QDate(today.year(), today.month(), 1).addMonths(-12);
    const QDir root(m_installation + folder());
    for (const QString& month : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto match = monthPattern().match(month);
        if (!match.hasMatch())
            continue;
        const QDate first(match.captured(1).toInt(), match.captured(2).toInt(), 1);
        // Skips names that match the pattern but are no real month, such as "2025-13".
        if (!first.isValid() || first >= oldestKept)
            continue;
        QDir monthDir(root.filePath(month));
        monthDir.remove(m_origin + QStringLiteral(".jsonl"));
        root.rmdir(month); // only when no other writer's file is left in it
    }
}

} // namespace History
