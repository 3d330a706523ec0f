#pragma once

#include "relay/browser/PageCalls.h"
#include "relay/browser/PageTextFiles.h"
#include "relay/engine/PageChannel.h"

#include <QString>
#include <QStringView>

#include <memory>

class Clock;
class ConsoleSurface;
class DevToolsSession;
class PageHeapKeeper;
class QObject;

// One page of the console's browser, from the moment it is attached until it goes (a crash, the
// browser's end, the session's end). What lives with the page is made with it and goes with it:
// the calls waiting for its answers, the files of the texts handed to it, the keeper of its heap
// and its place in the window's browser panel. Nothing outlives its page or has to check whether
// there still is one; a browser brought back after a crash gives a new page object.
class ConsolePage {
public:
    // `textFolder` is the relay's folder for temporary work (PageTextFiles).
    ConsolePage(Clock& clock, DevToolsSession& session, ConsoleSurface& surface, const QString& textFolder);
    // The calls still waiting did not run; the texts' files go; the panel lets go of the page.
    ~ConsolePage();
    ConsolePage(const ConsolePage&) = delete;
    ConsolePage& operator=(const ConsolePage&) = delete;

    DevToolsSession& session() const { return m_session; }

    // Shows the page in the window's browser panel and returns the panel (what the runtime knows as
    // its browser). `ownWindow`: the browser shows the page in a window of its own.
    QObject* show(bool ownWindow);

    // A call whose answer the engine waits for (PageCalls).
    void run(const QString& script, TPageAnswerHandler answer);
    // Hands a text to the page as a file; false when no file could be written.
    bool passText(const QString& key, QStringView text);
    int textFilesWaiting() const { return m_textFiles.waiting(); }
    PageHeapKeeper& heapKeeper() { return *m_heapKeeper; }

    // The page has loaded a new document: the calls still waiting did not run, and its heap is
    // measured from nothing again.
    void documentStarted();

private:
    DevToolsSession& m_session;
    ConsoleSurface& m_surface;
    bool m_shown = false;
    PageCalls m_calls;
    PageTextFiles m_textFiles;
    std::unique_ptr<PageHeapKeeper> m_heapKeeper;
};
