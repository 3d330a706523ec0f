/*
 * Reads each address from section ENDERECOS of the folder's enderecos.ini; an empty or missing
 * value keeps the default.
 */
#include "common/platform/Addresses.h"

#include "common/platform/IniFile.h"

Addresses::Addresses(const QString& folder)
    : m_file(folder + QStringLiteral("enderecos.ini")) {}

QString Addresses::value(const QString& key, const QString& fallback) const {
    const QString configured = IniFile::read(m_file, QStringLiteral("ENDERECOS"), key);
    return configured.isEmpty() ? fallback : configured;
}
