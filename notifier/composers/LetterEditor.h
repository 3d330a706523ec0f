#pragma once

#include <QString>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

class EditorPage;

// The e-mail composer's editor: a browser view whose document is always in design mode. Only the
// letters the composer loads are shown: the page follows no link, runs no script of a letter and
// opens no window; what the letter itself names (its pictures) is all it loads.
class LetterEditor : public QWebEngineView {
    Q_OBJECT
public:
    explicit LetterEditor(QWidget* parent = nullptr);
    ~LetterEditor() override;

    // A blank letter whose pictures may come from `folder` (a folder path).
    void loadBlank(const QString& folder);
    // Loads the letter at `path`, decoding it by its mark, its own declaration or its bytes; a
    // missing file gives the browser's own error page.
    void loadLetter(const QString& path);

    // `document.execCommand(command, false, value)`; an empty value passes none.
    void execCommand(const QString& command, const QString& value = QString());

    // Hands over the BODY element's outer HTML, as the editor has it now.
    void bodyHtml(const std::function<void(const QString&)>& done);
    // Hands over the whole document's markup.
    void documentHtml(const std::function<void(const QString&)>& done);

    // Pastes `text`, just put on the clipboard, at the caret.
    void pasteAtCaret(const QString& text);
    // One of the page's own editing actions (cut, copy, paste).
    void trigger(QWebEnginePage::WebAction action);

signals:
    // A document finished loading and is editable again.
    void editable(bool ok);

private:
    void run(const QString& script, const std::function<void(const QString&)>& done);

    EditorPage* m_page = nullptr;
};
