/*
 * Qt's standard file, colour and input dialogs answer the composers' questions, and a cancel
 * becomes an empty string or no value. The composers' pipe-separated filters are rewritten into
 * the dialogs' own form first.
 */
#include "notifier/composers/ComposerDialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>

QString dialogFilter(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString masks = parts[i + 1];
        masks.replace(u';', u' ');
        out << parts[i] + u" (" + masks + u')';
    }
    return out.join(u";;"_qs);
}

QString SystemComposerDialogs::openFile(QWidget* parent, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Abrir"), folder, dialogFilter(filter));
}

QString SystemComposerDialogs::saveFile(QWidget* parent, const QString& folder, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Salvar como"), folder, dialogFilter(filter));
}

QString SystemComposerDialogs::openImage(QWidget* parent, const QString& folder) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Imagem"), folder,
                                        QStringLiteral("Imagens JPEG (*.jpg *.jpeg)"));
}

std::optional<QColor> SystemComposerDialogs::color(QWidget* parent) {
    const QColor c = QColorDialog::getColor(Qt::black, parent);
    // The colour dialog returns an invalid colour when it is cancelled.
    if (!c.isValid())
        return std::nullopt;
    return c;
}

std::optional<QString> SystemComposerDialogs::link(QWidget* parent) {
    bool ok = false;
    const QString url = QInputDialog::getText(parent, QStringLiteral("Hiperlink"), QStringLiteral("URL:"),
                                              QLineEdit::Normal, QStringLiteral("http://"), &ok);
    // A blank or whitespace-only answer counts as a cancel, and the address is returned trimmed.
    if (!ok || url.trimmed().isEmpty())
        return std::nullopt;
    return url.trimmed();
}
