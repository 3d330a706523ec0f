// "IDSMS": the ids of a send are reserved in the settings before the batch goes out, one sender at a
// time, and a send whose ids cannot be recorded does not go.
#include "FileModesObeyed.h"
#include "ScriptedPrompt.h"
#include "TempInstall.h"

#include "common/platform/IniFile.h"
#include "common/platform/UserError.h"
#include "notifier/channels/SmsIds.h"
#include "notifier/composers/EnvioSms.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Reads IDSMS straight from the settings file, as left by any reservation.
QString idsms(const QString& ini) {
    return IniFile::read(ini, u"SMS"_qs, u"IDSMS"_qs);
}

// Notes what "IDSMS" held when the batch was posted.
class PostingSms final : public CanalSms {
public:
    // Records IDSMS each time a batch is posted, showing whether the ids were written before
    // EnviaSMS ran; it posts nothing and returns an empty reply.
    explicit PostingSms(QString ini)
        : m_ini(std::move(ini)) {}
    QString RemoveAcento(const QString& texto) override { return texto; }
    QString EnviaSMS(const ContaSms&, const QString&, int, QString*) override {
        storedAtPost << idsms(m_ini);
        return QString();
    }
    void RetornaStatus(const QString&) override {}
    QStringList storedAtPost;

private:
    QString m_ini;
};

} // namespace

// Each case stores an IDSMS, reserves count ids and checks the first id and what is left stored:
// 41 and 3 give 42 and store 44, 0 and 2 give 1 and 2, and a count of zero still answers 42 but
// leaves 41; Conta must survive the rewrite.
TEST(SmsIds, ReservesARunOfIdsInTheSettings) {
    const struct {
        const char16_t* stored;
        int count;
        qint64 first;
        const char16_t* after;
    } cases[] = {
        {u"41", 3, 42, u"44"},
        {u"0", 2, 1, u"2"},
        {u"41", 0, 42, u"41"},
    };
    for (const auto& c : cases) {
        TempInstall install;
        const QString ini = install.path(u"confNotificacao.ini"_qs);
        IniFile::write(ini, u"SMS"_qs, u"Conta"_qs, u"loja"_qs);
        IniFile::write(ini, u"SMS"_qs, u"IDSMS"_qs, QString::fromUtf16(c.stored));
        EXPECT_EQ(SmsIds::reserve(ini, c.count), c.first);
        EXPECT_EQ(idsms(ini), QString::fromUtf16(c.after));
        EXPECT_EQ(IniFile::read(ini, u"SMS"_qs, u"Conta"_qs), u"loja"_qs);
    }
}

TEST(SmsIds, TwoSendersAtOnceNeverShareAnId) {
    TempInstall install;
    const QString ini = install.path(u"confNotificacao.ini"_qs);
    IniFile::write(ini, u"SMS"_qs, u"IDSMS"_qs, u"0"_qs);
    constexpr int kEach = 20;
    QList<qint64> a, b;
    {
        // Two threads reserve runs of two at once; both jthreads join when the block ends.
        std::jthread first([&] {
            for (int i = 0; i < kEach; ++i)
                a << SmsIds::reserve(ini, 2);
        });
        std::jthread second([&] {
            for (int i = 0; i < kEach; ++i)
                b << SmsIds::reserve(ini, 2);
        });
    }
    QSet<qint64> firsts;
    for (const qint64 id : a + b)
        firsts.insert(id);
    // Forty reservations, forty distinct first ids, and 40 runs of 2 from 0 leave 80 stored.
    EXPECT_EQ(firsts.size(), 2 * kEach);
    EXPECT_EQ(idsms(ini), QString::number(4 * kEach));
}

// The settings folder of a user who may read but not write it.
void readOnlyFolder(const TempInstall& install) {
    // Leaves read and execute for owner, group and others, clearing every write bit of the folder.
    QFile::setPermissions(install.folder(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

TEST(SmsIds, ABadNumberOrAFailedWriteReservesNothing) {
    TempInstall install;
    const QString ini = install.path(u"confNotificacao.ini"_qs);
    // No IDSMS, or one that is not a number, throws and leaves the stored text unchanged.
    EXPECT_ANY_THROW(SmsIds::reserve(ini, 1));
    IniFile::write(ini, u"SMS"_qs, u"IDSMS"_qs, u"x1"_qs);
    EXPECT_ANY_THROW(SmsIds::reserve(ini, 1));
    EXPECT_EQ(idsms(ini), u"x1"_qs);

    IniFile::write(ini, u"SMS"_qs, u"IDSMS"_qs, u"41"_qs);
    readOnlyFolder(install);
    const FileModesObeyed obeyed;
    // A reservation the folder cannot take must throw a UserError naming the settings file and
    // keep 41.
    try {
        SmsIds::reserve(ini, 1);
        ADD_FAILURE() << "a reservation that could not be written";
    } catch (const UserError& e) {
        EXPECT_TRUE(e.text().contains(ini)) << e.text().toStdString();
    }
    EXPECT_EQ(idsms(ini), u"41"_qs);
}

// One of three customers has no mobile, so two ids are reserved and 43 is already stored when the
// batch is posted; with the folder read-only the send throws before posting and IDSMS stays 43.
TEST(EnvioSmsIds, IdsAreRecordedBeforeTheBatchGoesOutAndAFailedWriteSendsNothing) {
    TempInstall install;
    const QString ini = install.path(u"confNotificacao.ini"_qs);
    IniFile::write(ini, u"SMS"_qs, u"IDSMS"_qs, u"41"_qs);
    const QList<Destinatario> clientes = {
        {u"ANA"_qs, u"01/01/1980"_qs, QString(), u"11987654321"_qs},
        {u"SEM CELULAR"_qs, u"01/01/1980"_qs, QString(), QString()},
        {u"BIA"_qs, u"02/01/1980"_qs, QString(), u"21912345678"_qs},
    };
    PostingSms canal(ini);
    ScriptedPrompt prompt;
    EnvioSms envio(canal, prompt);
    const auto send = [&] {
        return envio.envia(clientes, 2, u"Oi"_qs, u"LOJA"_qs, ini, QDate(2026, 12, 13),
                           [] { return ContaSms{}; });
    };

    EXPECT_EQ(send(), EnvioSms::Resultado::Enviado);
    EXPECT_EQ(canal.storedAtPost, QStringList{u"43"_qs});
    EXPECT_EQ(idsms(ini), u"43"_qs);

    readOnlyFolder(install);
    const FileModesObeyed obeyed;
    EXPECT_THROW(send(), UserError);
    EXPECT_EQ(canal.storedAtPost.size(), 1);
    EXPECT_EQ(idsms(ini), u"43"_qs);
}
