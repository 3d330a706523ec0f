#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>
#include <memory>

class Clock;
class DevToolsSession;
class Timer;

// Keeps the page's JavaScript heap from filling up with garbage. A browser collects when its page
// is idle, and a page kept busy by a day of commands hardly ever is: every document handed to it
// stays in the heap as garbage until the heap reaches the engine's far limit. So the keeper reads
// the heap's size at every tick and, once it has grown by kSlackBytes since the last collection,
// has the browser collect. Each page (a new document, a new browser) is measured from nothing: a
// page that starts small is collected once it has grown by the slack, whatever its predecessor held.
class PageHeapKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 10000;
    static constexpr qint64 kSlackBytes = 32 * 1024 * 1024;

    // `currentPage` gives the page to look after, or null while there is none; it is asked again
    // on every answer, so an answer about a page that has gone finds nothing to do.
    PageHeapKeeper(Clock& clock, std::function<DevToolsSession*()> currentPage);
    ~PageHeapKeeper() override;

    // One tick: reads the heap's size and collects when it is due.
    void check();
    // The page has loaded a new document, or a new browser has brought a new page: the baseline
    // starts again, and what the checks of the last page still bring is dropped.
    void pageStarted();

    // The heap's size after the last collection (0 before the first), and the collections so far.
    qint64 baseline() const { return m_baseline; }
    int collections() const { return m_collections; }
    // A check or a collection is waiting for the browser.
    bool checking() const { return m_busy; }

signals:
    // A collection has ended; `bytes` is the heap's size after it.
    void collected(qint64 bytes);

private:
    void collect(DevToolsSession* page);
    bool stillAbout(DevToolsSession* page, quint64 generation) const;

    std::function<DevToolsSession*()> m_currentPage;
    std::unique_ptr<Timer> m_timer;
    qint64 m_baseline = 0;
    int m_collections = 0;
    bool m_busy = false;
    // Counts the pages seen, so that an answer about an earlier one is known as such.
    quint64 m_page = 0;
};
