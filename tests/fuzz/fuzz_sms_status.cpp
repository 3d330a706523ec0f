// The provider's answers: the summary either reads an answer or says why it cannot, and the
// order-keeping reader and the member search end on any text.
#include "FuzzSupport.h"

#include "notifier/channels/OrderedJson.h"
#include "notifier/channels/SmsStatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString answer = QString::fromUtf8(bytes);

    const ResumoStatus resumo = RetornaStatus(answer);
    if (resumo.ok)
        FUZZ_CHECK(resumo.texto.startsWith(u"Foram enviados "));
    else
        FUZZ_CHECK(resumo.texto.startsWith(u"Erro ao retornar status: ") && resumo.texto.size() > 25);

    getCamposJsonString(answer, QStringLiteral("detailCode"));

    // Whatever the reader accepts, the walk over it ends and finds at most one value.
    if (const std::optional<JsonNode> value = parseOrderedJson(answer); value && value->isObject()) {
        QString found;
        TrataObjeto(*value, QStringLiteral("statusCode"), found);
    }
    return 0;
}
