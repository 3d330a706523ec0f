// The relay program whose browser cannot run at all ("Navegador" naming a program that ends at
// once, as a broken browser after an update does): the state file says why within seconds, and the
// relay ends instead of starting the browser again and again.
#include "RelayProgramInstall.h"
#include "TempInstall.h"
#include "WhatsAppStandIn.h"

#include "common/platform/RelayStateFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

TEST(ParlomatBrowserFails, TheStateSaysWhyAndTheRelayEnds) {
    WhatsAppStandIn server;
    ASSERT_NE(server.port(), 0) << "the stand-in did not start";
    TempInstall install;
    QProcess relay;
    ASSERT_TRUE(installRelayProgram(install, server, u"ParlomatBrowserFails.exe"_qs,
                                    QStringLiteral(PARLOMAT_EXE), relay));
    const QString starts = install.path(u"starts.txt"_qs);
    install.writeFile(u"navegador.sh"_qs, "#!/bin/sh\necho started >> '" + QFile::encodeName(starts) +
                                              "'\necho 'no space left on /dev/shm' >&2\nexit 1\n");
    QFile script(install.path(u"navegador.sh"_qs));
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    install.writeFile(u"enderecos.ini"_qs,
                      server.addresses() + "Navegador=" + QFile::encodeName(script.fileName()) + "\r\n");

    QElapsedTimer took;
    took.start();
    relay.start();
    ASSERT_TRUE(relay.waitForStarted(10000));
    ASSERT_TRUE(relay.waitForFinished(60000)) << "the relay did not end";
    EXPECT_LT(took.elapsed(), 45000);

    const auto read = RelayStateFile::read(install.path(RelayStateFile::fileName()));
    ASSERT_EQ(read.kind, RelayStateFile::ReadResult::Kind::Read);
    EXPECT_TRUE(RelayStateFile::isBrowserFailure(read.state)) << read.state.erro.toStdString();
    // The workstations read why: the program's exit code, not a closed pipe.
    EXPECT_EQ(RelayStateFile::erroText(read.state),
              u"Erro: o navegador não inicia: o programa do navegador terminou com o código 1");
    EXPECT_FALSE(RelayStateFile::holdsLease(read.state));
    // Learning the browser's identity and the start itself; no restarts after that.
    EXPECT_LE(install.readFile(u"starts.txt"_qs).count("started"), 2);
}
