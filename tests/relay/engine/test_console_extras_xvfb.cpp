// What a user sees of the console window beyond the session itself, on a real browser against the
// WhatsApp Web stand-in: the live page in the browser panel with clicks, wheel and keys reaching
// it, zoom, stopping and reloading the page, the page's own windows, downloads and context menu,
// minimising, and the strip at the bottom with its memory hint and restart.
#include "ConsoleStandInFixture.h"

#include "relay/browser/TFrmConsole.h"

#include "common/platform/Clock.h"
#include "relay/browser/ConsoleScreen.h"
#include "relay/browser/PageHeapKeeper.h"
#include "relay/devtools/DevToolsSession.h"
#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/TCEFConfig.h"
#include "tests/support/ScriptedPrompt.h"
#include "tests/support/TempInstall.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include <ostream>

// Addresses read as text in the failure messages.
void PrintTo(const QUrl& url, std::ostream* out) {
    *out << url.toString().toStdString();
}

namespace {

// A press and release as the window system would deliver them.
void clickOn(QWidget* widget, QPointF at, Qt::MouseButton button) {
    // A press carries the clicked button in its buttons state; the release carries Qt::NoButton,
    // because once released no button is held any more.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent click(type, at, widget->mapToGlobal(at), button,
                          type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        // sendEvent delivers the event at once to the widget, so when this returns the widget has
        // already handled both the press and the release.
        QApplication::sendEvent(widget, &click);
    }
}

// Takes the desktop's handling of the schemes a page could hand over, for as long as it lives.
class DesktopSink : public QObject {
    Q_OBJECT
public:
    // Registers this object for every scheme in schemes(). QDesktopServices finds the "open" slot
    // by its name, so that slot must keep both its name and its QUrl parameter.
    DesktopSink() {
        for (const QString& scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Unregisters each scheme again, so nothing that runs after this object is gone can be sent to
    // it.
    ~DesktopSink() override {
        for (const QString& scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Every address the desktop handed to this object, in the order it arrived; the tests expect
    // it to stay empty.
    QList<QUrl> urls;

public slots:
    // Only records the address; nothing is opened.
    void open(const QUrl& url) { urls.append(url); }

private:
    // http and https cover the pop-ups, foo and whatsapp cover the links to other programs'
    // schemes, and mailto and file cover the other common hand-offs.
    static QStringList schemes() {
        return {u"http"_qs, u"https"_qs, u"mailto"_qs, u"file"_qs, u"foo"_qs, u"whatsapp"_qs};
    }
};

// Adds a recorder for the addresses that the console's session hands to the outside, in place of
// opening them.
class ConsoleExtras : public ConsoleStandInFixture {
protected:
    void SetUp() override {
        ConsoleStandInFixture::SetUp();
        // The hook is set only when the base setup had no fatal failure, so a setup that failed
        // does not go on to use its console.
        if (!HasFatalFailure())
            console->session().setOpenExternally([this](const QUrl& url) { openedOutside.append(url); });
    }

    // Connected, with the page showing its QR code.
    bool connectToQrPage() {
        // The server's control call waits up to 15 s for the QR state, and its "waited" field says
        // whether that state was reached.
        console->Connect();
        return server.request(u"control/state?until=qr&timeout=15000"_qs, false).value(u"waited").toBool();
    }
    // Once the QR page is up, the server is told to log in. The result depends on the session
    // reporting Th_Initialized within 20 s.
    bool connectAndLogIn() {
        if (!connectToQrPage())
            return false;
        server.request(u"control/login"_qs, true);
        return waitUntil([this] { return kinds.contains(TTypeHeader::Th_Initialized); }, 20000);
    }
    DevToolsSession* page() const { return console->session().pageSession(); }
    // returnByValue makes the browser send objects and arrays back as JSON values, so
    // window.clicks[0] arrives as a list. If no reply comes within 10 s, the result is an invalid
    // QVariant, which reads as 0, false or empty.
    QVariant evalInPage(const QString& script) {
        QVariant result;
        bool done = false;
        page()->call(u"Runtime.evaluate"_qs,
                     QJsonObject{{u"expression"_qs, script}, {u"returnByValue"_qs, true}},
                     [&](const DevToolsReply& reply) {
                         result = reply.result.value(u"result").toObject().value(u"value").toVariant();
                         done = true;
                     });
        waitUntil([&] { return done; }, 10000);
        return result;
    }
    QString pageUrl() { return evalInPage(u"location.href"_qs).toString(); }
    // A counter name the server does not report reads as 0, because QJsonValue::toInt gives 0 for
    // an undefined value.
    int counter(const char* name) {
        return server.request(u"control/state"_qs, false)
            .value(u"counters")
            .toObject()
            .value(QString::fromLatin1(name))
            .toInt();
    }
    // A user's click on a link that covers the page.
    void clickLink(const QString& href, const QString& target) {
        // The anchor is created once and reused on later calls, and only its href and target
        // change. It covers the whole view with a high z-index, so a click at the panel's middle
        // lands on it. href and target are put inside single quotes in the script, so they must
        // not contain a single quote.
        evalInPage(
            QStringLiteral("var a = document.getElementById('link-under-test');"
                           "if (!a) { a = document.createElement('a'); a.id = 'link-under-test';"
                           "a.style = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:9999';"
                           "document.body.appendChild(a); }"
                           "a.href = '%1'; a.target = '%2';")
                .arg(href, target));
        QWidget* surface = console->Chromium1();
        // The real panel widget gets the click, so it goes through the same mouse path a user's
        // click takes.
        clickOn(surface, QPointF(surface->width() / 2.0, surface->height() / 2.0), Qt::LeftButton);
        // Nothing signals when the browser has handled the link, so the code waits a fixed time.
        waitUntil([] { return false; }, 500); // the browser acts on it asynchronously
    }
    // The zoom as the page itself measures it: how many of its pixels fit in the view's width.
    double zoomSeenByPage() {
        // Example: an 800 px wide panel and an innerWidth of 889 CSS pixels give 0.9. A failed
        // evaluation reads as 0 and returns 0, which avoids a division by zero.
        const double innerWidth = evalInPage(u"window.innerWidth"_qs).toDouble();
        return innerWidth > 0 ? console->Chromium1()->width() / innerWidth : 0;
    }

    QList<QUrl> openedOutside;
};

TEST_F(ConsoleExtras, ZoomStepsDownFromTheSettingsAndReachesThePage) {
    // The test expects these zoom factors: -1 gives 0.9, -2 gives 0.8, -4 gives about 0.67, and 0
    // or above gives 1.0.
    owner.zoom = -1;
    console->show();
    ASSERT_TRUE(connectAndLogIn());
    EXPECT_EQ(console->session().Zoom(), -1);
    EXPECT_NEAR(zoomSeenByPage(), 0.9, 0.02) << "Config.Zoom applied once logged in";

    console->SetZoom(-2);
    EXPECT_NEAR(zoomSeenByPage(), 0.8, 0.02);
    // The panel's factor is changed behind SetZoom's back, so the next SetZoom(-2) shows whether
    // SetZoom skips a value it already holds.
    console->Chromium1()->setZoomFactor(1.0); // someone else touched the panel's zoom
    console->SetZoom(-2);
    // The wait gives a zoom change time to appear in the page before it is measured.
    waitUntil([] { return false; }, 300);
    EXPECT_NEAR(zoomSeenByPage(), 1.0, 0.02) << "the same value again changes nothing";

    console->SetZoom(-4);
    EXPECT_NEAR(zoomSeenByPage(), 0.67, 0.02);
    console->ReloaderWeb();
    // Two page requests are expected: the first load and the reload.
    ASSERT_TRUE(waitUntil([this] { return counter("pageRequests") == 2; }, 10000));
    ASSERT_TRUE(
        server.request(u"control/state?until=loggedIn&timeout=15000"_qs, false).value(u"waited").toBool());
    // A reload starts the login detection afresh: once the kept login is seen again, the zoom is
    // the settings' one again.
    EXPECT_TRUE(waitUntil([this] { return std::abs(zoomSeenByPage() - 0.9) < 0.02; }, 10000))
        << "zoom after the reload: " << zoomSeenByPage();

    console->SetZoom(3);
    EXPECT_NEAR(zoomSeenByPage(), 1.0, 0.02) << "zero and above give the default zoom";
}

TEST_F(ConsoleExtras, WindowsThePageOpensGoToTheDesktopAndNothingElseLeaves) {
    // Whatever reaches the desktop by any other way than the console's own hand-off lands here.
    DesktopSink desktop;
    console->show();
    ASSERT_TRUE(connectToQrPage());
    const int pagesServed = counter("pageRequests");
    const QString base = server.base();

    // A pop-up opened by script, then one opened by a user's link click. Only these two should
    // reach openedOutside, in this order.
    evalInPage(QStringLiteral("window.open('%1?popup=script');").arg(base));
    clickLink(base + u"?popup=link"_qs, u"_blank"_qs);
    clickLink(u"whatsapp://send?phone=5511912345678"_qs, u"_blank"_qs); // a program's own scheme
    clickLink(u"foo:bar"_qs, QString());                                // the same, in the page itself
    // This waits for the two expected hand-offs, and then 500 ms more so that a late third
    // hand-off would still be caught.
    ASSERT_TRUE(waitUntil([this] { return openedOutside.size() >= 2; }, 10000)) << openedOutside.size();
    waitUntil([] { return false; }, 500);
    EXPECT_EQ(openedOutside, (QList<QUrl>{QUrl(base + u"?popup=script"_qs), QUrl(base + u"?popup=link"_qs)}));
    EXPECT_EQ(desktop.urls, QList<QUrl>());

    // The browser may fetch a pop-up's address before the window is closed; no window stays.
    EXPECT_LE(counter("pageRequests"), pagesServed + 2);
    // -1 marks that no reply has come yet. The reply then counts only targets of type page, and
    // the console's own page should be the only one left.
    int pages = -1;
    page()->connection()->call(u"Target.getTargets"_qs, {}, {}, [&pages](const DevToolsReply& reply) {
        pages = 0;
        for (const QJsonValue target : reply.result.value(u"targetInfos").toArray())
            pages += target.toObject().value(u"type").toString() == u"page" ? 1 : 0;
    });
    EXPECT_TRUE(waitUntil([&] { return pages == 1; }, 5000)) << pages << " pages open";
    EXPECT_EQ(pageUrl(), base) << "the console still shows WhatsApp Web";
}

TEST_F(ConsoleExtras, ThePanelShowsTheLivePageAndHandsItClicksWheelAndKeys) {
    console->show();
    ASSERT_TRUE(connectToQrPage());
    ConsoleScreen* screen = console->Chromium1();
    // The first frame proves that drawing works. After that, a change to the page must bring more
    // frames.
    ASSERT_TRUE(waitUntil([screen] { return screen->framesReceived() >= 1; }, 10000)) << "no frame drawn";
    // Frames keep coming (each one acknowledged) while the page changes.
    const int frames = screen->framesReceived();
    evalInPage(u"document.body.style.background = 'rgb(255, 0, 0)'"_qs);
    ASSERT_TRUE(waitUntil([&] { return screen->framesReceived() > frames; }, 10000));
    EXPECT_FALSE(screen->frame().isNull());
    // The page is laid out at the panel's size, divided by its zoom.
    EXPECT_NEAR(screen->viewport().width() * screen->zoomFactor(), screen->width(), 2);
    EXPECT_NEAR(screen->viewport().height() * screen->zoomFactor(), screen->height(), 2);

    // A field at the page's middle, a page taller than the view.
    evalInPage(u"var f = document.createElement('input'); f.id = 'field-under-test';"
               u"f.style = 'position:fixed;left:0;top:0;width:100%;height:100%;z-index:9999';"
               u"document.body.appendChild(f); document.body.style.height = '5000px';"
               u"window.clicks = []; f.addEventListener('mousedown', function (e) {"
               u"window.clicks.push([e.clientX, e.clientY]); });"_qs);
    // A click at the panel's middle should arrive at the middle of the page's viewport in CSS
    // pixels, within 3 px, whatever the zoom.
    const QPoint middle(screen->width() / 2, screen->height() / 2);
    QTest::mouseClick(screen, Qt::LeftButton, Qt::NoModifier, middle);
    ASSERT_TRUE(waitUntil([this] { return evalInPage(u"window.clicks.length"_qs).toInt() == 1; }, 5000));
    const QVariantList at = evalInPage(u"window.clicks[0]"_qs).toList();
    EXPECT_NEAR(at.value(0).toDouble(), screen->viewport().width() / 2.0, 3);
    EXPECT_NEAR(at.value(1).toDouble(), screen->viewport().height() / 2.0, 3);

    QTest::keyClicks(screen, u"Ola 12"_qs);
    // "Ola 12" followed by Backspace should leave "Ola 1" in the field, which checks both
    // printable keys and editing keys.
    QTest::keyClick(screen, Qt::Key_Backspace);
    EXPECT_TRUE(waitUntil(
        [this] {
            return evalInPage(u"document.getElementById('field-under-test').value"_qs) ==
                   QVariant(u"Ola 1"_qs);
        },
        5000))
        << evalInPage(u"document.getElementById('field-under-test').value"_qs).toString().toStdString();

    // The full-view field is removed first so that the wheel reaches the 5000 px tall document. An
    // angle delta of -360 is three notches downward.
    evalInPage(u"document.getElementById('field-under-test').remove()"_qs);
    QWheelEvent wheel(QPointF(middle), screen->mapToGlobal(QPointF(middle)), QPoint(), QPoint(0, -360),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(screen, &wheel);
    EXPECT_TRUE(waitUntil([this] { return evalInPage(u"window.scrollY"_qs).toDouble() > 0; }, 5000))
        << "the wheel did not scroll the page down";

    // Hidden, the panel asks for no frames.
    console->hide();
    // The wait lets a frame that was already on its way arrive, and the check after it allows one
    // extra frame.
    waitUntil([] { return false; }, 300);
    const int hidden = screen->framesReceived();
    evalInPage(u"document.body.style.background = 'rgb(0, 0, 255)'"_qs);
    waitUntil([] { return false; }, 1000);
    EXPECT_LE(screen->framesReceived(), hidden + 1);
}

TEST_F(ConsoleExtras, ReloaderWebFetchesThePageAgainAndTheLoginHolds) {
    // Before Connect there is no page, so this call must neither fail nor count a page request.
    console->ReloaderWeb(); // not connected: nothing to reload
    ASSERT_TRUE(connectAndLogIn());
    const int pagesServed = counter("pageRequests");
    const int logins = counter("logins");
    console->ReloaderWeb();
    EXPECT_TRUE(waitUntil([&] { return counter("pageRequests") == pagesServed + 1; }, 10000));
    EXPECT_TRUE(
        server.request(u"control/state?until=loggedIn&timeout=15000"_qs, false).value(u"waited").toBool());
    // The login counter must stay the same, because the reload should reuse the login that is
    // kept.
    EXPECT_EQ(counter("logins"), logins) << "the reload asked for a new scan";
    // The reload left no script in the page: the login is detected afresh from the titles of the
    // kept login, and the script is injected again.
    EXPECT_TRUE(waitUntil([this] { return kinds.count(TTypeHeader::Th_Connected) == 2; }, 15000));
    EXPECT_TRUE(
        server.request(u"control/state?until=script&timeout=20000"_qs, false).value(u"waited").toBool());
}

TEST_F(ConsoleExtras, EachNewPageHasItsHeapCollectedOnceItHasGrownBeyondTheSlack) {
    ASSERT_TRUE(connectToQrPage());
    ASSERT_NE(console->session().page(), nullptr);
    PageHeapKeeper& keeper = console->session().page()->heapKeeper();
    // Each array holds 131072 numbers at 8 bytes each, about 1 MiB, so keep(96) holds roughly 96
    // MiB.
    const auto keep = [this](int megabytes) {
        return evalInPage(QStringLiteral("(function(){window.kept=[];for(var i=0;i<%1;++i)"
                                         "window.kept.push(new Array(131072).fill(0.5));return true;})()")
                              .arg(megabytes));
    };
    // Collections done by one check.
    const auto check = [&keeper] {
        // The lambda returns how many collections that one check performed, after waiting up to 10
        // s for the check to finish.
        const int before = keeper.collections();
        keeper.check();
        EXPECT_TRUE(waitUntil([&keeper] { return !keeper.checking(); }, 10000));
        return keeper.collections() - before;
    };
    ASSERT_EQ(keep(96), QVariant(true));
    EXPECT_EQ(check(), 1);
    ASSERT_GT(keeper.baseline(), 90 * 1024 * 1024);

    // A reload: the new document holds less than the last one's mark, and more than the slack.
    const int pagesServed = counter("pageRequests");
    console->ReloaderWeb();
    ASSERT_TRUE(waitUntil([&] { return counter("pageRequests") == pagesServed + 1; }, 10000));
    // window.kept is undefined only in the new document, which shows that the reload has taken
    // place.
    ASSERT_TRUE(
        waitUntil([&] { return evalInPage(u"window.kept === undefined"_qs) == QVariant(true); }, 10000));
    // What the last document left is collected, as the browser would by itself sooner or later.
    bool collected = false;
    // The old document's 96 MiB is collected here, so it does not count toward the new page's
    // growth.
    page()->call(u"HeapProfiler.collectGarbage"_qs, {},
                 [&collected](const DevToolsReply&) { collected = true; });
    ASSERT_TRUE(waitUntil([&] { return collected; }, 10000));
    // 48 MiB is below the old mark of over 90 MiB. A collection still follows, and the lower level
    // then becomes the new mark.
    ASSERT_EQ(keep(48), QVariant(true));
    EXPECT_EQ(check(), 1) << "the new page waits for the last page's level plus the slack";
    EXPECT_LT(keeper.baseline(), 90 * 1024 * 1024);
}

TEST_F(ConsoleExtras, StopWebBrowserLeavesAnIdleButLivingBrowser) {
    ASSERT_TRUE(connectAndLogIn());
    // Clearing the list first means only what StopWebBrowser reports is checked, and exactly one
    // Th_Abort is expected.
    kinds.clear();
    console->StopWebBrowser();
    EXPECT_EQ(kinds, QList<TTypeHeader>{TTypeHeader::Th_Abort});
    EXPECT_EQ(console->session().PaginaId(), 0);
    // stopMonitor() answers false when no monitor was running any more.
    EXPECT_EQ(evalInPage(u"stopMonitor()"_qs), QVariant(false)) << "the page's monitor still runs";
    EXPECT_TRUE(console->Conectado());
    EXPECT_EQ(pageUrl(), server.base()) << "the page is still there";
    // The page still has to accept commands after the stop, and the server must record exactly one
    // message sent.
    console->session().commands().Send(u"5521998765432@c.us"_qs, u"ainda aqui"_qs);
    EXPECT_EQ(server.request(u"control/sent?min=1&timeout=10000"_qs, false).value(u"count").toInt(), 1)
        << "commands no longer reach the page";
}

TEST_F(ConsoleExtras, DownloadsOfferedByThePageAreRefused) {
    ASSERT_TRUE(connectToQrPage());
    QList<QString> states;
    // The empty first argument subscribes at the browser level, where download events arrive, and
    // not on the page's session.
    page()->connection()->subscribe({}, u"Browser.downloadProgress"_qs, [&](const QJsonObject& params) {
        states << params.value(u"state").toString();
    });
    page()->connection()->subscribe({}, u"Browser.downloadWillBegin"_qs,
                                    [&](const QJsonObject&) { states << u"begun"_qs; });
    evalInPage(QStringLiteral("var a = document.createElement('a'); a.href = '/pp/5511912345678.png';"
                              "a.download = 'foto.png'; document.body.appendChild(a); a.click();"));
    // Nothing reports that a download was refused, so the code waits a fixed 1.5 s before checking
    // the states and folders.
    waitUntil([] { return false; }, 1500);
    EXPECT_FALSE(states.contains(u"completed"_qs)) << states.join(u' ').toStdString();
    const QStringList everywhere = {install.folder(), QDir::homePath() + u"/Downloads"_qs};
    for (const QString& folder : everywhere)
        EXPECT_FALSE(QFile::exists(QDir(folder).filePath(u"foto.png"_qs))) << folder.toStdString();
}

TEST_F(ConsoleExtras, TheConsoleHasNoContextMenuAndMinimisingHidesIt) {
    console->show();
    ASSERT_TRUE(connectToQrPage());
    evalInPage(u"window.contextMenus = 0; document.addEventListener('contextmenu', function () { "
               u"window.contextMenus += 1; });"_qs);
    QWidget* surface = console->Chromium1();
    // The right click must reach the page's contextmenu listener, yet no QMenu may appear in this
    // program.
    clickOn(surface, QPointF(surface->width() / 2.0, surface->height() / 2.0), Qt::RightButton);
    ASSERT_TRUE(waitUntil([this] { return evalInPage(u"window.contextMenus"_qs).toInt() > 0; }, 5000))
        << "the right click did not reach the page";
    const auto menuShown = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w) && w->isVisible())
                return true;
        return false;
    };
    // waitUntil returns false when the condition never holds within the time, which is the outcome
    // expected here.
    EXPECT_FALSE(waitUntil(menuShown, 1000));

    // Minimising should hide the window completely. Showing it again should bring it back in its
    // normal state.
    console->showMinimized();
    EXPECT_TRUE(waitUntil([this] { return !console->isVisible(); }, 5000)) << "minimised instead of hidden";
    console->show();
    EXPECT_TRUE(console->isVisible());
    EXPECT_FALSE(console->windowState() & Qt::WindowMinimized) << "comes back minimised";
}

TEST_F(ConsoleExtras, TheStripCaptionsItselfAndItsHintCountsTheBrowsersMemory) {
    console->Pnl_Top()->show(); // the engine's own mode; the relay hides the strip
    // The caption is empty until the window is first shown.
    EXPECT_TRUE(console->Lbl_Caption()->text().isEmpty());
    console->show();
    EXPECT_EQ(console->Lbl_Caption()->text(), u"Componente WhatsEngine"_qs);
    EXPECT_EQ(console->lbl_Versao()->text(), u"WhatsEngine version 5.4.4.1"_qs);
    for (QLabel* picture : {console->Img_LogoEngine(), console->Img_Brasil()})
        EXPECT_FALSE(picture->pixmap().isNull()) << picture->objectName().toStdString();
    ASSERT_TRUE(connectToQrPage());

    // The hint has four lines: the application's memory, the total memory, the free physical
    // memory, and the load in percent.
    const QRegularExpression form(u"^Memória usada pela Aplicação: (\\d+) Mb\nMemória total: (\\d+) Mb\n"
                                  u"Memória física disponível: (\\d+) Mb\nMémoria Carregada: (\\d+) %$"_qs);
    for (QLabel* pointed : {console->Img_LogoEngine(), console->lbl_Versao(), console->Img_Brasil()}) {
        // The tooltip is cleared before each Enter, so a match proves that this widget's Enter
        // refilled lbl_Versao's tooltip.
        console->lbl_Versao()->setToolTip(QString());
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(pointed, &enter);
        EXPECT_TRUE(form.match(console->lbl_Versao()->toolTip()).hasMatch())
            << pointed->objectName().toStdString() << ": " << console->lbl_Versao()->toolTip().toStdString();
    }
    const QRegularExpressionMatch figures = form.match(console->lbl_Versao()->toolTip());
    const qint64 application = figures.captured(1).toLongLong();
    const qint64 total = figures.captured(2).toLongLong();
    const qint64 available = figures.captured(3).toLongLong();
    // The browser's helper processes hold well over a hundred megabytes beside this program.
    QFile status(u"/proc/self/status"_qs);
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QByteArray own = status.readAll();
    // VmRSS is given in kB. The first number after the label is divided by 1024, so "VmRSS:
    // 204800 kB" gives 200 MB.
    const qint64 ownMb =
        QByteArray(own.mid(own.indexOf("VmRSS:") + 6)).trimmed().split(' ').value(0).toLongLong() / 1024;
    // The application figure must be more than 50 MB above this process alone, which shows that
    // the browser's helper processes are counted too.
    EXPECT_GT(application, ownMb + 50) << "only this process was counted";
    EXPECT_GT(total, application);
    EXPECT_LE(available, total);
    EXPECT_LE(figures.captured(4).toInt(), 100);

    // Shown on four lines.
    QLabel oneLine(u"Memória total: 1 Mb"_qs);
    QLabel hint(console->lbl_Versao()->toolTip());
    // The 8 px margin allows for differences in line spacing. A hint drawn on one line would be
    // only about one line high.
    EXPECT_GE(hint.sizeHint().height(), 4 * oneLine.sizeHint().height() - 8);
}

TEST_F(ConsoleExtras, ClickingTheFlagStartsTheProgramAgainAndEndsThisOne) {
    QStringList started;
    int quits = 0;
    bool startWorks = false;
    // The injected starter records each program it is asked to start and returns startWorks, so
    // the code runs both the failing start and the working one.
    console->setStartProgram([&](const QString& program) {
        started.append(program);
        return startWorks;
    });
    console->setQuitApplication([&] { ++quits; });
    console->Pnl_Top()->show();
    console->show();
    QLabel* flag = console->Img_Brasil();

    clickOn(flag, QPointF(flag->width() / 2.0, flag->height() / 2.0), Qt::LeftButton);
    // The first left click tries to start this same program, but the start fails, so the program
    // must not quit.
    EXPECT_EQ(started, QStringList{QCoreApplication::applicationFilePath()});
    EXPECT_EQ(quits, 0) << "ended without a new copy running";

    startWorks = true;
    // A right click on the flag and a click on the logo must start nothing.
    clickOn(flag, QPointF(flag->width() / 2.0, flag->height() / 2.0), Qt::RightButton);
    clickOn(console->Img_LogoEngine(), QPointF(2, 2), Qt::LeftButton);
    EXPECT_EQ(started.size(), 1) << "only a left click on the flag restarts";
    // Once the start succeeds, a left click starts the new copy and then asks this one to quit,
    // exactly once.
    clickOn(flag, QPointF(flag->width() / 2.0, flag->height() / 2.0), Qt::LeftButton);
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(quits, 1);
}

} // namespace

#include "test_console_extras_xvfb.moc"
