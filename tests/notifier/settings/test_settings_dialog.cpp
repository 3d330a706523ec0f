/*
 * Exercises the email, SMS and WhatsApp settings dialog (TfrmConfEmail) through its real Qt
 * widgets under gtest. Each test gets a fresh install folder, a manual clock and a scripted
 * prompt, and the fixture wires them into the tray window, the list windows and the settings
 * openers before start-up. Controls are found by their accessible name on one tab, and saved
 * values are checked by reading confNotificacao.ini directly. The tests cover the dialog's first
 * look, the round trip of every control through the file, and fallbacks for bad values. They also
 * cover the address rule, the tray and list ways of opening the dialog, and test sends and the
 * package download against local servers. The rest covers refusing clicks while an action runs,
 * password and file errors, and waiting on another process's lock on the settings file.
 */
#include "FileModesObeyed.h"
#include "ManualClock.h"
#include "PackageWriter.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"
#include "tests/notifier/channels/SmtpStandIn.h"
#include "tests/notifier/channels/TestAuthority.h"
#include "tests/notifier/channels/ZenviaStandIn.h"
#include "tests/notifier/package/PackageStandIn.h"

#include "notifier/package/PackageInstallation.h"
#include "notifier/settings/SettingsWindows.h"
#include "notifier/settings/TfrmConfEmail.h"

#include "notifier/channels/StoredPassword.h"
#include "notifier/lists/CustomerListWindows.h"
#include "notifier/lists/LetterSend.h"
#include "notifier/lists/ListContext.h"
#include "notifier/lists/TfrmNiverCliente.h"
#include "notifier/tray/TfrmPrincipal.h"

#include "common/platform/IniFile.h"
#include "common/platform/LockedIniFile.h"
#include "common/platform/Timer.h"
#include "common/process/ProcessTable.h"
#include "common/text/RelayCopyName.h"
#include "notifier/channels/SmsIds.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <semaphore>
#include <thread>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

// Called once for the whole suite, before any dialog is built.
void qorvaInitResources();

namespace {

// Expected captions of the dialog's three tabs, in tab order; the dialog opens on the last one,
// index 2.
const QString kTabs[] = {u"Email"_qs, u"SMS"_qs, u"WhatsApp"_qs};

// Counts how often a file of a folder was written: written in place or replaced by a rename.
class WriteCounter {
public:
    // The descriptor is non-blocking, so a read with no queued event fails at once instead of
    // waiting. IN_CLOSE_WRITE catches a file written in place and IN_MOVED_TO one replaced by a
    // rename into the folder.
    explicit WriteCounter(const QString& folder)
        : m_fd(inotify_init1(IN_NONBLOCK)) {
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    // The copy operations are deleted so that only one object owns the descriptor and it is closed
    // once.
    ~WriteCounter() { ::close(m_fd); }
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;

    // Drains every event queued since construction or since the last call and counts those naming
    // `name`. Events for other files are consumed too, so a later call counts only newer writes.
    // The outer loop ends when read returns 0 or fails because the queue is empty.
    int writesOf(const QString& name) {
        int count = 0;
        // Aligned to inotify_event so that the casts below read properly aligned records; the
        // kernel returns whole records only.
        alignas(inotify_event) char buffer[8192];
        for (ssize_t length; (length = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (const char* p = buffer; p < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                // An event with no name concerns the watched folder itself rather than a file in
                // it, so it is never counted.
                if (event->len > 0 && QFile::decodeName(event->name) == name)
                    ++count;
                // Each record is the fixed header followed by `len` bytes of padded name, so the
                // next record begins after both.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    }

private:
    int m_fd;
};

// A new fixture is built for each test, so every test starts with an empty install folder, a clock
// at its start and a prompt with no answers or history.
class SettingsDialogTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite.
    static void SetUpTestSuite() { qorvaInitResources(); }

    // The order matters: both files are written before TfrmPrincipal is built, because its
    // start-up reads them. The openers and the list windows are wired in before startUp().
    // enderecos.ini supplies the SMTP host that the address rule uses for its first provider and
    // the SMS base address that the provider choice fills in.
    SettingsDialogTest() {
        // A relay copy that exists keeps start-up from ending running relays.
        install.writeFile(relayCopyName(install.folder()), "copy");
        install.writeFile(u"enderecos.ini"_qs,
                          "[ENDERECOS]\r\nSmtpGmail=smtp.gmail.test\r\nSMS=https://sms.test\r\n");
        // The principal gets the manual clock and the scripted prompt. Its timers therefore fire
        // only when the test advances the clock, and each message box takes its reply from
        // prompt.answers and is recorded in prompt.shown.
        principal = std::make_unique<TfrmPrincipal>(install.folder(), clock, prompt);
        windows = std::make_unique<CustomerListWindows>(*principal);
        settings = std::make_unique<SettingsWindows>(*principal);
        // The tray path keeps one dialog in SettingsWindows (settings->dialog()). The list path
        // builds a separate modal dialog that deletes itself on close, as the tests below show.
        windows->setSettingsOpener([this] { settings->openFromTray(); });
        windows->setListSettingsOpener([this] { settings->openFromList(); });
        principal->setListWindows(windows.get());
        EXPECT_TRUE(principal->startUp());
    }

    // whileShown is cleared first because a test may leave a lambda there that captures its own
    // locals, which no longer exist. Members are then destroyed in reverse order: the windows
    // first and the install folder last.
    ~SettingsDialogTest() override {
        prompt.whileShown = nullptr;
        killtask(relayCopyName(install.folder()));
    }

    // The dialog that the lists' question opened, if one is visible.
    static QPointer<TfrmConfEmail> listDialog() {
        // If several are visible, the last one in the top-level list is taken. A QPointer is used
        // because the dialog opened from a list deletes itself and the pointer must then read as
        // null.
        QPointer<TfrmConfEmail> opened;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<TfrmConfEmail*>(w); d && d->isVisible())
                opened = d;
        }
        return opened;
    }

    // Tests read the file directly rather than through the dialog, so they check what was actually
    // saved.
    QString settingsFile() const { return install.path(u"confNotificacao.ini"_qs); }
    QString ini(const QString& section, const QString& key) const {
        return IniFile::read(settingsFile(), section, key);
    }

    // A control by the caption it is announced with, on one tab.
    template <typename T> static T* control(TfrmConfEmail& dialog, int tab, const QString& caption) {
        const QList<T*> all = dialog.tabs()->widget(tab)->findChildren<T*>();
        for (T* widget : all) {
            if (widget->accessibleName() == caption)
                return widget;
        }
        ADD_FAILURE() << "no control \"" << caption.toStdString() << "\" on tab " << tab;
        return nullptr;
    }
    static QLineEdit* box(TfrmConfEmail& d, int tab, const QString& caption) {
        return control<QLineEdit>(d, tab, caption);
    }
    // The checked entry of a radio group, by the group's caption.
    static int radio(TfrmConfEmail& d, int tab, const QString& caption) {
        const QList<QRadioButton*> buttons =
            control<QGroupBox>(d, tab, caption)->findChildren<QRadioButton*>();
        for (QRadioButton* b : buttons) {
            if (b->isChecked())
                return int(b->group()->id(b));
        }
        return -1;
    }
    // Checks the button whose group id equals `index`; the exclusive group then unchecks the
    // others. An id that no button has leaves the group as it was.
    static void setRadio(TfrmConfEmail& d, int tab, const QString& caption, int index) {
        const QList<QRadioButton*> buttons =
            control<QGroupBox>(d, tab, caption)->findChildren<QRadioButton*>();
        for (QRadioButton* b : buttons) {
            if (b->group()->id(b) == index)
                b->setChecked(true);
        }
    }

    // Declared first, so it is destroyed last and the folder outlives the windows that use it.
    TempInstall install;
    ManualClock clock;
    ScriptedPrompt prompt;
    // Held through unique_ptr so that the constructor can build them in order after the files
    // exist and then wire them together.
    std::unique_ptr<TfrmPrincipal> principal;
    std::unique_ptr<CustomerListWindows> windows;
    std::unique_ptr<SettingsWindows> settings;
};

// With no confNotificacao.ini yet, the dialog shows its defaults. Its size is fixed (minimum
// equals maximum) and it has no minimize or maximize button. Every radio group is at id 0, both
// passwords are masked, and the phone box shows its empty input mask with underscores as the blank
// character.
TEST_F(SettingsDialogTest, TheDialogAsItOpens) {
    TfrmConfEmail dialog(*principal);
    EXPECT_EQ(dialog.windowTitle(), u"Configuração de Email e SMS"_qs);
    EXPECT_EQ(dialog.size(), QSize(408, 416));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
    ASSERT_EQ(dialog.tabs()->count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog.tabs()->tabText(i), kTabs[i]);
    EXPECT_EQ(dialog.tabs()->currentIndex(), 2);
    for (const QString& group :
         {u"Utilizar conexão segura SSL/TLS"_qs, u"Protocolo SSL "_qs, u"Autenticação "_qs})
        EXPECT_EQ(radio(dialog, 0, group), 0) << group.toStdString();
    EXPECT_EQ(radio(dialog, 1, u"Protocolo SSL "_qs), 0);
    EXPECT_EQ(box(dialog, 0, u"Senha"_qs)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box(dialog, 1, u"Senha"_qs)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(box(dialog, 1, u"Celular para retorno do SMS"_qs)->displayText(), u"(__)_________"_qs);
    for (const QString& caption :
         {u"Baixar Arquivos do WhatsAPP"_qs, u"Conectar o WhatsAPP"_qs, u"Fechar o Parlomat"_qs,
          u"Liberar/Desconectar WhatsAPP"_qs, u"Apagar Arquivos do WhatsAPP"_qs})
        EXPECT_NE(control<QAbstractButton>(dialog, 2, caption), nullptr);
    // isVisibleTo checks whether the box would show once the dialog is shown, so it works while
    // the dialog itself is still hidden.
    EXPECT_FALSE(box(dialog, 2, u"Usuário Adminstrador "_qs)->isVisibleTo(&dialog));
    EXPECT_TRUE(box(dialog, 2, u"Computador Servidor"_qs)->isReadOnly());
}

// Sets every control, saves, and then checks the raw file and a freshly built dialog. Together
// these prove that each control maps to its section and key, and back again.
TEST_F(SettingsDialogTest, EveryControlRoundTripsThroughTheSettingsFile) {
    struct Text {
        int tab;
        QString caption;
        QString section;
        QString key;
        QString value;
    };
    // Each row ties a text box, found by tab and caption, to the section and key it is saved under
    // and the value it is given.
    const Text texts[] = {
        {0, u"Email de Envio"_qs, u"EMAIL"_qs, u"Email"_qs, u"loja@exemplo.com.br"_qs},
        {0, u"Nome do Remetente"_qs, u"EMAIL"_qs, u"Remetente"_qs, u"Loja Ação"_qs},
        {0, u"Servidor SMTP"_qs, u"EMAIL"_qs, u"SMTP"_qs, u"smtp.exemplo.com.br"_qs},
        {0, u"Porta"_qs, u"EMAIL"_qs, u"Porta"_qs, u"2525"_qs},
        {0, u"Retorno de Email "_qs, u"EMAIL"_qs, u"EmailRetorno"_qs, u"retorno@exemplo.com.br"_qs},
        {1, u"URL"_qs, u"SMS"_qs, u"URL"_qs, u"https://sms.test/services/send-sms"_qs},
        {1, u"Conta"_qs, u"SMS"_qs, u"Conta"_qs, u"conta.loja"_qs},
        {1, u"Email"_qs, u"SMS"_qs, u"Email"_qs, u"sms@exemplo.com.br"_qs},
        {1, u"Campanha/Agregado"_qs, u"SMS"_qs, u"Campanha"_qs, u"12345"_qs},
    };
    struct Radio {
        int tab;
        QString caption;
        QString section;
        QString key;
        int value;
    };
    // `value` is a button-group id, saved as its decimal text.
    const Radio radios[] = {
        {0, u"Utilizar conexão segura SSL/TLS"_qs, u"EMAIL"_qs, u"ConexaoSegura"_qs, 1},
        {0, u"Protocolo SSL "_qs, u"EMAIL"_qs, u"ProtocoloSSL"_qs, 3},
        {0, u"Autenticação "_qs, u"EMAIL"_qs, u"Autenticacao"_qs, 1},
        {1, u"Protocolo SSL "_qs, u"SMS"_qs, u"ProtocoloSSL"_qs, 5},
    };
    // IDSMS has no control; it is written beforehand so the check further down proves that saving
    // keeps it.
    IniFile::write(settingsFile(), u"SMS"_qs, u"IDSMS"_qs, u"41"_qs);
    {
        TfrmConfEmail dialog(*principal);
        for (const Text& t : texts)
            box(dialog, t.tab, t.caption)->setText(t.value);
        for (const Radio& r : radios)
            setRadio(dialog, r.tab, r.caption, r.value);
        box(dialog, 0, u"Senha"_qs)->setText(u"segredo ç"_qs);
        box(dialog, 1, u"Senha"_qs)->setText(u"outra"_qs);
        // Provider index 0 is saved by its caption text, as the later check of the Empresa key
        // shows.
        control<QComboBox>(dialog, 1, u"Empresa"_qs)->setCurrentIndex(0);
        QLineEdit* celular = box(dialog, 1, u"Celular para retorno do SMS"_qs);
        // The phone box has an input mask, so the digits are typed from its start and fill the
        // blank positions while the literal parentheses are skipped. Typing "11987654321"
        // therefore gives "(11)987654321".
        celular->setFocus();
        celular->home(false);
        QTest::keyClicks(celular, u"11987654321"_qs);
        control<QCheckBox>(dialog, 2, u"Envio de arquivo automático"_qs)->setChecked(true);
        // Index 1 is saved as "ANIVER 2" and shown as "Aniversáriante Modelo 2"; the key and the
        // caption are both one above the index.
        control<QComboBox>(dialog, 2, u"Modelo da carta para envio"_qs)->setCurrentIndex(1);
        // 0 is a valid value ("never") and must be saved as "0", not replaced by a default.
        control<QSpinBox>(dialog, 2, u"Avisar mensagens paradas após (minutos, 0 = nunca)"_qs)->setValue(0);
        // Saving is called directly with the target path, rather than through a button.
        dialog.criaIni(settingsFile());
    }
    for (const Text& t : texts)
        EXPECT_EQ(ini(t.section, t.key), t.value) << t.key.toStdString();
    for (const Radio& r : radios)
        EXPECT_EQ(ini(r.section, r.key), QString::number(r.value)) << r.key.toStdString();
    EXPECT_EQ(ini(u"SMS"_qs, u"Celular"_qs), u"(11)987654321"_qs);
    EXPECT_EQ(ini(u"SMS"_qs, u"Empresa"_qs), u"Zenvia - SMS"_qs);
    // The IDSMS written before the dialog opened survives the save unchanged.
    EXPECT_EQ(ini(u"SMS"_qs, u"IDSMS"_qs), u"41"_qs);
    EXPECT_EQ(ini(u"WHATSAPP"_qs, u"EnvioArquivoAutomatico"_qs), u"1"_qs);
    EXPECT_EQ(ini(u"WHATSAPP"_qs, u"ModeloCarta"_qs), u"ANIVER 2"_qs);
    EXPECT_EQ(ini(u"WHATSAPP"_qs, u"AlertaMinutos"_qs), u"0"_qs);
    // Passwords are kept in their hexadecimal stored form, never in clear.
    for (const auto& [section, clear] :
         {std::pair{u"EMAIL"_qs, u"segredo ç"_qs}, std::pair{u"SMS"_qs, u"outra"_qs}}) {
        const QString stored = ini(section, u"Senha"_qs);
        EXPECT_FALSE(stored.contains(clear));
        // The stored form has upper-case hexadecimal digits only, and leSenha must turn it back
        // into the typed text, including the non-ASCII "ç".
        EXPECT_TRUE(QRegularExpression(u"^[0-9A-F]+$"_qs).match(stored).hasMatch()) << stored.toStdString();
        EXPECT_EQ(leSenha(stored), clear);
    }

    // A new dialog loads everything from the file, so each value must come back exactly as typed,
    // passwords in clear.
    TfrmConfEmail loaded(*principal);
    for (const Text& t : texts)
        EXPECT_EQ(box(loaded, t.tab, t.caption)->text(), t.value) << t.key.toStdString();
    for (const Radio& r : radios)
        EXPECT_EQ(radio(loaded, r.tab, r.caption), r.value) << r.key.toStdString();
    EXPECT_EQ(box(loaded, 0, u"Senha"_qs)->text(), u"segredo ç"_qs);
    EXPECT_EQ(box(loaded, 1, u"Senha"_qs)->text(), u"outra"_qs);
    EXPECT_EQ(box(loaded, 1, u"Celular para retorno do SMS"_qs)->displayText(), u"(11)987654321"_qs);
    EXPECT_EQ(control<QComboBox>(loaded, 1, u"Empresa"_qs)->currentText(), u"Zenvia - SMS"_qs);
    EXPECT_TRUE(control<QCheckBox>(loaded, 2, u"Envio de arquivo automático"_qs)->isChecked());
    EXPECT_EQ(control<QComboBox>(loaded, 2, u"Modelo da carta para envio"_qs)->currentText(),
              u"Aniversáriante Modelo 2"_qs);
}

// Values that do not parse fall back to the defaults: radio id 0, the first letter model, the box
// unchecked for "S", and 10 minutes for "dez". An empty password loads as an empty box and shows
// no error, since the only prompt counted later comes from the IDSMS step.
TEST_F(SettingsDialogTest, OddValuesInTheFile) {
    install.writeFile(u"confNotificacao.ini"_qs,
                      "[EMAIL]\r\nConexaoSegura=x\r\nProtocoloSSL=\r\nAutenticacao=1a\r\nSenha=\r\n"
                      "[SMS]\r\nProtocoloSSL=dois\r\n"
                      "[WHATSAPP]\r\nModeloCarta=\r\nEnvioArquivoAutomatico=S\r\nAlertaMinutos=dez\r\n");
    TfrmConfEmail dialog(*principal);
    for (const QString& group :
         {u"Utilizar conexão segura SSL/TLS"_qs, u"Protocolo SSL "_qs, u"Autenticação "_qs})
        EXPECT_EQ(radio(dialog, 0, group), 0) << group.toStdString();
    EXPECT_EQ(radio(dialog, 1, u"Protocolo SSL "_qs), 0);
    EXPECT_EQ(control<QComboBox>(dialog, 2, u"Modelo da carta para envio"_qs)->currentText(),
              u"Aniversáriante Modelo 1"_qs);
    EXPECT_FALSE(control<QCheckBox>(dialog, 2, u"Envio de arquivo automático"_qs)->isChecked());
    EXPECT_EQ(control<QSpinBox>(dialog, 2, u"Avisar mensagens paradas após (minutos, 0 = nunca)"_qs)->value(),
              10);
    EXPECT_TRUE(box(dialog, 0, u"Senha"_qs)->text().isEmpty());

    // No model chosen and no IDSMS yet: the defaults are written; an empty password stays empty.
    control<QComboBox>(dialog, 2, u"Modelo da carta para envio"_qs)->setCurrentIndex(-1);
    dialog.criaIni(settingsFile());
    EXPECT_EQ(ini(u"WHATSAPP"_qs, u"ModeloCarta"_qs), u"ANIVER 1"_qs);
    EXPECT_EQ(ini(u"WHATSAPP"_qs, u"EnvioArquivoAutomatico"_qs), u"0"_qs);
    EXPECT_EQ(ini(u"SMS"_qs, u"IDSMS"_qs), u"0"_qs);
    // hasKeyIn looks at the raw lines, so this tells a key written with an empty value apart from
    // one left out.
    EXPECT_TRUE(IniFile::hasKeyIn(IniFile::readLines(settingsFile()), u"EMAIL"_qs, u"Senha"_qs));
    EXPECT_TRUE(ini(u"EMAIL"_qs, u"Senha"_qs).isEmpty());
    // The empty mask as the box shows it; reading trims the blanks at its end, as the profile
    // functions do.
    EXPECT_TRUE(install.readFile(u"confNotificacao.ini"_qs).contains("Celular=(  )         \r\n"));

    // An IDSMS that is no number stops the saving with the conversion's error.
    IniFile::write(settingsFile(), u"SMS"_qs, u"IDSMS"_qs, u"x1"_qs);
    box(dialog, 1, u"Conta"_qs)->setText(u"nova"_qs);
    control<QCheckBox>(dialog, 2, u"Envio de arquivo automático"_qs)->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    // The error text names the value that failed to convert.
    EXPECT_TRUE(prompt.shown[0].text.contains(u"x1"_qs)) << prompt.shown[0].text.toStdString();
    // Nothing is written when the save stops: the new account is absent and the bad IDSMS is left
    // as it was.
    EXPECT_TRUE(ini(u"SMS"_qs, u"Conta"_qs).isEmpty());
    EXPECT_EQ(ini(u"SMS"_qs, u"IDSMS"_qs), u"x1"_qs);
}

// edtEmailExit is called directly, as if the address box had been left. Each case first resets the
// host, the port and the SSL protocol, so every row starts from the same state.
TEST_F(SettingsDialogTest, TheAddressSetsServerPortAndProtocol) {
    struct Case {
        QString address;
        QString host;
        QString port;
    };
    // The host comes from the last provider row whose domain the address contains, and stays as
    // typed when no row matches. The port is 465 whenever the first row's domain appears anywhere
    // in the address, and 587 otherwise. The last two rows show this: with both domains present,
    // the host follows the later row but the port still follows the first. The first row's host
    // comes from the fixture's enderecos.ini.
    const Case cases[] = {
        {u"loja@gmail.com"_qs, u"smtp.gmail.test"_qs, u"465"_qs},
        {u"loja@hotmail.com"_qs, u"smtp-mail.outlook.com"_qs, u"587"_qs},
        {u"loja@outlook.com"_qs, u"smtp-mail.outlook.com"_qs, u"587"_qs},
        {u"loja@terra.com.br"_qs, u"smtp.terra.com.br"_qs, u"587"_qs},
        {u"loja@veltrana.com.br"_qs, u"smtp.veltrana.com.br"_qs, u"587"_qs},
        {u"loja@bol.com.br"_qs, u"smtps.bol.com.br"_qs, u"587"_qs},
        // Case matters; no row: the host stays as typed, the port becomes 587 all the same.
        {u"loja@Gmail.com"_qs, u"meu.servidor"_qs, u"587"_qs},
        {u"loja@exemplo.com.br"_qs, u"meu.servidor"_qs, u"587"_qs},
        // Two providers' domains: the later row wins.
        {u"loja@terra.com@bol.com.br"_qs, u"smtps.bol.com.br"_qs, u"587"_qs},
        {u"loja@gmail.com@outlook.com"_qs, u"smtp-mail.outlook.com"_qs, u"465"_qs},
    };
    TfrmConfEmail dialog(*principal);
    for (const Case& c : cases) {
        box(dialog, 0, u"Servidor SMTP"_qs)->setText(u"meu.servidor"_qs);
        box(dialog, 0, u"Porta"_qs)->setText(u"25"_qs);
        setRadio(dialog, 0, u"Protocolo SSL "_qs, 2);
        box(dialog, 0, u"Email de Envio"_qs)->setText(c.address);
        dialog.edtEmailExit();
        EXPECT_EQ(box(dialog, 0, u"Servidor SMTP"_qs)->text(), c.host) << c.address.toStdString();
        EXPECT_EQ(box(dialog, 0, u"Porta"_qs)->text(), c.port) << c.address.toStdString();
        // Leaving the address always returns the protocol to id 0, whatever it was set to before.
        EXPECT_EQ(radio(dialog, 0, u"Protocolo SSL "_qs), 0) << c.address.toStdString();
    }
}

// Choosing provider 0 fills its URL from the SMS base in enderecos.ini with "/services/send-sms"
// appended.
TEST_F(SettingsDialogTest, ChoicesSaveAtOnceAndTheProviderFillsItsAddress) {
    TfrmConfEmail dialog(*principal);
    control<QComboBox>(dialog, 1, u"Empresa"_qs)->setCurrentIndex(0);
    EXPECT_EQ(box(dialog, 1, u"URL"_qs)->text(), u"https://sms.test/services/send-sms"_qs);

    box(dialog, 0, u"Email de Envio"_qs)->setText(u"loja@exemplo.com.br"_qs);
    // A click on the checkbox saves the whole dialog at once, so the email typed but not yet saved
    // reaches the file as well.
    control<QCheckBox>(dialog, 2, u"Envio de arquivo automático"_qs)->click();
    EXPECT_EQ(ini(u"WHATSAPP"_qs, u"EnvioArquivoAutomatico"_qs), u"1"_qs);
    EXPECT_EQ(ini(u"EMAIL"_qs, u"Email"_qs), u"loja@exemplo.com.br"_qs);

    QComboBox* modelo = control<QComboBox>(dialog, 2, u"Modelo da carta para envio"_qs);
    modelo->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, since Qt emits that signal only for user
    // choices. The save on a model choice is tied to activated, so the signal is emitted by hand
    // here.
    emit modelo->activated(1);
    EXPECT_EQ(ini(u"WHATSAPP"_qs, u"ModeloCarta"_qs), u"ANIVER 2"_qs);
}

// Opened from the tray, the dialog is non-modal and sets formConfig. It also stops the
// notification timer until it is closed or rejected, after which both are restored.
TEST_F(SettingsDialogTest, TheTrayDialogHoldsTheCheckTimerAndTheRelayWhileOpen) {
    EXPECT_TRUE(principal->timerNotificacao().isActive());
    principal->tray().action(u"Configuração de Email e SMS"_qs)->trigger();
    TfrmConfEmail* dialog = settings->dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(principal->formConfig);
    EXPECT_FALSE(principal->timerNotificacao().isActive());
    EXPECT_EQ(box(*dialog, 2, u"Usuário Adminstrador "_qs)->text(), u"Administrador"_qs);
    EXPECT_EQ(box(*dialog, 2, u"Computador Servidor"_qs)->text(), u"Servidor"_qs);

    // The relay package is there, yet no relay starts while the dialog is open.
    install.writeFile(u"libcef.dll"_qs, "");
    clock.advance(250000);
    EXPECT_EQ(RetornaExesAtivos(principal->vnomewhats), 0);

    box(*dialog, 1, u"Conta"_qs)->setText(u"conta.loja"_qs);
    // Closing saves the dialog, which the check of the Conta key right after proves.
    dialog->close();
    EXPECT_EQ(ini(u"SMS"_qs, u"Conta"_qs), u"conta.loja"_qs);
    EXPECT_FALSE(principal->formConfig);
    EXPECT_TRUE(principal->timerNotificacao().isActive());

    // Shown again, the same dialog; Escape closes it the same way.
    principal->tray().action(u"Configuração de Email e SMS"_qs)->trigger();
    EXPECT_EQ(settings->dialog(), dialog);
    EXPECT_EQ(box(*dialog, 1, u"Conta"_qs)->text(), u"conta.loja"_qs);
    EXPECT_TRUE(principal->formConfig);
    // reject() is what Escape calls, and it must end the same way as close().
    dialog->reject();
    EXPECT_FALSE(principal->formConfig);
    EXPECT_TRUE(principal->timerNotificacao().isActive());
}

// The question's opener is settings->openFromList(), and the scripted "yes" makes relayReadyOrAsk
// open it and return false. The dialog that opens is a separate, application-modal one on tab 2.
// The tray's dialog stays null, and formConfig is set only until this one closes.
TEST_F(SettingsDialogTest, TheListsQuestionOpensADialogOfItsOwn) {
    QStringList carta;
    ListContext context{
        install.folder(), principal->Pasta, principal->PastaCartas, carta, clock, prompt, [this] {
            settings->openFromList();
        }};
    prompt.answers = {true};
    EXPECT_FALSE(LetterSend::relayReadyOrAsk(context));
    QPointer<TfrmConfEmail> opened;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<TfrmConfEmail*>(w); d && d->isVisible())
            opened = d;
    }
    ASSERT_FALSE(opened.isNull());
    EXPECT_EQ(settings->dialog(), nullptr);
    EXPECT_EQ(opened->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(opened->tabs()->currentIndex(), 2);
    EXPECT_TRUE(principal->formConfig);
    opened->close();
    // Closing only schedules deletion; processing the deferred deletes here lets the QPointer show
    // that the dialog was freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(opened.isNull());
    EXPECT_FALSE(principal->formConfig);
}

// The local SMTP server accepts only the given login and password. The test proves that the
// connection test uses the dialog's current fields, saves them before it runs, and sends one
// message to the return address.
TEST_F(SettingsDialogTest, TheEmailTestLogsInWithTheDialogsAccount) {
    SmtpStandIn::Options options;
    options.mode = u"plain"_qs;
    options.login = u"loja@exemplo.com.br"_qs;
    options.password = u"segredo ç"_qs;
    SmtpStandIn server(options);
    TfrmConfEmail dialog(*principal);
    box(dialog, 0, u"Email de Envio"_qs)->setText(u"loja@exemplo.com.br"_qs);
    box(dialog, 0, u"Nome do Remetente"_qs)->setText(u"Loja"_qs);
    box(dialog, 0, u"Servidor SMTP"_qs)->setText(u"127.0.0.1"_qs);
    box(dialog, 0, u"Porta"_qs)->setText(server.port());
    box(dialog, 0, u"Senha"_qs)->setText(u"segredo ç"_qs);
    setRadio(dialog, 0, u"Utilizar conexão segura SSL/TLS"_qs, 1);
    box(dialog, 0, u"Retorno de Email "_qs)->setText(u"retorno@exemplo.com.br"_qs);
    // The click runs the whole test before it returns, so the checks below can follow at once.
    control<QAbstractButton>(dialog, 0, u"Testar Conexão"_qs)->click();

    // Saved before the test ran.
    EXPECT_EQ(ini(u"EMAIL"_qs, u"Porta"_qs), server.port());
    ASSERT_EQ(prompt.shown.size(), 1);
    // The title is the one this dialog's success message uses, even for email.
    EXPECT_EQ(prompt.shown[0].title, u"SMS Enviado!"_qs);
    ASSERT_EQ(server.logins().size(), 1);
    EXPECT_EQ(server.logins()[0].value(u"login").toString(), u"loja@exemplo.com.br"_qs);
    EXPECT_EQ(server.logins()[0].value(u"password").toString(), u"segredo ç"_qs);
    ASSERT_EQ(server.messages().size(), 1);
    EXPECT_EQ(server.messages()[0].value(u"message").toObject().value(u"to").toString(),
              u"retorno@exemplo.com.br"_qs);
}

// The test authority issues the server's certificate, and enderecos.ini names the server's base
// address and the CA file, so the TLS connection verifies against the test CA. The server replies
// once with a success body whose detail code is 000.
TEST_F(SettingsDialogTest, TheSmsTestRaisesTheMessageNumberAndShowsTheDetail) {
    TestAuthority authority;
    ZenviaStandIn server(authority.cert(u"server"_qs), authority.key(u"server"_qs), u"conta.loja"_qs,
                         u"senha"_qs);
    server.script({QJsonObject{
        {u"status"_qs, 200},
        {u"body"_qs, u"{\"sendSmsResponse\":{\"statusCode\":\"00\",\"detailCode\":\"000\"}}"_qs}}});
    install.writeFile(u"enderecos.ini"_qs, (u"[ENDERECOS]\r\nSMS="_qs + server.base() +
                                            u"\r\nCertificadosCA="_qs + authority.caFile() + u"\r\n")
                                               .toUtf8());
    // With IDSMS at 41, the send must reserve 42, use it in the request and leave 42 in the file.
    IniFile::write(settingsFile(), u"SMS"_qs, u"IDSMS"_qs, u"41"_qs);
    TfrmConfEmail dialog(*principal);
    control<QComboBox>(dialog, 1, u"Empresa"_qs)->setCurrentIndex(0);
    // The spaces around the account must be trimmed before it is saved.
    box(dialog, 1, u"Conta"_qs)->setText(u" conta.loja "_qs);
    box(dialog, 1, u"Senha"_qs)->setText(u"senha"_qs);
    box(dialog, 1, u"Campanha/Agregado"_qs)->setText(u"12345"_qs);
    box(dialog, 1, u"Celular para retorno do SMS"_qs)->setText(u"(11)987654321"_qs);
    control<QAbstractButton>(dialog, 1, u"Envio de SMS"_qs)->click();

    EXPECT_EQ(ini(u"SMS"_qs, u"IDSMS"_qs), u"42"_qs);
    EXPECT_EQ(ini(u"SMS"_qs, u"Conta"_qs), u" conta.loja"_qs.trimmed());
    ASSERT_EQ(prompt.shown.size(), 1) << prompt.shown[0].text.toStdString();
    EXPECT_EQ(prompt.shown[0].text, u"000 - Mensagem enviada"_qs);
    ASSERT_EQ(server.requests().size(), 1);
    const QJsonObject request =
        server.requests()[0].value(u"body").toObject().value(u"sendSmsRequest").toObject();
    EXPECT_EQ(request.value(u"id").toString(), u"42"_qs);
    // The number sent is "55" followed by the phone box text.
    EXPECT_EQ(request.value(u"to").toString(), u"55(11)987654321"_qs);
}

// Publishes a relay package on `server`, signed with a key of the test that enderecos.ini names.
void publishPackage(const PackageStandIn& server, const TempInstall& install, const QByteArray& marker) {
    const SigningKey key = generateSigningKey();
    QTemporaryDir scratch;
    const QString packagePath = scratch.filePath(u"p.7z"_qs);
    QString error;
    if (!writePackage(
            packagePath,
            {{u"dados.bin"_qs, PackageEntry::Kind::File, QByteArray(2 * 1024 * 1024, 'd'), {}, false},
             {u"libcef.dll"_qs, PackageEntry::Kind::File, marker, {}, false}},
            error))
        throw std::runtime_error(error.toStdString());
    QFile package(packagePath);
    if (!package.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read the package");
    const QByteArray bytes = package.readAll();
    server.serve(u"whatsappftp.7z"_qs, bytes);
    server.serve(u"whatsappftp.7z.sig"_qs, signPackage(bytes, key.privatePem));
    install.writeFile(u"enderecos.ini"_qs,
                      (u"[ENDERECOS]\r\nDownloads="_qs + server.address() + u"\r\nCertificadosCA="_qs +
                       server.caFile() + u"\r\nChavePacote="_qs + key.publicBase64 + u"\r\n"_qs)
                          .toUtf8());
}

// Runs from the birthday list's WhatsApp button, through its question and the list's own dialog,
// to downloading the relay package. The next click then writes one letter file into EnvioWhats.
TEST_F(SettingsDialogTest, FromTheListsQuestionThroughTheInstallationToLetters) {
    PackageStandIn server;
    publishPackage(server, install, "marcador");
    install.writeFile(u"Aniversariantes.txt"_qs,
                      ansiLines({u"13/12/2026|LOJA X"_qs,
                                 u"ANA LIMA|13/12/1990|(11) 98765-4321|||ana@x.com"_qs, QString()}));
    windows->open(FormTarget::NiverCliente);
    TfrmNiverCliente* list = windows->niverCliente();
    // Every customer is marked, so the WhatsApp button has a letter to send.
    list->marcarTodos()->trigger();
    prompt.answers = {true};
    // The relay is not there yet, so the button only asks its question, answered yes to open the
    // dialog.
    list->btnWhatsApp()->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].question);

    QPointer<TfrmConfEmail> opened;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<TfrmConfEmail*>(w); d && d->isVisible())
            opened = d;
    }
    ASSERT_FALSE(opened.isNull());
    QSignalSpy finished(&opened->installation(), &PackageInstallation::finished);
    control<QAbstractButton>(*opened, 2, u"Baixar Arquivos do WhatsAPP"_qs)->click();
    // Waits up to 20 s with events running while the download and installation go on in the
    // background.
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(install.readFile(u"libcef.dll"_qs), "marcador");
    opened->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(opened.isNull());

    prompt.shown.clear();
    // The package is now installed, so this click sends instead of asking.
    list->btnWhatsApp()->click();
    EXPECT_EQ(QDir(install.path(u"EnvioWhats"_qs)).entryList(QDir::Files),
              QStringList{u"ANIVER1187654321.ini"_qs});
}

// The server serves the package slowly, so the download can be watched and cancelled part way.
// After the cancel, the slow marker is removed and a second download installs the package.
TEST_F(SettingsDialogTest, TheDownloadShowsItsProgressAndCanBeCancelled) {
    PackageStandIn server;
    publishPackage(server, install, "marcador");
    server.slow(u"whatsappftp.7z"_qs);

    TfrmConfEmail dialog(*principal);
    dialog.show();
    PackageInstallation* installation = &dialog.installation();
    QSignalSpy finished(installation, &PackageInstallation::finished);
    QSignalSpy progress(installation, &PackageInstallation::progress);
    QAbstractButton* baixar = control<QAbstractButton>(dialog, 2, u"Baixar Arquivos do WhatsAPP"_qs);
    const qint64 waitedBefore = clock.waited();
    baixar->click();
    // The click waits 1000 ms on the manual clock before the download starts.
    EXPECT_EQ(clock.waited() - waitedBefore, 1000);
    auto* notice = dialog.findChild<QLabel*>(u"lblAguarde"_qs);
    auto* bar = control<QProgressBar>(dialog, 2, u"Aguarde! baixando arquivos necessários"_qs);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(baixar->isEnabled());
    EXPECT_FALSE(control<QAbstractButton>(dialog, 2, u"Apagar Arquivos do WhatsAPP"_qs)->isEnabled());
    // The spy keeps every emission, so the loop waits until one reports a nonzero amount and the
    // bar shows real text.
    while (progress.isEmpty() || progress.last()[0].toLongLong() == 0)
        ASSERT_TRUE(progress.wait(10000));
    // The bar text shows a percentage and a "x de y" amount.
    EXPECT_TRUE(bar->text().contains(u'%')) << bar->text().toStdString();
    EXPECT_TRUE(bar->text().contains(u"de"_qs)) << bar->text().toStdString();
    control<QAbstractButton>(dialog, 2, u"Cancelar"_qs)->click();
    ASSERT_TRUE(finished.wait(10000));
    // The first finished emission carries the Cancelled result, and nothing may be installed after
    // it.
    EXPECT_EQ(finished[0][0].value<PackageInstallation::Result>(), PackageInstallation::Result::Cancelled);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_TRUE(baixar->isEnabled());
    EXPECT_FALSE(QFile::exists(install.path(u"libcef.dll"_qs)));

    // Removing the server's slow marker lets the second download run at full speed.
    server.remove(u"whatsappftp.7z.slow"_qs);
    baixar->click();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_EQ(finished[1][0].value<PackageInstallation::Result>(), PackageInstallation::Result::Installed);
    EXPECT_EQ(install.readFile(u"libcef.dll"_qs), "marcador");
    dialog.close();
}

// Every action waits with events running: a second click, Escape or the close box then must not
// run it twice nor free the dialog under it (the one opened from a list deletes itself on close).
TEST_F(SettingsDialogTest, WhileAnActionRunsItsDialogStaysAndNoActionButtonTakesAClick) {
    // An empty libcef.dll makes the package count as present, so each action goes as far as its
    // wait. In the table, `answers` replies to the action's questions, `messages` is how many
    // prompts it shows, and `waited` is the manual-clock time it takes in ms; -1 means that time
    // is not checked.
    install.writeFile(u"libcef.dll"_qs, "");
    const struct {
        int tab;
        QString caption;
        QList<bool> answers;
        int messages;
        qint64 waited;
    } actions[] = {
        {2, u"Conectar o WhatsAPP"_qs, {}, 0, 7000},
        {2, u"Baixar Arquivos do WhatsAPP"_qs, {}, 1, 1000},
        {2, u"Fechar o Parlomat"_qs, {}, 1, 0},
        {2, u"Liberar/Desconectar WhatsAPP"_qs, {}, 1, 0},
        {2, u"Apagar Arquivos do WhatsAPP"_qs, {false}, 1, 0},
        {0, u"Testar Conexão"_qs, {}, 1, -1},
        {1, u"Envio de SMS"_qs, {}, 1, -1},
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.caption.toStdString());
        // Each pass opens a new list dialog, which deletes itself once it closes.
        settings->openFromList();
        QPointer<TfrmConfEmail> dialog = listDialog();
        ASSERT_FALSE(dialog.isNull());
        // Points the email test at local port 1, so it ends in its error message rather than a
        // remote host.
        box(*dialog, 0, u"Servidor SMTP"_qs)->setText(u"127.0.0.1"_qs);
        box(*dialog, 0, u"Porta"_qs)->setText(u"1"_qs);
        QList<QPushButton*> buttons;
        for (const auto& other : actions)
            buttons << control<QPushButton>(*dialog, other.tab, other.caption);
        QPushButton* button = control<QPushButton>(*dialog, action.tab, action.caption);

        bool observed = false;
        // Runs once, while the action is waiting. It requires every action button to be disabled,
        // then tries a second click, Escape and the close box, and expects the dialog still to
        // exist and be visible. The null check guards against a dialog already freed.
        auto observe = [&] {
            if (observed || !dialog)
                return;
            observed = true;
            for (QPushButton* b : std::as_const(buttons))
                EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
            button->click();
            dialog->reject();
            dialog->close();
            EXPECT_TRUE(dialog && dialog->isVisible());
        };
        prompt.shown.clear();
        prompt.answers = action.answers;
        // Actions that show a prompt are observed while the prompt is up.
        prompt.whileShown = [&](const ScriptedPrompt::Shown&) { observe(); };
        // Actions that show none are observed through this 500 ms timer on the manual clock, which
        // fires while the action's wait advances the clock.
        Timer during(clock, 500);
        QObject::connect(&during, &Timer::timeout, observe);
        during.start();
        const qint64 waitedBefore = clock.waited();
        button->click();
        // Stopped before whileShown is cleared, so neither path can call observe once the locals
        // it uses are gone.
        during.stop();
        prompt.whileShown = nullptr;

        // A close accepted during the action would have scheduled a deletion; processing it here
        // proves none was.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(dialog.isNull());
        EXPECT_TRUE(observed);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(prompt.shown.size(), action.messages);
        if (action.waited >= 0) {
            EXPECT_EQ(clock.waited() - waitedBefore, action.waited);
        }
        for (QPushButton* b : std::as_const(buttons))
            EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
        // Once the action has ended the dialog closes as usual.
        dialog->close();
        // Only now does the closed list dialog delete itself.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
    }
}

// The email password "segredo" is not in the stored form, while the SMS one is. Loading shows one
// message naming the email password without revealing the bad value, leaves that box empty and
// loads everything else.
TEST_F(SettingsDialogTest, AStoredPasswordThatCannotBeReadLeavesTheRestAndItsStoredValue) {
    const QString outra = gravaSenha(u"outra"_qs, QTime(8, 0));
    install.writeFile(u"confNotificacao.ini"_qs,
                      ("[EMAIL]\r\nEmail=loja@exemplo.com.br\r\nPorta=2525\r\nSenha=segredo\r\n"
                       "[SMS]\r\nConta=conta.loja\r\nSenha=" +
                       outra.toLatin1() +
                       "\r\n[WHATSAPP]\r\nEnvioArquivoAutomatico=1\r\nModeloCarta=ANIVER 2\r\n"));
    TfrmConfEmail dialog(*principal);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.contains(u"senha gravada para Email"_qs))
        << prompt.shown[0].text.toStdString();
    EXPECT_FALSE(prompt.shown[0].text.contains(u"segredo"_qs));
    EXPECT_TRUE(box(dialog, 0, u"Senha"_qs)->text().isEmpty());
    EXPECT_EQ(box(dialog, 0, u"Email de Envio"_qs)->text(), u"loja@exemplo.com.br"_qs);
    EXPECT_EQ(box(dialog, 0, u"Porta"_qs)->text(), u"2525"_qs);
    EXPECT_EQ(box(dialog, 1, u"Senha"_qs)->text(), u"outra"_qs);
    EXPECT_EQ(box(dialog, 1, u"Conta"_qs)->text(), u"conta.loja"_qs);
    EXPECT_TRUE(control<QCheckBox>(dialog, 2, u"Envio de arquivo automático"_qs)->isChecked());

    // Saving keeps the value that did not load and everything else that did.
    box(dialog, 1, u"Conta"_qs)->setText(u"nova"_qs);
    // While the email password box stays empty and untouched, saving writes back the value that
    // failed to load instead of clearing it, and shows no new message.
    dialog.criaIni(settingsFile());
    EXPECT_EQ(ini(u"EMAIL"_qs, u"Senha"_qs), u"segredo"_qs);
    EXPECT_EQ(ini(u"EMAIL"_qs, u"Porta"_qs), u"2525"_qs);
    EXPECT_EQ(ini(u"WHATSAPP"_qs, u"EnvioArquivoAutomatico"_qs), u"1"_qs);
    EXPECT_EQ(ini(u"WHATSAPP"_qs, u"ModeloCarta"_qs), u"ANIVER 2"_qs);
    EXPECT_EQ(ini(u"SMS"_qs, u"Conta"_qs), u"nova"_qs);
    EXPECT_EQ(leSenha(ini(u"SMS"_qs, u"Senha"_qs)), u"outra"_qs);
    EXPECT_EQ(prompt.shown.size(), 1);

    // A password typed anew replaces it.
    box(dialog, 0, u"Senha"_qs)->setText(u"certa"_qs);
    dialog.criaIni(settingsFile());
    EXPECT_EQ(leSenha(ini(u"EMAIL"_qs, u"Senha"_qs)), u"certa"_qs);
}

// "€" is refused at position 6, counting from 1. The message gives that position and says the rest
// was saved, without repeating the character. The old stored password stays, and the box keeps
// what was typed.
TEST_F(SettingsDialogTest, ARefusedPasswordCharacterKeepsItsStoredValueAndTheRestIsSaved) {
    IniFile::write(settingsFile(), u"EMAIL"_qs, u"Senha"_qs, gravaSenha(u"antiga"_qs, QTime(8, 0)));
    TfrmConfEmail dialog(*principal);
    box(dialog, 0, u"Senha"_qs)->setText(u"senha€"_qs);
    box(dialog, 1, u"Conta"_qs)->setText(u"conta.loja"_qs);
    control<QCheckBox>(dialog, 2, u"Envio de arquivo automático"_qs)->click();

    ASSERT_EQ(prompt.shown.size(), 1);
    const QString text = prompt.shown[0].text;
    EXPECT_TRUE(text.contains(u"(posição 6)"_qs)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"demais configurações foram gravadas"_qs)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"€"_qs));
    EXPECT_EQ(ini(u"SMS"_qs, u"Conta"_qs), u"conta.loja"_qs);
    EXPECT_EQ(ini(u"WHATSAPP"_qs, u"EnvioArquivoAutomatico"_qs), u"1"_qs);
    EXPECT_EQ(leSenha(ini(u"EMAIL"_qs, u"Senha"_qs)), u"antiga"_qs);
    EXPECT_EQ(box(dialog, 0, u"Senha"_qs)->text(), u"senha€"_qs);
}

// One save must show as exactly one write of the file, whether in place or by a rename.
TEST_F(SettingsDialogTest, OneSaveIsOneWriteAndAFailedWriteSaysWhereAndWhy) {
    TfrmConfEmail dialog(*principal);
    box(dialog, 1, u"Conta"_qs)->setText(u"conta.loja"_qs);
    WriteCounter writes(install.folder());
    control<QCheckBox>(dialog, 2, u"Envio de arquivo automático"_qs)->click();
    EXPECT_EQ(writes.writesOf(u"confNotificacao.ini"_qs), 1);
    EXPECT_EQ(ini(u"SMS"_qs, u"Conta"_qs), u"conta.loja"_qs);
    ASSERT_TRUE(prompt.shown.isEmpty());

    const QByteArray before = install.readFile(u"confNotificacao.ini"_qs);
    const QByteArray folder = QFile::encodeName(install.folder());
    ::chmod(folder.constData(), 0500);
    {
        const FileModesObeyed obeyed;
        box(dialog, 1, u"Conta"_qs)->setText(u"outra.conta"_qs);
        control<QCheckBox>(dialog, 2, u"Envio de arquivo automático"_qs)->click();
    }
    ::chmod(folder.constData(), 0700);
    ASSERT_EQ(prompt.shown.size(), 1);
    const QString text = prompt.shown[0].text;
    // The message gives the native path and then the system's reason after ": "; more than three
    // extra characters are required so the reason is not empty.
    const QString prefix = u"Não foi possível gravar as configurações em "_qs +
                           QDir::toNativeSeparators(settingsFile()) + u": "_qs;
    EXPECT_TRUE(text.startsWith(prefix)) << text.toStdString();
    EXPECT_GT(text.size(), prefix.size() + 3) << "the system's reason";
    // The failed save must leave the earlier file untouched.
    EXPECT_EQ(install.readFile(u"confNotificacao.ini"_qs), before);
}

// The file is made write-only, so opening the dialog from the tray fails to read it. The dialog
// opens blank after saying so, and closing it refuses to write over the file even once it can be
// read again.
TEST_F(SettingsDialogTest, AnUnreadableSettingsFileIsSaidAndNeverOverwritten) {
    install.writeFile(u"confNotificacao.ini"_qs,
                      "[SMS]\r\nConta=conta.loja\r\n[WHATSAPP]\r\nEnvioArquivoAutomatico=1\r\n");
    const QByteArray file = QFile::encodeName(settingsFile());
    ::chmod(file.constData(), 0200);
    {
        const FileModesObeyed obeyed;
        principal->tray().action(u"Configuração de Email e SMS"_qs)->trigger();
    }
    ::chmod(file.constData(), 0600);
    TfrmConfEmail* dialog = settings->dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(u"Não foi possível ler o arquivo de configurações "_qs +
                                                QDir::toNativeSeparators(settingsFile()) + u": "_qs))
        << prompt.shown[0].text.toStdString();
    EXPECT_TRUE(box(*dialog, 1, u"Conta"_qs)->text().isEmpty());

    // Readable again by the time the blank dialog closes: it is still not written over.
    const QByteArray before = install.readFile(u"confNotificacao.ini"_qs);
    dialog->close();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(install.readFile(u"confNotificacao.ini"_qs), before);
    // The second message says the settings were not saved, so the close is not silent.
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_TRUE(prompt.shown[1].text.startsWith(u"As configurações não foram gravadas"_qs))
        << prompt.shown[1].text.toStdString();

    // Shown again, the kept dialog reads the file afresh.
    principal->tray().action(u"Configuração de Email e SMS"_qs)->trigger();
    EXPECT_EQ(box(*dialog, 1, u"Conta"_qs)->text(), u"conta.loja"_qs);
    dialog->close();
    EXPECT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(ini(u"WHATSAPP"_qs, u"EnvioArquivoAutomatico"_qs), u"1"_qs);
}

// The rule sets the port for the provider: it must not overwrite a chosen port when the address
// was only passed through, nor when the window merely loses the focus or closes.
TEST_F(SettingsDialogTest, TheAddressRuleRunsOnlyForAChangedAddressLeftForAnotherControl) {
    // The address and port are seeded first, so each case starts from a known address and a port
    // that differs from 587.
    IniFile::write(settingsFile(), u"EMAIL"_qs, u"Email"_qs, u"loja@exemplo.com.br"_qs);
    IniFile::write(settingsFile(), u"EMAIL"_qs, u"Porta"_qs, u"55747"_qs);
    enum class Leave { OtherControl, OtherWindow, Close };
    const struct {
        QString address;
        Leave leave;
        QString port;
    } cases[] = {
        {u"loja@exemplo.com.br"_qs, Leave::OtherControl, u"55747"_qs},
        {u"nova@exemplo.com.br"_qs, Leave::OtherControl, u"587"_qs},
        {u"nova@exemplo.com.br"_qs, Leave::OtherWindow, u"55747"_qs},
        {u"nova@exemplo.com.br"_qs, Leave::Close, u"55747"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString() + " leaving by " + std::to_string(int(c.leave)));
        // Rewritten each pass because the previous dialog's close saved whatever its address box
        // held.
        IniFile::write(settingsFile(), u"EMAIL"_qs, u"Email"_qs, u"loja@exemplo.com.br"_qs);
        TfrmConfEmail dialog(*principal);
        dialog.show();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        dialog.tabs()->setCurrentIndex(0);
        QLineEdit* email = box(dialog, 0, u"Email de Envio"_qs);
        QLineEdit* porta = box(dialog, 0, u"Porta"_qs);
        // The focus reason makes the move count as the user's own, as a mouse click would.
        email->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(email->hasFocus());
        email->setText(c.address);
        switch (c.leave) {
        case Leave::OtherControl:
            porta->setFocus(Qt::MouseFocusReason);
            break;
        case Leave::OtherWindow: {
            // A separate top-level window takes the activation, so the dialog loses focus without
            // any control of it taking it.
            QWidget other;
            other.show();
            other.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
            break;
        }
        case Leave::Close:
            dialog.close();
            break;
        }
        EXPECT_EQ(porta->text(), c.port);
        dialog.close();
        // The close saves, so the file must hold the same port as the box.
        EXPECT_EQ(ini(u"EMAIL"_qs, u"Porta"_qs), c.port);
        // Puts the chosen port back for the next case.
        IniFile::write(settingsFile(), u"EMAIL"_qs, u"Porta"_qs, u"55747"_qs);
    }
}

// Another notifier's SMS send in the middle of reserving its message numbers: it holds the settings
// file's lock, has read "IDSMS", and a moment later writes the file back as it read it with "IDSMS"
// raised by five.
class ReservationUnderWay {
public:
    // The thread starts in the initializer list, and the constructor blocks until the thread has
    // read IDSMS under the lock. When it returns, the lock is held for about 300 ms more, and the
    // lines then written carry IDSMS raised by 5.
    explicit ReservationUnderWay(const QString& ini)
        : m_thread([this, ini] {
            LockedIniFile::update(ini, [this](QStringList& lines) {
                const qint64 stored = IniFile::valueIn(lines, u"SMS"_qs, u"IDSMS"_qs).toLongLong();
                m_reading.release();
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                IniFile::setValueIn(lines, u"SMS"_qs, u"IDSMS"_qs, QString::number(stored + 5));
            });
        }) {
        m_reading.acquire();
    }

private:
    // Declared before the thread, so the semaphore exists before the thread uses it and outlives
    // it. The jthread joins in its destructor, so the scope ends only after the file has been
    // written back.
    std::binary_semaphore m_reading{0};
    std::jthread m_thread;
};

// Each rewrite starts while the reservation holds the lock. It must wait rather than fail, and it
// must keep the number raised by 5: 41 + 5 = 46. In the third case, reserving 2 more from 46
// returns 47 and leaves 48, so a reservation returns the stored value plus 1 and stores the stored
// value plus the count.
TEST_F(SettingsDialogTest, EveryRewriteOfTheSettingsWaitsForAReservationAndKeepsItsNumber) {
    struct Case {
        const char* what;
        std::function<void(TfrmConfEmail&)> rewrite;
        const char16_t* section;
        const char16_t* key;
        const char16_t* value; // what the rewrite wrote
        const char16_t* idsms;
    };
    const Case cases[] = {
        {"the dialog's save",
         [](TfrmConfEmail& dialog) {
             box(dialog, 1, u"Conta"_qs)->setText(u"nova.conta"_qs);
             control<QCheckBox>(dialog, 2, u"Envio de arquivo automático"_qs)->click();
         },
         u"SMS", u"Conta", u"nova.conta", u"46"},
        {"the tray's sound item",
         [this](TfrmConfEmail&) { principal->tray().action(u"Ativar som na notificação"_qs)->trigger(); },
         u"CONFIGURACAO", u"ATIVASOM", u"N", u"46"},
        {"another send's reservation",
         [this](TfrmConfEmail&) { EXPECT_EQ(SmsIds::reserve(settingsFile(), 2), 47); }, u"SMS", u"Conta",
         u"conta.loja", u"48"},
    };
    for (const Case& c : cases) {
        install.writeFile(u"confNotificacao.ini"_qs,
                          "[CONFIGURACAO]\r\nATIVASOM=S\r\n[SMS]\r\nConta=conta.loja\r\nIDSMS=41\r\n");
        // Matches the file's ATIVASOM=S, so triggering the tray item turns the sound off and
        // writes "N".
        principal->tray().setSoundChecked(true);
        TfrmConfEmail dialog(*principal);
        {
            // The reservation ends with this block, after the rewrite, so the checks below see the
            // file as finally written.
            const ReservationUnderWay reservation(settingsFile());
            c.rewrite(dialog);
        }
        // Waiting for the lock is not an error, so no message may have been shown.
        EXPECT_TRUE(prompt.shown.isEmpty()) << c.what << ": " << prompt.shown.value(0).text.toStdString();
        EXPECT_EQ(ini(QString::fromUtf16(c.section), QString::fromUtf16(c.key)).toStdString(),
                  QString::fromUtf16(c.value).toStdString())
            << c.what;
        EXPECT_EQ(ini(u"SMS"_qs, u"IDSMS"_qs).toStdString(), QString::fromUtf16(c.idsms).toStdString())
            << c.what;
        prompt.shown.clear();
    }
}

} // namespace
