/*
 * Gathers the warning text and relay checks that the lists use around "Enviar WhatsApp", and picks
 * the current row after a load.
 */
#include "notifier/lists/LetterSend.h"

#include "notifier/lists/ListContext.h"

#include "common/platform/Prompt.h"

namespace LetterSend {

QString title() {
    return QStringLiteral(u"ATENÇÃO");
}

void warn(const ListContext& context, const QString& text) {
    context.prompt.message(Prompt::Icon::Warning, title(), text);
}

bool relayReadyOrAsk(const ListContext& context) {
    if (context.relayInstalled())
        return true;
    // The default answer is No. Settings open only on Yes and when an opener exists, and the send
    // stops either way.
    if (context.prompt.ask(QStringLiteral(u"Atenção!"),
                           QStringLiteral(u"WhatsApp não está configurado!\rPara conectar é necessário "
                                          u"configurar.\rDeseja fazer isto agora?"),
                           Prompt::Icon::Warning, Prompt::Answer::No) &&
        context.openSettings)
        context.openSettings();
    return false;
}

bool relayStillInstalled(const ListContext& context) {
    if (context.relayInstalled())
        return true;
    warn(context, QStringLiteral(u"O módulo do WhatsApp ainda não configurado, por favor configure para "
                                 u"enviar mensagens!"));
    return false;
}

int rowAfterLoad(bool reachedEnd, qsizetype rows) {
    // For example, five rows read to the end give 0, five rows where reading stopped early give 4,
    // and no rows give -1.
    if (rows == 0)
        return -1;
    return reachedEnd ? 0 : int(rows - 1);
}

} // namespace LetterSend
