#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The six WhatsApp letters that a new installation starts with; the user may edit them later.
struct DefaultLetter {
    QString fileName;
    QStringList lines;
};

QList<DefaultLetter> defaultLetters();

// Writes every default letter that `folder` lacks, in the ANSI code page with CR LF line ends; an
// existing file is never touched. Returns the error text of the first write that failed, or empty.
QString writeMissingDefaultLetters(const QString& folder);
