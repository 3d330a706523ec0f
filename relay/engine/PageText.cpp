/*
 * Builds the scripts that park a large text in the page under a key and later hand it to a command
 * as a promise. Each template's <#KEY#> is filled verbatim through fillTemplate, while piece text
 * goes through the quoted form. takenBy wraps the command's call around the taking of the text.
 * The file path starts with fileInput and ends with fileFailed or fileDone.
 */
#include "relay/engine/PageText.h"

#include "relay/engine/CommandCatalogue.h"

#include <QRandomGenerator>

#include <algorithm>

namespace {

// Defines the taking of texts once per document; a taken key is gone, a missing one fails.
constexpr QStringView kPrelude =
    uR"js(window.__qorvaData=window.__qorvaData||{};window.__qorvaText=window.__qorvaText||function(k){var d=window.__qorvaData,e=d[k];delete d[k];if(e===undefined)return Promise.reject(new Error("texto ausente "+k));return Promise.resolve(Array.isArray(e)?e.join(""):e);};)js";
// Starts an empty piece list under the key, replacing anything already stored under that key.
constexpr QStringView kPiecesStart = uR"js(window.__qorvaData["<#KEY#>"]=[];)js";
constexpr QStringView kPiece = uR"js(window.__qorvaData["<#KEY#>"].push("<#PIECE#>");)js";
constexpr QStringView kTaken = uR"js(window.__qorvaText("<#KEY#>").then(function(d){return <#CALL#>;}))js";

constexpr QStringView kFileInput =
    uR"js((function(k){var w=window,i=document.createElement("input");i.type="file";var p=new Promise(function(ok,no){i.addEventListener("change",function(){i.files[0].text().then(ok,no);},{once:true});(w.__qorvaFail=w.__qorvaFail||{})[k]=no;});p.catch(function(){});w.__qorvaData[k]=p;(w.__qorvaRead=w.__qorvaRead||{})[k]=p;return i;})("<#KEY#>"))js";
constexpr QStringView kFileFailed =
    uR"js((function(k){var f=window.__qorvaFail&&window.__qorvaFail[k];if(f)f(new Error("arquivo não lido "+k));})("<#KEY#>"))js";
constexpr QStringView kFileDone =
    uR"js((function(k){var r=window.__qorvaRead||{},p=r[k];delete r[k];if(window.__qorvaFail)delete window.__qorvaFail[k];return Promise.resolve(p).then(function(){return true;},function(){return false;});})("<#KEY#>"))js";

QString withKey(QStringView templateText, const QString& key) {
    return fillTemplate(templateText, {{u"KEY", key, TArgumentForm::Verbatim}});
}

} // namespace

namespace PageText {

// A random 64-bit number written in base 36, at most 13 characters of digits and letters.
QString newKey() {
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

QStringList inPieces(const QString& key, QStringView text) {
    // The prelude rides on the first script, so the store and the taker exist before any piece is
    // pushed.
    QStringList scripts{kPrelude + withKey(kPiecesStart, key)};
    for (qsizetype from = 0; from < text.size();) {
        qsizetype length = std::min(kPieceChars, text.size() - from);
        // A piece never ends on a high surrogate while text follows: it is cut one character short
        // so the pair goes whole into the next piece.
        if (from + length < text.size() && text[from + length - 1].isHighSurrogate())
            --length;
        scripts.append(
            fillTemplate(kPiece, {{u"KEY", key, TArgumentForm::Verbatim},
                                  {u"PIECE", text.sliced(from, length), TArgumentForm::QuotedJoined}}));
        from += length;
    }
    return scripts;
}

QString takenBy(const QString& key, const QString& call) {
    return fillTemplate(kTaken,
                        {{u"KEY", key, TArgumentForm::Verbatim}, {u"CALL", call, TArgumentForm::Verbatim}});
}

QString fileInput(const QString& key) {
    // Also carries the prelude, so the file path works even when it is the first script in the
    // document.
    return kPrelude + withKey(kFileInput, key);
}

QString fileFailed(const QString& key) {
    return withKey(kFileFailed, key);
}

QString fileDone(const QString& key) {
    return withKey(kFileDone, key);
}

} // namespace PageText
