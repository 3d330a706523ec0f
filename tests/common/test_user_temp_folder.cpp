#include "UserTempFolderOverride.h"
#include "common/platform/UserTempFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Points the runtime folder and the system's temporary folder at places of the test's own.
class UserTempFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    QString makeFolder(const QString& name, mode_t mode) const {
        const QString path = root.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    }
    static mode_t modeOf(const QString& path) {
        struct stat st {};
        ::lstat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 07777;
    }
    QString ownFolder() const { return root.path() + u"/qorva-" + QString::number(::geteuid()); }

    QTemporaryDir root;
    const UserTempFolderOverride ownTemp{root.path()};
};

} // namespace

TEST_F(UserTempFolderTest, TakesTheRuntimeFolderOnlyWhenItIsPrivate) {
    const QString runtime = makeFolder(u"run"_qs, 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    EXPECT_EQ(userTempFolder(), runtime);

    // Open to others, or only a relative path: the folder of the user's own below the temporary folder.
    ::chmod(QFile::encodeName(runtime).constData(), 0755);
    EXPECT_EQ(userTempFolder(), ownFolder());
    qputenv("XDG_RUNTIME_DIR", "run");
    EXPECT_EQ(userTempFolder(), ownFolder());
}

TEST_F(UserTempFolderTest, MakesAFolderOfTheUsersOwnBelowTheTemporaryFolder) {
    EXPECT_EQ(userTempFolder(), ownFolder());
    EXPECT_EQ(modeOf(ownFolder()), 0700u);
    EXPECT_EQ(userTempFolder(), ownFolder());

    // Opened up by hand: closed again.
    ::chmod(QFile::encodeName(ownFolder()).constData(), 0777);
    EXPECT_EQ(userTempFolder(), ownFolder());
    EXPECT_EQ(modeOf(ownFolder()), 0700u);
}

TEST_F(UserTempFolderTest, RefusesAPlaceThatSomeoneElsePreparedForIt) {
    // A link planted under the folder's name, pointing at a folder of the user's.
    const QString target = makeFolder(u"elsewhere"_qs, 0700);
    ASSERT_TRUE(QFile::link(target, ownFolder()));
    EXPECT_EQ(userTempFolder(), QString());
    QFile::remove(ownFolder());

    if (::geteuid() != 0)
        GTEST_SKIP() << "a folder of another user can only be made as root";
    makeFolder(u"qorva-"_qs + QString::number(::geteuid()), 0700);
    ASSERT_EQ(::chown(QFile::encodeName(ownFolder()).constData(), 65534, 65534), 0);
    EXPECT_EQ(userTempFolder(), QString());
}
