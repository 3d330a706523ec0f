/*
 * Reduces a reply to a bare comparison form and matches that whole form against the fixed request
 * words.
 */
#include "relay/app/ReplyText.h"

#include <QStringList>

namespace ReplyText {

QString normalized(QStringView text) {
    // Compatibility decomposition splits an accented letter into its base letter plus a combining
    // mark, so "ã" becomes "a" and a mark that the loop drops.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    bool blank = false;
    for (const char32_t c : decomposed.toUcs4()) {
        if (QChar::isSpace(c)) {
            // A blank only sets a pending separator, which is written before the next kept
            // character. Leading blanks never set it and trailing ones are never written.
            blank = !out.isEmpty();
            continue;
        }
        // Accents (combining marks), punctuation, emoji and invisible joiners say nothing here.
        if (QChar::isMark(c) || QChar::isPunct(c) || QChar::isSymbol(c) ||
            QChar::category(c) == QChar::Other_Format)
            continue;
        if (blank)
            out.append(u' ');
        blank = false;
        out.append(QString::fromUcs4(&c, 1).toUpper());
    }
    return out;
}

Pedido pedidoOf(QStringView text) {
    static const QStringList sair{u"SAIR"_qs,     u"PARAR"_qs,        u"PARE"_qs,     u"STOP"_qs,
                                  u"CANCELAR"_qs, u"DESCADASTRAR"_qs, u"NAO QUERO"_qs};
    const QString said = normalized(text);
    if (sair.contains(said))
        return Pedido::Sair;
    if (said == u"VOLTAR")
        return Pedido::Voltar;
    return Pedido::Nenhum;
}

} // namespace ReplyText
