#pragma once

#include <QString>
#include <QStringList>

// Batch answers as the provider writes them: indented, CR LF line ends.
inline QString batchAnswer(const QStringList& detailCodes) {
    QStringList entries;
    for (const QString& code : detailCodes) {
        entries.append(
            u"      {\r\n        \"statusCode\": \"00\",\r\n        \"statusDescription\": \"Ok\",\r\n"
            u"        \"detailCode\": \""_qs +
            code + u"\",\r\n        \"detailDescription\": \"Message Sent\"\r\n      }"_qs);
    }
    return u"{\r\n  \"sendSmsMultiResponse\": {\r\n    \"sendSmsResponseList\": [\r\n"_qs +
           entries.join(u",\r\n"_qs) + u"\r\n    ]\r\n  }\r\n}"_qs;
}

// The answer of the provider's documentation: twelve entries.
inline QString exampleAnswer() {
    return batchAnswer({u"000"_qs, u"015"_qs, u"000"_qs, u"015"_qs, u"015"_qs, u"015"_qs, u"015"_qs,
                        u"015"_qs, u"015"_qs, u"015"_qs, u"015"_qs, u"010"_qs});
}
