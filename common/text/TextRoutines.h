#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Small text and phone routines shared by the checks, the list windows, the composers and the relay.

// Removes surrounding blanks: every character at or below the space at either end.
QString trimBlanks(QStringView text);
// The same, as a view into `text`.
QStringView trimmedBlanks(QStringView text);

// The date text of a line's first field (up to the first "|"), or empty text when it is no date.
QString ValidaData(QStringView line);

// The next "|"-separated field of `line` from `position`: it runs up to the next "|" or character
// below 32, which is consumed. Past the end of the line every call gives empty text.
QString MontaValor(QStringView line, qsizetype& position);

QString DeixaSoNumero(QStringView text);
QString removeString(QStringView text);

// Without surrounding blanks and without one leading "0".
QString RetiraZero(QStringView phone);

// Looks like a Brazilian mobile number with area code: ten or more characters, third one 6 to 9.
bool ValidaCelular(QStringView phone);

// The number as it names a WhatsApp hand-off file: area code and eight digits, or empty.
QString FormataTelefone(QStringView phone);

QString PrimeiroNome(QStringView name);

// Replaces every occurrence of `placeholder` in each line; the replacement is not searched again.
void FindReplace(const QString& placeholder, const QString& replacement, QStringList& lines);

// `S` in US-ASCII, as the system's best-fit conversion gives it: accents dropped (á → a, ç → c),
// typographic marks by their plain form (“ → ", – → -, … → ...), anything else → '?'.
QString RemoveAcento(const QString& S);
