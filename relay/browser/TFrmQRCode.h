#pragma once

#include "relay/engine/EngineTypes.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class Clock;
class Prompt;
class QLabel;
class Timer;

// The small window that paces the reading of the login QR code out of the page and, in desktop
// mode, shows it. Owned by its console; created hidden with the placeholder picture.
class TFrmQRCode : public QDialog {
    Q_OBJECT
public:
    // Which of the two pictures SetView shows.
    enum class TQrView { Timg_QrCode, Timg_Animacao };

    TFrmQRCode(Clock& clock, Prompt& prompt, QWidget* parent = nullptr);
    ~TFrmQRCode() override;

    // Opens the window for a mode and (re)starts the capture: the first read at once, then one every
    // two seconds. Only desktop mode shows the window.
    void ShowForm(TFormQrCodeType PFormQrCodeType);
    // Shows the code or the placeholder and sets the caption to match.
    void SetView(TQrView PImage);
    // Copies a newly captured code into the code picture (the caller then calls SetView).
    void setQrCodeImage(const QImage& image);

    // False until the console is destroyed: until then a close only hides the window.
    bool PodeFechar() const { return FPodeFechar; }
    void setPodeFechar(bool value) { FPodeFechar = value; }
    // Called when the user confirms cancelling the login.
    void setCLoseForm(std::function<void()> callback) { FCLoseForm = std::move(callback); }
    // The capture tick (the console's); runs on every tick of the timer.
    void setOnCaptureTick(std::function<void()> callback) { m_onCaptureTick = std::move(callback); }

    // The pacing timer: the console switches it off on disconnect, on login and in its tick.
    Timer& TimerGetQrCode() { return *FTimerGetQrCode; }
    TFormQrCodeType FormQrCodeType() const { return FFormQrCodeType; }
    bool Showing() const { return FShow; }

    // What is on view, for the console and for tests.
    bool qrCodeVisible() const;
    QImage qrCodeImage() const;
    // The placeholder picture, drawn in code.
    static QImage placeholderImage();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void showStep();

    Prompt& m_prompt;
    bool FShow = false;
    bool FPodeFechar = false;
    std::function<void()> FCLoseForm;
    std::function<void()> m_onCaptureTick;
    TFormQrCodeType FFormQrCodeType = TFormQrCodeType::Ft_Http;
    std::unique_ptr<Timer> FTimerGetQrCode;
    QLabel* Timg_QrCode = nullptr;   // child of the window
    QLabel* Timg_Animacao = nullptr; // child of the window
    QImage m_qrImage;
};
