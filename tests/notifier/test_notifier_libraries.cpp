// The tray program carries no browser engine: a letter is edited in Qt's own rich text.
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

TEST(NotifierLibraries, NeitherQtWebEngineNorQtQuick) {
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(QORVA_NOTIFIER)});
    ASSERT_TRUE(ldd.waitForFinished(60000));
    const QString linked = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(linked.contains(u"libQt6Widgets"_qs)) << linked.toStdString();
    for (const QString& library : {u"libQt6WebEngine"_qs, u"libQt6Quick"_qs, u"libQt6Qml"_qs})
        EXPECT_FALSE(linked.contains(library)) << library.toStdString();
}
