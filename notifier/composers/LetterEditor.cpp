/*
 * A rich-text editor for the letter that keeps the loaded HTML as it is until the user edits.
 * While the document is unmodified, the body and the whole document come straight from the loaded
 * text. Only after an edit are they rebuilt from the editor's own HTML, placed into the loaded
 * document's outer markup. Formatting helpers act on the cursor or its selection, and pictures are
 * loaded only from local files resolved against the letter's URL.
 */
#include "notifier/composers/LetterEditor.h"

#include "notifier/composers/LetterFile.h"
#include "notifier/composers/LetterMarkup.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace {

// One step of "Recuo", as a browser indents a paragraph.
constexpr qreal kIndentStep = 40;
// The letter's base font size: what a browser shows for text without a size of its own.
constexpr qreal kBasePointSize = 12;

} // namespace

LetterEditor::LetterEditor(QWidget* parent)
    : QTextEdit(parent) {
    QFont base = font();
    base.setPointSizeF(kBasePointSize);
    setFont(base);
    setAcceptRichText(true);
}

void LetterEditor::loadBlank(const QString& folder) {
    // The folder's URL ends in "/" so that relative picture names resolve inside the folder rather
    // than beside it.
    setLetter(QStringLiteral("<html><head></head><body></body></html>"),
              QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath() + u'/'));
}

void LetterEditor::loadLetter(const QString& path) {
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        const QString why =
            QStringLiteral(u"Não foi possível abrir o arquivo \"%1\": %2.").arg(path, file.errorString());
        // A file that cannot be opened becomes a one-paragraph letter holding the escaped reason,
        // and the URL still points at the path.
        setLetter(u"<html><head></head><body><p>"_qs + why.toHtmlEscaped() + u"</p></body></html>", url);
        return;
    }
    setLetter(LetterFile::decodeHtml(file.readAll()), url);
}

void LetterEditor::setLetter(const QString& documentHtml, const QUrl& url) {
    m_url = url;
    m_loaded = documentHtml;
    setHtml(documentHtml);
    // Cleared after the load, so edited() stays false until the user changes something and the
    // getters keep returning the loaded text.
    document()->setModified(false);
}

bool LetterEditor::edited() const {
    return document()->isModified();
}

QString LetterEditor::bodyHtml() const {
    if (!edited())
        return LetterMarkup::bodyOf(m_loaded);
    return LetterMarkup::editorBody(toHtml());
}

QString LetterEditor::documentHtml() const {
    if (!edited())
        return m_loaded;
    // The loaded document keeps its head and outer markup, and only its body is replaced.
    return LetterMarkup::withBody(m_loaded, bodyHtml());
}

void LetterEditor::toggleBold() {
    // Any weight above Normal, such as DemiBold, counts as bold and is turned off.
    setFontWeight(fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
}

void LetterEditor::toggleItalic() {
    setFontItalic(!fontItalic());
}

void LetterEditor::toggleUnderline() {
    setFontUnderline(!fontUnderline());
}

qreal LetterEditor::pointSizeForHtml(int size) const {
    // The scale of the FONT element's sizes in Qt's rich text, over the letter's base font.
    static constexpr qreal kScale[] = {0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4};
    // Sizes outside 1 to 7 are clamped. Example: with the 12-point base, size 5 gives 12 × 1.5 =
    // 18 points.
    return document()->defaultFont().pointSizeF() * kScale[qBound(1, size, 7) - 1];
}

void LetterEditor::setHtmlSize(int size) {
    setFontPointSize(pointSizeForHtml(size));
}

void LetterEditor::makeLink(const QString& href) {
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(href);
    link.setFontUnderline(true);
    link.setForeground(palette().color(QPalette::Link));
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        cursor.mergeCharFormat(link);
        return;
    }
    const QTextCharFormat around = cursor.charFormat();
    QTextCharFormat format = around;
    format.merge(link);
    // With no selection, the address itself is inserted as the link text, in the surrounding
    // format merged with the link's format.
    cursor.insertText(href, format);
    // What is typed next is plain text again.
    setCurrentCharFormat(around);
}

void LetterEditor::toggleList(QTextListFormat::Style style) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // With the same style, the selected blocks leave the list. With another style, the whole list
    // changes style. With no list, a new list is created.
    if (QTextList* list = cursor.currentList(); list && list->format().style() == style) {
        const QTextBlock last = document()->findBlock(cursor.selectionEnd());
        for (QTextBlock block = document()->findBlock(cursor.selectionStart()); block.isValid();
             block = block.next()) {
            if (block.textList() == list)
                list->remove(block);
            if (block == last)
                break;
        }
    } else if (list) {
        QTextListFormat format = list->format();
        format.setStyle(style);
        list->setFormat(format);
    } else {
        cursor.createList(style);
    }
    cursor.endEditBlock();
}

void LetterEditor::indent(int steps) {
    QTextCursor cursor = textCursor();
    const QTextBlock last = document()->findBlock(cursor.selectionEnd());
    cursor.beginEditBlock();
    for (QTextBlock block = document()->findBlock(cursor.selectionStart()); block.isValid();
         block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        // Negative steps outdent, and the margin never goes below zero. Each step adds or removes
        // 40.
        format.setLeftMargin(qMax<qreal>(0, format.leftMargin() + steps * kIndentStep));
        QTextCursor(block).setBlockFormat(format);
        if (block == last)
            break;
    }
    cursor.endEditBlock();
}

void LetterEditor::insertRule() {
    textCursor().insertHtml(QStringLiteral("<hr />"));
}

void LetterEditor::insertPicture(const QString& path) {
    QTextImageFormat picture;
    // The picture is named by a file URL, so loadResource resolves it as a local file.
    picture.setName(QUrl::fromLocalFile(path).toString());
    textCursor().insertImage(picture);
}

void LetterEditor::pasteAtCaret(const QString& text) {
    setFocus();
    insertPlainText(text);
}

QVariant LetterEditor::loadResource(int type, const QUrl& name) {
    // Only images are served here; any other resource type gets an empty string.
    if (type != QTextDocument::ImageResource)
        return QString();
    // A picture of the letter's own folder, or a file named in full; never one from the network.
    const QUrl resolved = m_url.resolved(name);
    if (!resolved.isLocalFile())
        return QImage();
    return QImage(resolved.toLocalFile());
}
