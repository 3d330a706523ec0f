#include "notifier/composers/LetterEditor.h"

#include "notifier/composers/ComposersLog.h"
#include "notifier/composers/LetterFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

// The page under the editor: it goes only where the composer sends it.
class EditorPage final : public QWebEnginePage {
public:
    explicit EditorPage(QObject* parent)
        : QWebEnginePage(QWebEngineProfile::defaultProfile(), parent) {
        QWebEngineSettings* s = settings();
        // The composer's own calls run in the application's world; the letter's scripts never run.
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
        s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    }

    // The next main-frame navigation is one of ours.
    void allowNext() { m_allowed = true; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (isMainFrame && m_allowed) {
            m_allowed = false;
            return true;
        }
        qCInfo(lcComposers) << "editor navigation refused:" << type << url.scheme();
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    bool m_allowed = false;
};

namespace {

// Text above which a letter is handed to the browser as a file rather than as text.
constexpr qsizetype kInlineLimit = 1'500'000;

QString jsString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

LetterEditor::LetterEditor(QWidget* parent)
    : QWebEngineView(parent)
    , m_page(new EditorPage(this)) {
    setPage(m_page);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        QPointer<LetterEditor> self(this);
        m_page->runJavaScript(QStringLiteral("document.designMode = 'on'; true;"),
                              QWebEngineScript::ApplicationWorld, [self, ok](const QVariant&) {
                                  if (self)
                                      emit self->editable(ok);
                              });
    });
}

LetterEditor::~LetterEditor() {
    // The page goes before the view that shows it.
    setPage(nullptr);
    delete m_page;
}

void LetterEditor::loadBlank(const QString& folder) {
    m_page->allowNext();
    // A blank document like "about:blank", but at home in the letters' folder, so that a picture
    // inserted from the disk shows in the letter.
    m_page->setHtml(QString(), QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath() + u'/'));
}

void LetterEditor::loadLetter(const QString& path) {
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QFile file(path);
    m_page->allowNext();
    if (!file.open(QIODevice::ReadOnly)) {
        m_page->load(url);
        return;
    }
    const QString html = LetterFile::decodeHtml(file.readAll());
    if (html.size() > kInlineLimit)
        m_page->load(url);
    else
        m_page->setHtml(html, url);
}

void LetterEditor::execCommand(const QString& command, const QString& value) {
    QString args = jsString(command) + u", false";
    if (!value.isNull())
        args += u", " + jsString(value);
    run(u"document.execCommand("_qs + args + u"); ''"_qs, {});
}

void LetterEditor::bodyHtml(const std::function<void(const QString&)>& done) {
    run(QStringLiteral("document.body ? document.body.outerHTML : ''"), done);
}

void LetterEditor::documentHtml(const std::function<void(const QString&)>& done) {
    run(QStringLiteral("document.documentElement ? document.documentElement.outerHTML : ''"), done);
}

void LetterEditor::pasteAtCaret(const QString& text) {
    setFocus();
    // The clipboard's plain text, as a paste puts it at the caret; inserting it directly does not
    // depend on the window having the keyboard focus.
    execCommand(QStringLiteral("insertText"), text);
}

void LetterEditor::trigger(QWebEnginePage::WebAction action) {
    setFocus();
    m_page->triggerAction(action);
}

void LetterEditor::run(const QString& script, const std::function<void(const QString&)>& done) {
    QPointer<LetterEditor> self(this);
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, done](const QVariant& result) {
        if (self && done)
            done(result.toString());
    });
}
