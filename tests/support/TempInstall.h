#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away installation: <tmp>/QORVA/Sistemas/Notificacao/, the notifier's folder, with the
// ERP's folder above it.
class TempInstall {
public:
    TempInstall();

    // The notifier folder, with a trailing "/".
    QString folder() const { return m_folder; }
    // The folder above it, where the ERP runs from, with a trailing "/".
    QString erpFolder() const { return m_erpFolder; }
    QString path(const QString& relative) const { return m_folder + relative; }

    void writeFile(const QString& relative, const QByteArray& bytes) const;
    QByteArray readFile(const QString& relative) const;

private:
    QTemporaryDir m_root;
    QString m_folder;
    QString m_erpFolder;
};

// Helpers for fixtures written in the ERP's form: Windows-1252 text with CR LF line ends.
QByteArray ansiLines(const QStringList& lines);
