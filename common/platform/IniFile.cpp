/*
 * Applies the key-by-key INI rules to a list of lines. A section starts at the first header of its
 * name and runs to the next header, and key lines inside it are parsed only when asked for, so
 * valueIn, hasKeyIn and setValueIn see only that first section. Files are decoded whole by their
 * byte-order mark. update reads, edits and writes back through QSaveFile in the encoding it found,
 * with CR LF line ends.
 */
#include "common/platform/IniFile.h"

#include "common/text/TextEncoding.h"
#include "common/text/TextRoutines.h"

#include <QFile>
#include <QSaveFile>

#include <optional>

namespace {

// The section name of a "[name]" line, or nothing for any other line.
std::optional<QString> sectionName(const QString& line) {
    const QString t = trimBlanks(line);
    if (!t.startsWith(u'['))
        return std::nullopt;
    // A header with no closing bracket is no section; text after the bracket is ignored, so
    // "[Main] ; note" names Main.
    const qsizetype close = t.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return trimBlanks(QStringView(t).sliced(1, close - 1));
}

struct KeyLine {
    QString key;
    QString value;
};

std::optional<KeyLine> keyLine(const QString& line) {
    // The key ends at the first '=', so a value may itself hold '='; a line whose trimmed key
    // starts with ';' is a comment even when it has an '='.
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return std::nullopt;
    const QString key = trimBlanks(QStringView(line).left(eq));
    if (key.isEmpty() || key.startsWith(u';'))
        return std::nullopt;
    QString value = trimBlanks(QStringView(line).mid(eq + 1));
    // Only one outer pair of quotes goes after trimming: a value of x in quotes reads as x, two
    // quotes alone read as empty text, and a single quote stays.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.sliced(1, value.size() - 2);
    return KeyLine{key, value};
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index range [first, end) of the lines of the first section called `section`, or first = -1.
std::pair<qsizetype, qsizetype> sectionRange(const QStringList& lines, const QString& section) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const auto name = sectionName(lines[i]);
        if (!name || !sameName(*name, section))
            continue;
        // The body stops before the next header line or at the end of the list; a later section
        // with the same name is never searched.
        qsizetype end = i + 1;
        while (end < lines.size() && !sectionName(lines[end]))
            ++end;
        return {i + 1, end};
    }
    return {-1, -1};
}

std::optional<KeyLine> findKey(const QStringList& lines, const QString& section, const QString& key) {
    const auto [first, end] = sectionRange(lines, section);
    // Of several lines with the key, the first one wins.
    for (qsizetype i = first; first >= 0 && i < end; ++i) {
        auto kv = keyLine(lines[i]);
        if (kv && sameName(kv->key, key))
            return kv;
    }
    return std::nullopt;
}

} // namespace

QStringList IniFile::readLines(const QString& path) {
    QString ignored;
    return readLines(path, ignored);
}

QStringList IniFile::readLines(const QString& path, QString& error) {
    error.clear();
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = file.errorString();
        return {};
    }
    // The encoding found by decodeWithByteOrderMark is dropped here; only update keeps it for
    // writing back.
    return splitLines(decodeWithByteOrderMark(bytes).text);
}

QString IniFile::valueIn(const QStringList& lines, const QString& section, const QString& key) {
    const auto kv = findKey(lines, section, key);
    return kv ? kv->value : QString();
}

bool IniFile::hasKeyIn(const QStringList& lines, const QString& section, const QString& key) {
    return findKey(lines, section, key).has_value();
}

void IniFile::setValueIn(QStringList& lines, const QString& section, const QString& key,
                         const QString& value) {
    const QString entry = key + u'=' + value;
    const auto [first, end] = sectionRange(lines, section);
    // A missing section is appended, after one blank line unless the last line is already blank:
    // {"[A]", "k=1"} gains "", "[B]" and "key=v".
    if (first < 0) {
        if (!lines.isEmpty() && !trimBlanks(lines.last()).isEmpty())
            lines << QString();
        lines << u'[' + section + u']' << entry;
        return;
    }
    // The new key goes after the section's last non-blank line, ahead of any trailing blank lines;
    // in an empty section that line is the header, so the key goes right below it.
    qsizetype lastFilled = first - 1;
    for (qsizetype i = first; i < end; ++i) {
        const auto kv = keyLine(lines[i]);
        if (kv && sameName(kv->key, key)) {
            // The existing key keeps its own letter case; only its value and the blanks around '='
            // change.
            lines[i] = kv->key + u'=' + value;
            return;
        }
        if (!trimBlanks(lines[i]).isEmpty())
            lastFilled = i;
    }
    lines.insert(lastFilled + 1, entry);
}

QString IniFile::read(const QString& path, const QString& section, const QString& key) {
    return valueIn(readLines(path), section, key);
}

bool IniFile::write(const QString& path, const QString& section, const QString& key, const QString& value,
                    QString* error) {
    return update(
        path, [&](QStringList& lines) { setValueIn(lines, section, key, value); }, error);
}

bool IniFile::update(const QString& path, const std::function<void(QStringList& lines)>& edit,
                     QString* error) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    DecodedText text;
    QFile current(path);
    // A missing file is no failure: the edit starts from no lines, and the new file takes the
    // encoding a default DecodedText holds.
    if (current.exists()) {
        // Written back from what could not be read, every other setting would be lost.
        if (!current.open(QIODevice::ReadOnly))
            return fail(current.errorString());
        const QByteArray bytes = current.readAll();
        if (current.error() != QFileDevice::NoError)
            return fail(current.errorString());
        text = decodeWithByteOrderMark(bytes);
    }
    QStringList lines = splitLines(text.text);
    // The edit runs before anything is opened for writing, so an exception from it leaves the file
    // as it was.
    edit(lines);
    // QSaveFile replaces the file only on commit, so a failed open or commit leaves the old file
    // in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    file.write(encodeWithByteOrderMark(joinLinesCrLf(lines), text.encoding));
    if (!file.commit())
        return fail(file.errorString());
    return true;
}
