/*
 * Drives urlDownload and urlDownloadToFile against a local HTTPS and HTTP server shared by the
 * suite. The tests cover certificate checking with an extra authority file, status, timeout and
 * size-cap failures, which redirects are followed, the redirect limit, scheme checks, and that
 * writing to a file replaces the target only with a complete body. Each case reads only the
 * returned result: ok, httpStatus, body and the error text.
 */
#include "common/platform/UrlDownload.h"
#include "tests/common/test_url_download_standin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class UrlDownloadTest : public ::testing::Test {
protected:
    // One server lives for the whole suite; tests register content with serve and reach it through
    // https, http or silent addresses.
    static void SetUpTestSuite() { server = std::make_unique<HttpsStandIn>(); }
    static void TearDownTestSuite() { server.reset(); }

    // Adds the server's own CA file so its certificate verifies; tests that build options without
    // it expect the certificate to be refused.
    static UrlDownloadOptions trusting() {
        UrlDownloadOptions options;
        options.extraAuthorities = server->caFile();
        options.timeoutMs = 10000;
        return options;
    }

    static QByteArray readFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Being inline lets the static member be defined in the class; it holds the server from
    // SetUpTestSuite until TearDownTestSuite.
    static inline std::unique_ptr<HttpsStandIn> server;
};

TEST_F(UrlDownloadTest, FetchesOverVerifiedTlsWithTheExtraAuthority) {
    server->serve(QStringLiteral("hello.txt"), QByteArrayLiteral("olá\r\nmundo"));
    const UrlDownloadResult result = urlDownload(server->https(QStringLiteral("/hello.txt")), trusting());
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(result.httpStatus, 200);
    EXPECT_EQ(result.body, QByteArrayLiteral("olá\r\nmundo"));
    EXPECT_TRUE(result.error.isEmpty());
}

TEST_F(UrlDownloadTest, RefusesACertificateNoTrustedAuthoritySigned) {
    server->serve(QStringLiteral("hello.txt"), QByteArrayLiteral("secret"));
    // Both no extra authority and an authority that did not sign the server's certificate must
    // fail with a certificate error, an empty body and tlsUnavailable still false.
    for (const QString& authorities : {QString(), server->otherCaFile()}) {
        UrlDownloadOptions options;
        options.extraAuthorities = authorities;
        const UrlDownloadResult result = urlDownload(server->https(QStringLiteral("/hello.txt")), options);
        EXPECT_FALSE(result.ok) << authorities.toStdString();
        EXPECT_TRUE(result.body.isEmpty());
        EXPECT_FALSE(result.tlsUnavailable);
        EXPECT_TRUE(result.error.contains(u"certificate", Qt::CaseInsensitive)) << result.error.toStdString();
    }
}

TEST_F(UrlDownloadTest, UnusableAuthoritiesFileIsAnError) {
    QTemporaryDir dir;
    const QString notPem = dir.filePath(QStringLiteral("not.pem"));
    QFile file(notPem);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("just text\n");
    file.close();
    // A file that is not PEM and a path that does not exist are both failures, and the error names
    // the offending path.
    for (const QString& authorities : {notPem, dir.filePath(QStringLiteral("missing.pem"))}) {
        UrlDownloadOptions options;
        options.extraAuthorities = authorities;
        const UrlDownloadResult result = urlDownload(server->https(QStringLiteral("/hello.txt")), options);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.error.contains(authorities)) << result.error.toStdString();
    }
}

TEST_F(UrlDownloadTest, HttpErrorStatusIsAFailure) {
    const UrlDownloadResult result = urlDownload(server->https(QStringLiteral("/missing.js")), trusting());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.httpStatus, 404);
    EXPECT_TRUE(result.body.isEmpty());
    // A 404 is not ok even though the exchange completed; the body is dropped and the error is
    // only the status.
    EXPECT_EQ(result.error, QStringLiteral("HTTP 404"));
}

TEST_F(UrlDownloadTest, ServerThatNeverAnswersTimesOut) {
    UrlDownloadOptions options = trusting();
    options.timeoutMs = 400;
    QElapsedTimer elapsed;
    elapsed.start();
    const UrlDownloadResult result = urlDownload(server->silent(QStringLiteral("/wapi.js")), options);
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    // At least 350 ms and well under 5 s, so the failure comes from the 400 ms timeoutMs being
    // honoured.
    EXPECT_GE(elapsed.elapsed(), 350);
    EXPECT_LT(elapsed.elapsed(), 5000);
}

TEST_F(UrlDownloadTest, BodiesAboveTheCapAreRefused) {
    UrlDownloadOptions options = trusting();
    options.maxBytes = 100000;
    // Announced length (a served file) and an open-ended stream both stop at the cap.
    server->serve(QStringLiteral("big.bin"), QByteArray(100001, 'x'));
    for (const QString& path : {QStringLiteral("/big.bin"), QStringLiteral("/stream?n=5000000")}) {
        const UrlDownloadResult result = urlDownload(server->https(path), options);
        EXPECT_FALSE(result.ok) << path.toStdString();
        EXPECT_TRUE(result.body.isEmpty());
        // The cap is inclusive: 100001 bytes fail, while exactly 100000 is accepted just below.
        EXPECT_TRUE(result.error.contains(u"larger than 100000")) << result.error.toStdString();
    }
    server->serve(QStringLiteral("fits.bin"), QByteArray(100000, 'x'));
    EXPECT_TRUE(urlDownload(server->https(QStringLiteral("/fits.bin")), options).ok);
}

TEST_F(UrlDownloadTest, RedirectsStayOnTls) {
    server->serve(QStringLiteral("target.txt"), QByteArrayLiteral("arrived"));
    struct Case {
        QString start;
        bool followed;
    };
    const QString httpsTarget = server->https(QStringLiteral("/target.txt"));
    const QString httpTarget = server->http(QStringLiteral("/target.txt"));
    // https to https, relative paths and plain http moving up to https on the same server are
    // followed.
    const Case cases[] = {
        {server->https(u"/redirect?to=" + httpsTarget), true},
        {server->https(QStringLiteral("/redirect?to=/target.txt")), true},
        {server->http(u"/redirect?to=" + httpsTarget), true},
        {server->http(QStringLiteral("/redirect?to=/target.txt")), true},
        // Leaving TLS, or plain http moving to another server, is refused.
        {server->https(u"/redirect?to=" + httpTarget), false},
        {server->http(u"/redirect?to=" +
                      QString(httpTarget).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"))),
         false},
        {server->https(QStringLiteral("/redirect?to=file:///etc/passwd")), false},
    };
    for (const Case& c : cases) {
        const UrlDownloadResult result = urlDownload(c.start, trusting());
        EXPECT_EQ(result.ok, c.followed) << c.start.toStdString() << " " << result.error.toStdString();
        EXPECT_EQ(result.body, c.followed ? QByteArrayLiteral("arrived") : QByteArray())
            << c.start.toStdString();
    }
}

TEST_F(UrlDownloadTest, RedirectChainsAreBounded) {
    server->serve(QStringLiteral("target.txt"), QByteArrayLiteral("arrived"));
    // The encoded query makes the first redirect point at a second one, so there are two hops: a
    // limit of 1 fails and a limit of 2 reaches the target.
    const QString twice = server->https(QStringLiteral("/redirect?to=/redirect%3Fto%3D/target.txt"));
    UrlDownloadOptions options = trusting();
    options.maxRedirects = 1;
    const UrlDownloadResult result = urlDownload(twice, options);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(u"redirects")) << result.error.toStdString();
    options.maxRedirects = 2;
    EXPECT_TRUE(urlDownload(twice, options).ok);
}

TEST_F(UrlDownloadTest, OnlyWebAddressesAreFetched) {
    for (const QString& address :
         {QStringLiteral("file:///etc/hostname"), QStringLiteral("ftp://127.0.0.1/x"),
          QStringLiteral("not an address"), QString()}) {
        // Non-web schemes, text that is not an address and an empty string all fail with an error
        // starting "unsupported address".
        const UrlDownloadResult result = urlDownload(address, trusting());
        EXPECT_FALSE(result.ok) << address.toStdString();
        EXPECT_TRUE(result.error.startsWith(u"unsupported address")) << result.error.toStdString();
    }
}

TEST_F(UrlDownloadTest, FileTargetIsReplacedOnlyByACompleteBody) {
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("pacote.7z"));
    server->serve(QStringLiteral("pacote.7z"), QByteArray(300000, 'p'));

    UrlDownloadResult result =
        urlDownloadToFile(server->https(QStringLiteral("/pacote.7z")), target, trusting());
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // When writing to a file, the content goes only to the target and the result's body stays
    // empty.
    EXPECT_TRUE(result.body.isEmpty());
    EXPECT_EQ(readFile(target), QByteArray(300000, 'p'));

    UrlDownloadOptions capped = trusting();
    capped.maxBytes = 200000;
    for (const QString& path : {QStringLiteral("/missing.7z"), QStringLiteral("/stream?n=1000000")}) {
        result = urlDownloadToFile(server->https(path), target, capped);
        EXPECT_FALSE(result.ok) << path.toStdString();
        // A 404 and a stream over the cap both leave the earlier 300000-byte file unchanged.
        EXPECT_EQ(readFile(target), QByteArray(300000, 'p')) << path.toStdString();
    }
    // No temporary or partial file remains beside the target after the failed attempts.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("pacote.7z")});
}

} // namespace
