// The progress panel while a walk sends many messages a second: its boxes hold each message's texts
// at once, and the window repaints at most once per refresh interval.
#include "ManualClock.h"

#include "notifier/composers/ProgressPanel.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

class RepaintCounter final : public QObject {
public:
    explicit RepaintCounter(QWidget* window) { window->installEventFilter(this); }
    int repaints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest)
            ++repaints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TEST(ProgressPanel, ManyMessagesASecondRepaintTheWindowOncePerRefresh) {
    ManualClock clock;
    QWidget window;
    window.resize(640, 400);
    auto* panel = new ProgressPanel(true, &window, &clock);
    window.show();
    QCoreApplication::processEvents();
    RepaintCounter counter(&window);
    // One message: the panel takes its texts, then the send lets the event loop run.
    const auto message = [&](int n, qint64 sendMs) {
        panel->mostra(QStringLiteral("Enviando: %1 / 60").arg(n), QStringLiteral("CLIENTE %1").arg(n),
                      QStringLiteral("c%1@x.com").arg(n));
        clock.advance(sendMs);
        QCoreApplication::processEvents();
        return counter.repaints;
    };

    const int shown = message(1, 5);
    EXPECT_GE(shown, 1) << "the panel shows at once";
    for (int n = 2; n <= 40; ++n)
        message(n, 5);
    EXPECT_EQ(counter.repaints, shown) << "40 messages in 200 ms";
    EXPECT_EQ(panel->caption()->text(), u"Enviando: 40 / 60"_qs);
    EXPECT_EQ(panel->nome()->text(), u"CLIENTE 40"_qs);
    EXPECT_EQ(panel->email()->text(), u"c40@x.com"_qs);

    // The refresh comes while the next message is on its way.
    const int refreshed = message(41, 100);
    EXPECT_GT(refreshed, shown);
    EXPECT_LE(refreshed, shown + 1);
    // A slow message after a quiet spell shows at once.
    clock.advance(ProgressPanel::kRefreshMs);
    EXPECT_GT(message(42, 0), refreshed);

    // A new walk shows its first message at once.
    const int before = counter.repaints;
    panel->esconde();
    EXPECT_GT(message(1, 0), before);
    EXPECT_TRUE(panel->isVisible());
}
