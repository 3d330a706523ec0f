#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QLatin1StringView>
#include <QString>
#include <QStringView>

#include <optional>

// "Historico/descadastros.jsonl": the customers who asked not to receive automatic messages, and
// those who asked for them again. The relay alone appends to it; a number's state is its last line.
namespace OptOut {

inline constexpr QLatin1StringView acaoSair{"sair"};
inline constexpr QLatin1StringView acaoVoltar{"voltar"};

struct Entry {
    QDateTime quando;
    QString numero; // digits
    QString id;     // the WhatsApp account's id
    QString acao;   // "sair" or "voltar"
    QString texto;  // the customer's reply

    bool operator==(const Entry&) const = default;
};

QByteArray toLine(const Entry& entry);
// Nothing when the line is not an entry (no valid `quando`, no `numero`, an unknown `acao`).
std::optional<Entry> fromLine(QByteArrayView line);

// Every number's last entry. The account decides: a number matches in any of its forms (with or
// without 55 or the ninth digit) and through the account's id.
class List {
public:
    // Reads the file at `path` (missing: an empty list). Counts the lines that do not read.
    static List read(const QString& path, int* unreadable = nullptr);

    // Takes an entry as the latest for its number and its id.
    void apply(const Entry& entry);

    // The "sair" entry that holds for a number or a WhatsApp id, or nothing when the number never
    // asked or asked to come back.
    std::optional<Entry> optedOut(QStringView numberOrId) const;

    bool isEmpty() const { return m_byKey.isEmpty(); }

private:
    QHash<QString, Entry> m_byKey;
};

// Appends one entry to the list at `path`.
bool append(const QString& path, const Entry& entry, QString* error = nullptr);

} // namespace OptOut
