#pragma once

#include <QString>
#include <QTime>

// Passwords kept in confNotificacao.ini ("Senha" of the sections EMAIL and SMS) are stored as the
// hexadecimal text of a scrambled, time-framed copy. This is obfuscation against a glance over the
// shoulder, not encryption: it uses no key.

// Swaps every character for its partner in the password alphabets, after removing leading and
// trailing blanks and control characters; the same call scrambles and unscrambles. Characters
// with codes 32 to 255 that are in no alphabet stay as they are; others are left out.
QString Criptografar(const QString& wStri);

// Each character's code as upper-case hexadecimal, at least two digits per character.
QString StringToHex(const QString& S);

// Reads `H` two digits at a time and returns the characters with those codes; a last single digit
// is ignored. Throws UserError when a pair is not hexadecimal.
QString HexToString(const QString& H);

// The stored form of `senha`, framed with the time `now`; empty for an empty password. Throws
// UserError when the password holds a character that the stored form cannot keep (a control
// character or one above code 255), instead of storing a shorter password; the error names the
// character's position, never the character.
QString gravaSenha(const QString& senha, const QTime& now);

// The password read back from its stored form; empty for a blank value. Throws UserError when the
// value is not hexadecimal.
QString leSenha(const QString& stored);
