/*
 * Builds Qt message boxes for the Prompt interface. Every box goes through one helper that maps
 * the prompt icon, turns carriage returns into line breaks and forces plain text. message() and
 * ask() get their box from the static builders and run it modally with exec(). The builders return
 * the box unshown, so a caller can inspect or change it first.
 */
#include "common/widgets/MessageBoxPrompt.h"

#include <QMessageBox>

namespace {

// An icon value outside the four handled cases leaves the switch and gets no icon.
QMessageBox::Icon boxIcon(Prompt::Icon icon) {
    switch (icon) {
    case Prompt::Icon::Information:
        return QMessageBox::Information;
    case Prompt::Icon::Warning:
        return QMessageBox::Warning;
    case Prompt::Icon::Error:
        return QMessageBox::Critical;
    case Prompt::Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// A lone carriage return breaks the line; CR LF counts once.
QString withLineBreaks(QString text) {
    // CR LF must collapse before lone CRs are replaced; otherwise "a\r\nb" would become "a\n\nb",
    // with an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

std::unique_ptr<QMessageBox> box(Prompt::Icon icon, const QString& title, const QString& text,
                                 QMessageBox::StandardButtons buttons) {
    auto out = std::make_unique<QMessageBox>(boxIcon(icon), title, withLineBreaks(text), buttons);
    // Plain text keeps the box from guessing rich text, so tags in a message show literally.
    out->setTextFormat(Qt::PlainText);
    return out;
}

} // namespace

std::unique_ptr<QMessageBox> MessageBoxPrompt::messageBox(Icon icon, const QString& title,
                                                          const QString& text) {
    return box(icon, title, text, QMessageBox::Ok);
}

std::unique_ptr<QMessageBox> MessageBoxPrompt::questionBox(const QString& title, const QString& text,
                                                           Icon icon, Answer preselected) {
    auto out = box(icon, title, text, QMessageBox::Yes | QMessageBox::No);
    // Only Answer::Yes preselects Yes; any other value makes No the default button, the one Enter
    // presses.
    out->setDefaultButton(preselected == Answer::Yes ? QMessageBox::Yes : QMessageBox::No);
    return out;
}

void MessageBoxPrompt::message(Icon icon, const QString& title, const QString& text) {
    messageBox(icon, title, text)->exec();
}

bool MessageBoxPrompt::ask(const QString& title, const QString& text, Icon icon, Answer preselected) {
    // Any result other than Yes, including a box closed without a choice, counts as no.
    return questionBox(title, text, icon, preselected)->exec() == QMessageBox::Yes;
}
