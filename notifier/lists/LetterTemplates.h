#pragma once

#include "common/text/TextEncoding.h"

#include <QString>
#include <QStringList>

#include <optional>

// The birthday letter model named in the settings ("ANIVER 1" when the file, the key or its value
// is missing). Read anew for every letter, so a change in the settings applies at the next one.
QString carregaIniCarta(const QString& settingsPath);

// Builds one customer's WhatsApp letter: `mCarta` is emptied and gets the template's lines,
// "$$PRIM_NOME" becomes `primNome` and then, when given, "[nomemp]" becomes `nomemp`; the result is
// written to `handOffPath` in the encoding the template was read in (UTF-8 or UTF-16 with their
// mark, Windows-1252 without; a template in UTF-8 without a mark gives a letter with the mark),
// lines ending in CR LF. Returns the template's encoding. The file appears under its final name only
// when complete. Throws FileError when the template cannot be read or the file cannot be written.
TextEncoding fillLetter(QStringList& mCarta, const QString& templatePath, const QString& primNome,
                        const std::optional<QString>& nomemp, const QString& handOffPath);
