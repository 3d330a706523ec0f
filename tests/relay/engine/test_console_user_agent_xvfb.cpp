// What the relay's browser calls itself, as the WhatsApp Web stand-in's page and server see it.
#include "ConsoleStandInFixture.h"

#include "common/platform/Addresses.h"

#include <QFile>
#include <QJsonObject>

namespace {

class UserAgent : public ConsoleStandInFixture {
protected:
    // The page's navigator.userAgent and the header of its request, once the page has loaded.
    std::pair<QString, QString> seenByThePage() {
        console->Connect();
        console->StartQrCode(TFormQrCodeType::Ft_None, false);
        QJsonObject state;
        waitUntil(
            [&] {
                state = server.request(u"control/state"_qs, false);
                return !state.value(u"userAgent").toString().isEmpty();
            },
            20000);
        return {state.value(u"userAgent").toString(), state.value(u"httpUserAgent").toString()};
    }
};

TEST_F(UserAgent, TheBrowsersOwnAsAPlainChromeByDefault) {
    const auto [page, header] = seenByThePage();
    EXPECT_TRUE(page.contains(u"Chrome/"_qs)) << page.toStdString();
    EXPECT_FALSE(page.contains(u"HeadlessChrome"_qs)) << page.toStdString();
    EXPECT_EQ(header, page);
}

TEST_F(UserAgent, TheSettingWins) {
    const QString configured =
        u"Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/141.0.0.0 Safari/537.36"_qs;
    install.writeFile(u"enderecos.ini"_qs,
                      server.addresses() + "UserAgent=" + configured.toLatin1() + "\r\n");
    const auto [page, header] = seenByThePage();
    EXPECT_EQ(page, configured);
    EXPECT_EQ(header, configured);
}

// Learning the agent is a start of its own, with a limit of its own: a browser that takes long to
// answer its first start (the first one after an update, on a slow computer) does not use up the
// limit of the start proper.
TEST_F(UserAgent, ASlowFirstStartDoesNotUseUpTheStartsLimit) {
    const QString wrapper = install.path(u"navegador.sh"_qs);
    install.writeFile(u"navegador.sh"_qs,
                      "#!/bin/sh\ncase \"$*\" in *--user-agent=*) ;; *) sleep 17 ;; esac\n"
                      "exec /usr/lib/chromium/chromium \"$@\"\n");
    QFile script(wrapper);
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    install.writeFile(u"enderecos.ini"_qs,
                      server.addresses() + "Navegador=" + QFile::encodeName(wrapper) + "\r\n");
    const auto [page, header] = seenByThePage();
    EXPECT_TRUE(page.contains(u"Chrome/"_qs)) << page.toStdString();
    EXPECT_FALSE(page.contains(u"HeadlessChrome"_qs)) << page.toStdString();
}

} // namespace
