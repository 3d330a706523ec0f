#pragma once

#include <QString>
#include <QTextEdit>
#include <QTextListFormat>
#include <QUrl>

// The e-mail composer's editor: Qt's rich text over the letter's HTML. A letter that the user has
// not changed keeps the HTML it was loaded with, tags and styles the editor does not know
// included; once changed, the editor's own HTML stands for it. Pictures come only from files on
// this computer: a letter loads nothing from the network and runs nothing.
class LetterEditor : public QTextEdit {
    Q_OBJECT
public:
    explicit LetterEditor(QWidget* parent = nullptr);

    // A blank letter whose pictures may come from `folder` (a folder path).
    void loadBlank(const QString& folder);
    // Loads the letter at `path`, decoding it by its mark, its own declaration or its bytes; a
    // letter that cannot be read shows why.
    void loadLetter(const QString& path);

    // The letter's own address: the file it was read from, or the folder of a new letter (with a
    // final "/"). Relative picture names are taken from it.
    QUrl url() const { return m_url; }
    // Whether the letter was changed since it was loaded.
    bool edited() const;

    // The BODY element's outer HTML: as loaded while the letter is not edited, else the editor's
    // own without its private markers.
    QString bodyHtml() const;
    // The whole document as it is written to disk.
    QString documentHtml() const;

    // The bars' commands, on the selection or at the caret (colour, font, alignment, cut, copy and
    // paste are the text editor's own).
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    // One of the sizes of the HTML FONT element, 1 to 7.
    void setHtmlSize(int size);
    // Makes the selection a link to `href`; without a selection, inserts the address as a link.
    void makeLink(const QString& href);
    // Puts the paragraphs into a list of `style`, or takes them out of one of that style.
    void toggleList(QTextListFormat::Style style);
    // Moves the paragraphs' left edge by one step (`steps` 1 or -1), never left of the page.
    void indent(int steps);
    void insertRule();
    void insertPicture(const QString& path);
    // Puts `text` at the caret, as a paste of plain text does.
    void pasteAtCaret(const QString& text);

    // The point size the HTML FONT size `size` gives over the letter's base font.
    qreal pointSizeForHtml(int size) const;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void setLetter(const QString& documentHtml, const QUrl& url);

    QUrl m_url;
    // The document as it was loaded.
    QString m_loaded;
};
