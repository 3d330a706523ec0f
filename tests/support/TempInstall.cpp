/*
 * Builds the temporary installation tree and its fixture files. Failing to create the folder or
 * write a file throws; a missing file reads as empty bytes.
 */
#include "TempInstall.h"

#include "common/text/AnsiCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <stdexcept>

TempInstall::TempInstall() {
    if (!m_root.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    m_erpFolder = m_root.path() + QStringLiteral("/QORVA/Sistemas/");
    m_folder = m_erpFolder + QStringLiteral("Notificacao/");
    QDir().mkpath(m_folder);
}

void TempInstall::writeFile(const QString& relative, const QByteArray& bytes) const {
    const QString full = path(relative);
    // Parent folders are created first, so nested relative paths work.
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a fixture file");
}

QByteArray TempInstall::readFile(const QString& relative) const {
    QFile file(path(relative));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray ansiLines(const QStringList& lines) {
    QByteArray out;
    // Each line is encoded and gets CR LF, the last line included.
    for (const QString& line : lines)
        out += Ansi::encode(line) + "\r\n";
    return out;
}
