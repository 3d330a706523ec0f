/*
 * Tests for the tray pop-up and its helpers: when it closes, how it reacts to the pointer and to
 * clicks, which background it picks, where it sits on screen, how the chime is written out, and
 * how a folder is handed to the desktop. The fixture builds each PopupWindow on a ManualClock and
 * shows it through placeAndShowPopup. Time moves only when a test calls advance. Closed pop-ups
 * are deleted through deferred deletes, so tests flush those and then check a QPointer, which goes
 * null once the window is destroyed. Resources must be registered before any ":/" picture or sound
 * is read.
 */
#include "ManualClock.h"
#include "UserTempFolderOverride.h"
#include "common/platform/UserTempFolder.h"
#include "notifier/tray/ExecExplorer.h"
#include "notifier/tray/NotificationSound.h"
#include "notifier/tray/PopupWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

// Registers the built-in resources; every ":/pictures" and ":/sounds" path below is readable only
// after this call.
void qorvaInitResources();

// Stands in for the desktop's file manager.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Every URL handed to the handler, in the order it arrived.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls the handler by the method name given to setUrlHandler, so this has to
    // be a slot.
    void open(const QUrl& url) { urls << url; }
};

namespace {

// Builds pop-ups on a hand-driven clock, so closing after twelve seconds is tested without real
// waiting.
class PopupWindowTest : public ::testing::Test {
protected:
    // Runs once, before any test in the suite, so the pop-up's pictures can load.
    static void SetUpTestSuite() { qorvaInitResources(); }

    // Shown the way the main window shows it; the QPointer tells when it is gone.
    QPointer<PopupWindow> open(FormTarget form = FormTarget::NiverCliente, bool notificacao = true,
                               const QString& complemento = QString()) {
        // placeAndShowPopup writes the taskbar height it used into taskbarHeight; the stacking
        // test compares that with popupPosition's own figure.
        auto* popup = new PopupWindow(clock, u"Veltrana Informática"_qs,
                                      u"Temos 3 aniversariante(s) hoje!"_qs, form, notificacao, complemento);
        // Taken before showing, so a close that deletes the window at once still leaves a null
        // pointer the test can check.
        QPointer<PopupWindow> guard(popup);
        placeAndShowPopup(*popup, taskbarHeight);
        return guard;
    }

    // Closed pop-ups delete themselves later; let that happen now.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Sends a left press and then a release at the widget's centre. sendEvent delivers both at
    // once, and the flush right after makes any close they cause visible immediately.
    static void click(QWidget* widget) {
        const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
        const QPointF global = widget->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        // On release no button is held any more, hence NoButton in the buttons state.
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
        flushDeletes();
    }

    // Deletes pop-ups still open when a test ends, for example ones that never reached twelve
    // seconds, so none carry into the next test.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<PopupWindow*>(w))
                delete w;
    }

    // Time for the close timers; it moves only through advance.
    ManualClock clock;
    // Stays -1 until placeAndShowPopup fills it in.
    int taskbarHeight = -1;
};

TEST_F(PopupWindowTest, ClosesAfterTwelveSecondsOfClockTime) {
    QPointer<PopupWindow> popup = open();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(popup->closeTimer().isActive());

    // One millisecond short of twelve seconds: the window must still be there.
    clock.advance(11999);
    flushDeletes();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());

    clock.advance(1);
    flushDeletes();
    EXPECT_FALSE(popup);
}

TEST_F(PopupWindowTest, PointerOnTheTextHoldsItOpenThenAFullTwelveSecondsAfterLeaving) {
    QPointer<PopupWindow> popup = open();
    QLabel* text = popup->messageLabel();
    // With eleven seconds gone, a timer that did not restart on leaving would fire one second
    // after leaving, which the checks below would catch.
    clock.advance(11000);

    // The arguments are the local, window and global positions of the pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), text->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(text, &enter);
    EXPECT_FALSE(popup->closeTimer().isActive());
    // Far past twelve seconds; the pop-up must stay open while the timer is stopped.
    clock.advance(60000);
    flushDeletes();
    ASSERT_TRUE(popup) << "closed while the pointer rested on the text";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(text, &leave);
    clock.advance(11999);
    flushDeletes();
    ASSERT_TRUE(popup) << "the timer did not restart from zero on leaving";
    clock.advance(1);
    flushDeletes();
    EXPECT_FALSE(popup);
}

TEST_F(PopupWindowTest, ClickOnTheTextClosesAndAsksForTheTargetOnlyWhenActionable) {
    // The same click is tried on an actionable pop-up and on a plain one.
    for (const bool notificacao : {true, false}) {
        SCOPED_TRACE(notificacao);
        QPointer<PopupWindow> popup = open(FormTarget::Enviados, notificacao, u"verde"_qs);
        QStringList asked;
        QObject::connect(popup, &PopupWindow::activated,
                         [&asked](FormTarget form) { asked << formName(form); });

        click(popup->messageLabel());

        if (notificacao) {
            EXPECT_EQ(asked, QStringList{u"Enviados"_qs});
            EXPECT_FALSE(popup);
        } else {
            EXPECT_TRUE(asked.isEmpty());
            ASSERT_TRUE(popup);
            EXPECT_TRUE(popup->isVisible());
            // The plain pop-up stayed open, so it is removed here before the next round opens
            // another.
            delete popup;
        }
    }
}

TEST_F(PopupWindowTest, ClosePictureClosesWithoutActing) {
    QPointer<PopupWindow> popup = open();
    bool acted = false;
    QObject::connect(popup, &PopupWindow::activated, [&acted] { acted = true; });
    // The close picture ends the pop-up but must not emit activated.
    click(popup->closePicture());
    EXPECT_FALSE(popup);
    EXPECT_FALSE(acted);
}

TEST_F(PopupWindowTest, KeepsItsValuesAndShowsACarriageReturnAsALineBreak) {
    PopupWindow popup(clock, u"Título"_qs, u"Documento enviado\rpara 5511999998888"_qs, FormTarget::Enviados,
                      true, u"verde"_qs);
    // The pop-up lives on the stack, so it must not delete itself if it is closed.
    popup.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(popup.titulo(), u"Título"_qs);
    EXPECT_EQ(popup.mensagem(), u"Documento enviado\rpara 5511999998888"_qs);
    EXPECT_EQ(popup.form(), FormTarget::Enviados);
    EXPECT_TRUE(popup.notificacao());
    EXPECT_EQ(popup.complemento(), u"verde"_qs);
    // "\r" in the message is shown as "\n" in the label; mensagem() still returns the text
    // unchanged.
    EXPECT_EQ(popup.messageLabel()->text(), u"Documento enviado\npara 5511999998888"_qs);
    // Matches the size of every background picture checked in PopupBackground.
    EXPECT_EQ(popup.size(), QSize(250, 72));
    EXPECT_FALSE(popup.closeTimer().isActive()) << "the timer runs only once the pop-up is shown";
    EXPECT_TRUE(popup.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(popup.windowFlags().testFlag(Qt::FramelessWindowHint));
}

// Only an exact, case-sensitive match picks a coloured background. "Verde", "verde " and an empty
// value all fall back to popup_padrao.
TEST(PopupBackground, ChosenByExactComplementoAndEveryPictureLoads) {
    qorvaInitResources();
    const struct {
        QString complemento;
        QString resource;
    } cases[] = {
        {u"verde"_qs, u":/pictures/popup_verde.png"_qs},
        {u"vermelho"_qs, u":/pictures/popup_vermelho.png"_qs},
        {u"locacao"_qs, u":/pictures/popup_locacao.png"_qs},
        {QString(), u":/pictures/popup_padrao.png"_qs},
        {u"Verde"_qs, u":/pictures/popup_padrao.png"_qs},
        {u"verde "_qs, u":/pictures/popup_padrao.png"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.complemento.toStdString());
        EXPECT_EQ(PopupWindow::backgroundResource(c.complemento), c.resource);
        EXPECT_EQ(QPixmap(c.resource).size(), QSize(250, 72));
    }
    EXPECT_EQ(QPixmap(u":/pictures/fechar.png"_qs).size(), QSize(17, 17));
    EXPECT_EQ(QPixmap(u":/pictures/tray32.png"_qs).size(), QSize(32, 32));
    EXPECT_EQ(QPixmap(u":/pictures/tray64.png"_qs).size(), QSize(64, 64));
}

// The corner is the screen's right edge minus the width and the bottom minus the height minus the
// taskbar. The taskbar is the gap between the bottom of the screen and the bottom of the available
// area. For 1080 against 1040 that gap is 40, so y = 1080 - 72 - 40 = 968.
TEST(PopupPosition, SitsInTheBottomRightCornerAboveABottomTaskbar) {
    const QSize size(250, 72);
    int taskbar = -1;

    EXPECT_EQ(popupPosition(QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), size, taskbar),
              QPoint(1920 - 250, 1080 - 72 - 40));
    EXPECT_EQ(taskbar, 40);

    EXPECT_EQ(popupPosition(QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 768), size, taskbar),
              QPoint(1366 - 250, 768 - 72));
    EXPECT_EQ(taskbar, 0);

    // A second monitor to the right: the corner is that screen's own.
    EXPECT_EQ(popupPosition(QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 994), size, taskbar),
              QPoint(1920 + 1280 - 250, 1024 - 72 - 30));
    EXPECT_EQ(taskbar, 30);

    // A taskbar at the top takes nothing from the bottom.
    EXPECT_EQ(popupPosition(QRect(0, 0, 1920, 1080), QRect(0, 40, 1920, 1040), size, taskbar),
              QPoint(1920 - 250, 1080 - 72));
    EXPECT_EQ(taskbar, 0);
}

TEST_F(PopupWindowTest, TwoAnnouncementsStackAtTheSamePlaceNewestOnTop) {
    QPointer<PopupWindow> first = open(FormTarget::ContasPagar);
    clock.advance(2000);
    QPointer<PopupWindow> second = open(FormTarget::Enviados, true, u"verde"_qs);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->pos(), second->pos());

    const QScreen* screen = QGuiApplication::primaryScreen();
    int expectedTaskbar = -1;
    // The expected spot is worked out from the primary screen's full and available geometry.
    EXPECT_EQ(second->pos(), popupPosition(screen->geometry(), screen->availableGeometry(), second->size(),
                                           expectedTaskbar));
    EXPECT_EQ(taskbarHeight, expectedTaskbar);

    // Each keeps its own timer: the first goes at 12 s, the second 2 s later.
    clock.advance(10000);
    flushDeletes();
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isVisible());
    clock.advance(2000);
    flushDeletes();
    EXPECT_FALSE(second);
}

TEST(NotificationSoundTest, WritesTheChimeToTheUsersOwnTemporaryFolderAndReturnsAtOnce) {
    qorvaInitResources();
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // While this object lives, the user's temporary folder resolves to a "qorva-" subfolder of
    // tmp. The shared Message.wav sits one level up, in tmp itself.
    const UserTempFolderOverride ownTemp(tmp.path());

    QFile resource(u":/sounds/MESSAGE.wav"_qs);
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    const QByteArray wav = resource.readAll();

    // Another user's chime in the shared folder is no concern of ours.
    const QString shared = QDir(tmp.path()).filePath(u"Message.wav"_qs);
    {
        QFile other(shared);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("other user");
    }
    NotificationSound sound;
    // The sound asked for is "MESSAGE", but the file written is named "Message.wav".
    const QString written = QDir(userTempFolder()).filePath(u"Message.wav"_qs);
    ASSERT_TRUE(written.startsWith(tmp.path() + u"/qorva-"));
    {
        // A stale file from an earlier run is replaced.
        QFile stale(written);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
    }
    // The first round overwrites the stale file. The second shows that a file already holding the
    // chime is written again without harm.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QElapsedTimer elapsed;
        elapsed.start();
        sound.ExecutarAudio(u"MESSAGE"_qs);
        // Playback must not block; three seconds is the bound for returning.
        EXPECT_LT(elapsed.elapsed(), 3000) << "waited for the sound";

        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), wav);
    }
    QFile other(shared);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "other user");

    // The session's runtime folder comes first.
    QTemporaryDir runtime;
    // Once XDG_RUNTIME_DIR is set, the chime is written there instead of the user's temporary
    // folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    sound.ExecutarAudio(u"MESSAGE"_qs);
    EXPECT_TRUE(QFile::exists(runtime.filePath(u"Message.wav"_qs)));
    sound.ExecutarAudio(u"NADA"_qs); // unknown sounds are silently ignored

    // A 44-byte header followed by 9952 bytes of samples.
    ASSERT_EQ(wav.size(), 44 + 9952);
    // Read little-endian fields at byte offsets in the header.
    const auto u16 = [&wav](int at) { return qFromLittleEndian<quint16>(wav.constData() + at); };
    const auto u32 = [&wav](int at) { return qFromLittleEndian<quint32>(wav.constData() + at); };
    EXPECT_EQ(wav.mid(0, 4), "RIFF");
    // The RIFF size counts everything after its own 8 bytes: 9996 - 8 = 9988.
    EXPECT_EQ(u32(4), quint32(wav.size() - 8));
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u) << "PCM";
    EXPECT_EQ(u16(22), 1u) << "one channel";
    EXPECT_EQ(u32(24), 22050u);
    // 22050 samples per second × 1 channel × 1 byte per sample = 22050.
    EXPECT_EQ(u32(28), 22050u) << "byte rate";
    EXPECT_EQ(u16(32), 1u) << "block align";
    EXPECT_EQ(u16(34), 8u) << "bits per sample";
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(40), 9952u);
}

TEST(ExecExplorerTest, HandsTheFolderToTheDesktopAsAFileUrl) {
    UrlRecorder recorder;
    // Registering a file-scheme handler routes the folder to the recorder instead of the real file
    // manager. It is removed before the check, so it does not outlive the recorder.
    QDesktopServices::setUrlHandler(u"file"_qs, &recorder, "open");
    // The folder path is passed as a local-file URL, and the call returns true once it has been
    // handed over.
    EXPECT_TRUE(ExecExplorer(u"/QORVA/Sistemas/Notificacao/EnvioWhats/Enviados/"_qs, true, true));
    QDesktopServices::unsetUrlHandler(u"file"_qs);
    EXPECT_EQ(recorder.urls,
              QList<QUrl>{QUrl::fromLocalFile(u"/QORVA/Sistemas/Notificacao/EnvioWhats/Enviados/"_qs)});
}

} // namespace

#include "test_popup_window.moc"
