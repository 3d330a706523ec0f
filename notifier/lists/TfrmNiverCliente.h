#pragma once

#include "notifier/channels/ChannelContext.h"
#include "notifier/composers/ComposerContext.h"
#include "notifier/composers/ComposerDialogs.h"
#include "notifier/lists/BirthdayList.h"
#include "notifier/lists/LetterListWindow.h"

#include <memory>

class CanalEmail;
class CanalSms;
class QGroupBox;
class TfrmEmail;
class TfrmSMS;

// The window "Aniversariantes": today's and the coming birthdays, ticked for a greeting by
// e-mail, SMS or WhatsApp.
class TfrmNiverCliente : public LetterListWindow<BirthdayList> {
    Q_OBJECT
public:
    explicit TfrmNiverCliente(ListContext context, QWidget* parent = nullptr);
    ~TfrmNiverCliente() override;

    QGroupBox* groupBox() const { return m_group; }
    QToolButton* btnEmail() const { return m_btnEmail; }
    QToolButton* btnSMS() const { return m_btnSMS; }

    // The composers, created on first use and kept; null before.
    TfrmEmail* emailComposer() const { return m_email.get(); }
    TfrmSMS* smsComposer() const { return m_sms.get(); }
    // How the composers reach the outside; adjustable until a composer is first opened.
    ChannelContext& channelContext() { return m_channels; }
    void setComposerDialogs(ComposerDialogs& dialogs) { m_dialogs = &dialogs; }

    void enviarEmail();
    void enviarSMS();

private:
    ComposerContext composerContext(std::function<int()> quantidade);

    ChannelContext m_channels;
    SystemComposerDialogs m_systemDialogs;
    ComposerDialogs* m_dialogs = &m_systemDialogs;
    std::unique_ptr<CanalEmail> m_canalEmail;
    std::unique_ptr<CanalSms> m_canalSms;
    std::unique_ptr<TfrmEmail> m_email;
    std::unique_ptr<TfrmSMS> m_sms;
    QGroupBox* m_group = nullptr;
    QToolButton* m_btnEmail = nullptr;
    QToolButton* m_btnSMS = nullptr;
};
