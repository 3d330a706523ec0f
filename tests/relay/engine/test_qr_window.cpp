/*
 * Drives the QR code window against a manual clock and a scripted prompt, so the capture timing
 * and the close question can be checked without real waiting or dialogs. The fixture counts
 * capture ticks and cancellations through the window's two callbacks. ShowForm fires a capture at
 * once and then one every two seconds, and hiding stops it. Closing asks the prompt unless
 * setPodeFechar(true) was called first. SetView switches between the placeholder animation and the
 * code picture, changing the caption with it.
 */
#include "relay/browser/TFrmQRCode.h"

#include "common/platform/Timer.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScriptedPrompt.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

class QrWindow : public ::testing::Test {
protected:
    // The callbacks are set before any test step, so the capture that ShowForm fires at once is
    // counted.
    QrWindow() {
        window.setOnCaptureTick([this] { ++captures; });
        window.setCLoseForm([this] { ++cancelled; });
    }

    // A solid 120 by 100 image; only its size matters, for the margin check in
    // SetViewSwitchesPictureAndCaption.
    static QImage code() {
        QImage image(120, 100, QImage::Format_RGB32);
        image.fill(Qt::black);
        return image;
    }

    ManualClock clock;
    ScriptedPrompt prompt;
    // Members initialize in declaration order, so clock and prompt already exist when the window
    // takes them in its constructor.
    TFrmQRCode window{clock, prompt};
    int captures = 0;
    int cancelled = 0;
};

TEST_F(QrWindow, StartsHiddenWithThePlaceholderAndNoCapture) {
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), u"Carregando QR Code..."_qs);
    EXPECT_FALSE(window.qrCodeVisible());
    EXPECT_TRUE(window.qrCodeImage().isNull());
    EXPECT_FALSE(TFrmQRCode::placeholderImage().isNull());
    // Ten seconds pass without ShowForm and no tick fires, so the timer does not run after
    // construction.
    clock.advance(10000);
    EXPECT_EQ(captures, 0);
}

TEST_F(QrWindow, NoneModeCapturesAtOnceThenEveryTwoSecondsWhileHidden) {
    // Ft_None captures without ever showing the window.
    window.ShowForm(TFormQrCodeType::Ft_None);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(captures, 1);
    // 1999 ms keeps the count at 1 and one more millisecond makes it 2, so the period is exactly
    // 2000 ms; the next 4000 ms then add two ticks, giving 4.
    clock.advance(1999);
    EXPECT_EQ(captures, 1);
    clock.advance(1);
    EXPECT_EQ(captures, 2);
    clock.advance(4000);
    EXPECT_EQ(captures, 4);
}

TEST_F(QrWindow, DesktopModeShowsAndASecondShowFormRestartsThePacing) {
    window.ShowForm(TFormQrCodeType::Ft_Desktop);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(captures, 1);
    clock.advance(1500);
    // A second ShowForm 1500 ms in fires at once and resets the period, so the next tick comes
    // 2000 ms after it, not 500 ms.
    window.ShowForm(TFormQrCodeType::Ft_Desktop);
    EXPECT_EQ(captures, 2); // at once again
    clock.advance(1999);
    EXPECT_EQ(captures, 2);
    clock.advance(1);
    EXPECT_EQ(captures, 3);
}

TEST_F(QrWindow, HidingInDesktopModeStopsTheCaptureAndShowFormStartsItAgain) {
    window.ShowForm(TFormQrCodeType::Ft_Desktop);
    window.hide();
    EXPECT_FALSE(window.TimerGetQrCode().isActive());
    clock.advance(10000);
    EXPECT_EQ(captures, 1);
    window.ShowForm(TFormQrCodeType::Ft_Desktop);
    EXPECT_EQ(captures, 2);
    EXPECT_TRUE(window.TimerGetQrCode().isActive());
}

TEST_F(QrWindow, ClosingAsksAndNoKeepsTheWindowAndTheCapture) {
    window.ShowForm(TFormQrCodeType::Ft_Desktop);
    // Answering no keeps the window visible and the timer running, and the cancel callback is not
    // called.
    prompt.answers = {false};
    window.close();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].question);
    EXPECT_EQ(prompt.shown[0].text, u"Cancelar entrada ao Servidor de serviço?"_qs);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.TimerGetQrCode().isActive());
    EXPECT_EQ(cancelled, 0);

    prompt.answers = {true};
    // Answering yes hides the window, stops the timer and calls the close-form callback once.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.TimerGetQrCode().isActive());
    EXPECT_EQ(cancelled, 1);
}

TEST_F(QrWindow, OnceItMayCloseItClosesWithoutAskingAndOnlyHides) {
    window.ShowForm(TFormQrCodeType::Ft_Desktop);
    // Once closing is allowed, close() neither asks nor calls the cancel callback; it only hides
    // the window and stops the timer.
    window.setPodeFechar(true);
    window.close();
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.TimerGetQrCode().isActive());
    EXPECT_EQ(cancelled, 0);
}

TEST_F(QrWindow, SetViewSwitchesPictureAndCaption) {
    window.setQrCodeImage(code());
    window.SetView(TFrmQRCode::TQrView::Timg_QrCode);
    EXPECT_TRUE(window.qrCodeVisible());
    EXPECT_EQ(window.windowTitle(), u"Aponte seu celular agora!"_qs);
    // The window wraps the code with its margins.
    EXPECT_EQ(window.size(), QSize(140, 120));

    window.SetView(TFrmQRCode::TQrView::Timg_Animacao);
    EXPECT_FALSE(window.qrCodeVisible());
    EXPECT_EQ(window.windowTitle(), u"Carregando QR Code..."_qs);
    // Going back to the animation also drops the stored code image.
    EXPECT_TRUE(window.qrCodeImage().isNull());
}

} // namespace
