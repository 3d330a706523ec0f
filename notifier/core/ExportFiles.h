#pragma once

#include "notifier/core/FormTarget.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The four files that the ERP exports into the notifier's folder, the due-today count over them and
// the records the list windows load from them.
enum class ExportKind { Aniversariantes, ContasaReceb, ContasaPagar, Locacao };

QString exportFileName(ExportKind kind);

// The file of `kind` in `folder` (with its trailing "/"), found whatever the letter case of its name.
QString exportFilePath(const QString& folder, ExportKind kind);

// The number of lines dated today, the header line among them, walking the file as the ERP writes
// it: records without a date of their own take the date of the nearest date line above them, and
// the walk stops at the first date that sorts after today's as dd/mm/yy text. 0 when the file is
// missing or its header has no date. Throws FileError when the file cannot be read.
int countDueToday(const QString& path, const QDate& today);

struct DueTodayPopup {
    QString titulo;
    QString mensagem;
    FormTarget form;
    QString complemento;
};

// The pop-up that announces `count` lines dated today (the header included), or nothing below 1.
std::optional<DueTodayPopup> dueTodayPopup(ExportKind kind, int count);

struct BirthdayRecord {
    QString nome, data, celular, fonePes, foneCom, email;
    int selecao = 0;
};

struct ReceivableRecord {
    QString data, cliente, valor, forma, numero, conta, banco, modelo, fone;
    int selecao = 0;
};

struct PayableRecord {
    QString data, fornecedor, valor, forma, numero, conta, banco;
};

struct RentalRecord {
    QString data, fornecedor, valor, email, descprod;
};

template <typename Record> struct LoadedList {
    QString tradeName;
    QList<Record> records;
    // True when the walk reached the end of the file (the list then shows its first row); false
    // when an empty line ended it (the list keeps its position).
    bool reachedEnd = false;
};

// Loaders for the list windows. Nothing comes back when the list must keep its previous content:
// a missing file, or (but for rentals) an empty first line. Throw FileError on a read error.
std::optional<LoadedList<BirthdayRecord>> loadBirthdays(const QString& path, const QDate& today);
std::optional<LoadedList<ReceivableRecord>> loadReceivables(const QString& path);
std::optional<LoadedList<PayableRecord>> loadPayables(const QString& path);
std::optional<LoadedList<RentalRecord>> loadRentals(const QString& path);
