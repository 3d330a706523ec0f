#include "common/widgets/MessageBoxPrompt.h"

#include <QMessageBox>

void MessageBoxPrompt::message(Icon icon, const QString& title, const QString& text) {
    switch (icon) {
    case Icon::Information:
        QMessageBox::information(nullptr, title, text);
        break;
    case Icon::Warning:
        QMessageBox::warning(nullptr, title, text);
        break;
    case Icon::Error:
        QMessageBox::critical(nullptr, title, text);
        break;
    }
}

bool MessageBoxPrompt::ask(const QString& title, const QString& text) {
    return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}
