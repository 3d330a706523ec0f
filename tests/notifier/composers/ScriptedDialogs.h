#pragma once

#include "notifier/composers/ComposerDialogs.h"

#include <QList>
#include <QStringList>

// Answers the composers' dialogs from a script and records where each one started.
class ScriptedDialogs final : public ComposerDialogs {
public:
    QString openFile(QWidget*, const QString& folder, const QString& filter) override {
        asked << u"open "_qs + folder + u" " + filter;
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString saveFile(QWidget*, const QString& folder, const QString& filter) override {
        asked << u"save "_qs + folder + u" " + filter;
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    QString openImage(QWidget*, const QString& folder) override {
        asked << u"image "_qs + folder;
        return files.isEmpty() ? QString() : files.takeFirst();
    }
    std::optional<QColor> color(QWidget*) override { return colour; }
    std::optional<QString> link(QWidget*) override { return url; }

    // Shared by openFile, saveFile and openImage, consumed in call order whichever of them asks.
    QStringList files;
    std::optional<QColor> colour;
    std::optional<QString> url;
    // For example, openFile(w, "/c/", "*.html") logs "open /c/ *.html".
    QStringList asked;
};
