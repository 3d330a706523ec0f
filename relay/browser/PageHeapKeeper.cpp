/*
 * Keeps a page's heap in check with a timer. On each tick, check reads the current page's heap
 * usage; once it has grown kSlackBytes past the baseline, collect has the browser collect garbage
 * and reads the usage again as the new baseline. m_busy keeps at most one check-or-collect chain
 * in flight. m_page is bumped by pageStarted, so replies about an earlier page change nothing.
 * Replies hold a QPointer, so they never touch a keeper that has been destroyed.
 */
#include "relay/browser/PageHeapKeeper.h"

#include "common/platform/Timer.h"
#include "relay/devtools/DevToolsSession.h"
#include "relay/engine/EngineLog.h"

#include <QJsonObject>
#include <QPointer>

namespace {

qint64 usedBytes(const DevToolsReply& reply) {
    // A failed reply or a missing usedSize gives -1, which stays below any baseline plus slack, so
    // no collection follows.
    return reply.ok() ? qint64(reply.result.value(u"usedSize").toDouble(-1)) : -1;
}

} // namespace

PageHeapKeeper::PageHeapKeeper(Clock& clock, std::function<DevToolsSession*()> currentPage)
    : m_currentPage(std::move(currentPage))
    , m_timer(std::make_unique<Timer>(clock, kIntervalMs)) {
    connect(m_timer.get(), &Timer::timeout, this, &PageHeapKeeper::check);
    m_timer->start();
}

PageHeapKeeper::~PageHeapKeeper() = default;

void PageHeapKeeper::pageStarted() {
    m_baseline = 0;
    m_busy = false;
    // The new generation makes replies still in flight for the old page drop out; clearing m_busy
    // lets the next tick start at once.
    ++m_page;
}

bool PageHeapKeeper::stillAbout(DevToolsSession* page, quint64 generation) const {
    return m_page == generation && m_currentPage() == page;
}

void PageHeapKeeper::check() {
    DevToolsSession* page = m_currentPage();
    if (!page || m_busy)
        return;
    m_busy = true;
    const QPointer<PageHeapKeeper> self(this);
    const quint64 generation = m_page;
    page->call(u"Runtime.getHeapUsage"_qs, {}, [self, page, generation](const DevToolsReply& reply) {
        if (!self || !self->stillAbout(page, generation))
            return;
        const qint64 used = usedBytes(reply);
        // Example: the baseline starts at 0, so the first collection comes at 32 MiB; after
        // collecting down to 20 MiB, the next waits for 52 MiB.
        if (used < self->m_baseline + kSlackBytes) {
            self->m_busy = false;
            return;
        }
        self->collect(page);
    });
}

void PageHeapKeeper::collect(DevToolsSession* page) {
    const QPointer<PageHeapKeeper> self(this);
    const quint64 generation = m_page;
    page->call(
        u"HeapProfiler.collectGarbage"_qs, {},
        [self, page, generation](const DevToolsReply&) {
            if (!self || !self->stillAbout(page, generation)) {
                // If only the page changed within the same generation, m_busy is cleared here so
                // checks resume; a newer generation has already had it cleared by pageStarted.
                if (self && self->m_page == generation)
                    self->m_busy = false;
                return;
            }
            page->call(u"Runtime.getHeapUsage"_qs, {}, [self, page, generation](const DevToolsReply& reply) {
                if (!self || self->m_page != generation)
                    return;
                // m_busy is cleared before the checks below, so a failed read still lets the next
                // tick try.
                self->m_busy = false;
                const qint64 used = usedBytes(reply);
                // A failed read keeps the old baseline and counts no collection.
                if (self->m_currentPage() != page || used < 0)
                    return;
                self->m_baseline = used;
                ++self->m_collections;
                qCDebug(lcEngine) << "page heap collected down to" << used / 1024 << "KiB";
                emit self->collected(used);
            });
        },
        0);
}
