/*
 * Presents one DevTools session as the console's page. Scripts and their answers go through
 * m_calls, texts through m_textFiles, and the heap keeper learns of each new document.
 */
#include "relay/browser/ConsolePage.h"

#include "relay/browser/ConsoleSurface.h"
#include "relay/browser/PageHeapKeeper.h"

ConsolePage::ConsolePage(Clock& clock, DevToolsSession& session, ConsoleSurface& surface,
                         const QString& textFolder)
    : m_session(session)
    , m_surface(surface)
    , m_textFiles(textFolder)
    , m_heapKeeper(std::make_unique<PageHeapKeeper>(clock, [&session] { return &session; })) {}

// The calls are told the page is gone before the surface lets go of it. The surface is detached
// only if show attached the page.
ConsolePage::~ConsolePage() {
    m_calls.pageGone();
    if (m_shown)
        m_surface.detachPage();
}

QObject* ConsolePage::show(bool ownWindow) {
    m_shown = true;
    return m_surface.attachPage(m_session, ownWindow);
}

void ConsolePage::run(const QString& script, TPageAnswerHandler answer) {
    m_calls.run(m_session, script, std::move(answer));
}

bool ConsolePage::passText(const QString& key, QStringView text) {
    return m_textFiles.pass(m_session, key, text);
}

void ConsolePage::documentStarted() {
    // Calls made on the previous document are told it is gone before the new one starts.
    m_calls.pageGone();
    m_heapKeeper->pageStarted();
}
