#pragma once

#include <QColor>
#include <QString>

#include <optional>

class QWidget;

// The composers' file, colour and link dialogs, so that tests can answer them.
class ComposerDialogs {
public:
    virtual ~ComposerDialogs() = default;
    // A file to open or to save to, starting in `folder`; empty when cancelled.
    virtual QString openFile(QWidget* parent, const QString& folder, const QString& filter) = 0;
    virtual QString saveFile(QWidget* parent, const QString& folder, const QString& filter) = 0;
    // A JPEG picture for the letter; empty when cancelled.
    virtual QString openImage(QWidget* parent, const QString& folder) = 0;
    // The system colour dialog; nothing when cancelled.
    virtual std::optional<QColor> color(QWidget* parent) = 0;
    // The address of a link; nothing when cancelled.
    virtual std::optional<QString> link(QWidget* parent) = 0;
};

// The system's own dialogs.
class SystemComposerDialogs final : public ComposerDialogs {
public:
    QString openFile(QWidget* parent, const QString& folder, const QString& filter) override;
    QString saveFile(QWidget* parent, const QString& folder, const QString& filter) override;
    QString openImage(QWidget* parent, const QString& folder) override;
    std::optional<QColor> color(QWidget* parent) override;
    std::optional<QString> link(QWidget* parent) override;
};

// Turns the filters of the composers ("Caption|*.a;*.b|Other|*.c") into the dialogs' form.
QString dialogFilter(const QString& filter);
