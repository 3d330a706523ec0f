// The engine writes a file's base64 itself, straight into the command text; what the page receives
// must be exactly the standard encoding, whatever the length of the file.
#include "EngineFixture.h"

#include <QRandomGenerator>

namespace {

class SendFileEncoding : public EngineFixture {
protected:
    SendFileEncoding() {
        startSession();
        console->notify(TTypeHeader::Th_Connected);
        engine->setRandomSource([](int) { return 0; });
    }

    // The data address that SendFile handed to the page for `bytes` in a file named `name`: inside
    // the call, or in the pieces that went before it.
    QString sentDataAddress(const QString& name, const QByteArray& bytes) {
        install.writeFile(name, bytes);
        console->host.scripts.clear();
        engine->SendFile(u"1198765432"_qs, install.path(name));
        clock.advance(1);
        const QStringList sent = console->host.scripts.filter(u"sendImage"_qs);
        if (sent.size() != 1)
            return {};
        const QString call = sent.first();
        if (!call.contains(u"__qorvaText"_qs)) {
            const qsizetype start = call.indexOf(u"data:"_qs);
            return call.mid(start, call.indexOf(u'"', start) - start);
        }
        QString data;
        for (const QString& script : console->host.scripts) {
            const qsizetype start = script.indexOf(u".push(\""_qs);
            if (start >= 0)
                data += script.mid(start + 7, script.lastIndexOf(u'"') - start - 7);
        }
        return data;
    }
};

TEST_F(SendFileEncoding, EveryLengthAndByteValueGivesTheStandardEncoding) {
    // Lengths around each remainder of three (both paddings and none), every byte value, and a file
    // large enough for the text to take the large-buffer path.
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte.append(char(i));
    QByteArray large(5 * 1024 * 1024 + 1, Qt::Uninitialized);
    QRandomGenerator(42).fillRange(reinterpret_cast<quint32*>(large.data()), large.size() / 4);
    const QList<QByteArray> files = {QByteArray("\xff"),
                                     QByteArray("\xfb\xef"),
                                     QByteArray("\x00\x00\x00", 3),
                                     QByteArray("%PDF"),
                                     QByteArray("\xff\xfe\xfd\xfc\xfb"),
                                     QByteArray("linha\r\n"),
                                     everyByte,
                                     everyByte.left(254),
                                     large};
    for (const QByteArray& bytes : files) {
        SCOPED_TRACE(bytes.size());
        EXPECT_EQ(sentDataAddress(u"nota.pdf"_qs, bytes),
                  u"data:application/pdf;base64,"_qs + QString::fromLatin1(bytes.toBase64()));
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
}

} // namespace
