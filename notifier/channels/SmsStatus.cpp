/*
 * Reads the SMS provider's batch answer and turns it into status texts. detailCodesPerEntry strips
 * the answer's outer wrapper, parses the rest with the ordered JSON reader, and collects the
 * detailCode members of each entry in the first member's list. collectDetailCodes flattens these
 * for RetornaStatus, which groups equal codes into a count per status. detailCodesByMessage keeps
 * one code per entry. TrataObjeto and getCamposJsonString search any parsed object for one field
 * by name.
 */
#include "notifier/channels/SmsStatus.h"

#include "common/platform/UserError.h"
#include "notifier/channels/Conversions.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Built once, on first use, and shared by every caller.
const QHash<int, QString>& statusTexts() {
    static const QHash<int, QString> texts{
        {0, QStringLiteral(u"000 - Mensagem enviada")},
        {2, QStringLiteral(u"002 - Mensagem cancelada com sucesso")},
        {10, QStringLiteral(u"010 - Conteúdo da mensagem vazia")},
        {11, QStringLiteral(u"011 - Corpo da mensagem inválido")},
        {12, QStringLiteral(u"012 - Excesso de conteúdo de mensagens")},
        {13, QStringLiteral(u"013 - Número móvel \"para\" incorreto ou incompleto")},
        {14, QStringLiteral(u"014 - Vazio \"para\" número de celular")},
        {15, QStringLiteral(u"015 - Data de agendamento inválida ou incorreta")},
        {16, QStringLiteral(u"016 - Estouro de ID")},
        {17, QStringLiteral(u"017 - O parâmetro \"url\" é inválido ou incorreto")},
        {18, QStringLiteral(u"018 - Campo \"de\" inválido")},
        {21, QStringLiteral(u"021 - id fieldismandatory")},
        {80, QStringLiteral(u"080 - Mensagem com o mesmo ID já enviado")},
        {100, QStringLiteral(u"100 - Mensagem em fila")},
        {110, QStringLiteral(u"110 - Mensagem enviada ao operador")},
        {111, QStringLiteral(u"111 - Confirmação de mensagem indisponível")},
        {120, QStringLiteral(u"120 - Mensagem recebida pelo celular")},
        {130, QStringLiteral(u"130 - Mensagem bloqueada")},
        {131, QStringLiteral(u"131 - Mensagem bloqueada pela limpeza preditiva")},
        {132, QStringLiteral(u"132 - Mensagem já cancelada")},
        {133, QStringLiteral(u"133 - Conteúdo da mensagem em análise")},
        {134, QStringLiteral(u"134 - Mensagem bloqueada por conteúdo proibido")},
        {135, QStringLiteral(u"135 - O agregado é inválido ou inativo")},
        {136, QStringLiteral(u"136 - Mensagem expirada")},
        {140, QStringLiteral(u"140 - Número de celular não coberto")},
        {141, QStringLiteral(u"141 - Envio internacional não permitido")},
        {145, QStringLiteral(u"145 - Número de celular inativo")},
        {150, QStringLiteral(u"150 - Mensagem expirada no operador")},
        {160, QStringLiteral(u"160 - Erro de rede do operador")},
        {161, QStringLiteral(u"161 - Mensagem rejeitada pelo operador")},
        {162, QStringLiteral(u"162 - Mensagem cancelada ou bloqueada pelo operador")},
        {170, QStringLiteral(u"170 - Mensagem ruim")},
        {171, QStringLiteral(u"171 - Número ruim")},
        {172, QStringLiteral(u"172 - Parâmetro ausente")},
        {180, QStringLiteral(u"180 - ID da mensagem não encontrado")},
        {190, QStringLiteral(u"190 - Erro desconhecido")},
        {200, QStringLiteral(u"200 - Mensagens enviadas")},
        {210, QStringLiteral(u"210 - Mensagens agendadas, mas Limite de Conta Alcançado")},
        {240, QStringLiteral(u"240 - Arquivo vazio ou não enviado")},
        {241, QStringLiteral(u"241 - Arquivo muito grande")},
        {242, QStringLiteral(u"242 - File Readerror")},
        {300, QStringLiteral(u"300 - Mensagens recebidas encontradas")},
        {301, QStringLiteral(u"301 - Nenhuma mensagem recebida encontrada")},
        {400, QStringLiteral(u"400 - Entidade salva")},
        {900, QStringLiteral(u"900 - Erro de autenticação")},
        {901, QStringLiteral(u"901 - Tipo de conta não suporta esta operação")},
        {990, QStringLiteral(u"990 - Limite de conta atingido - Entre em contato com o suporte")},
        {998, QStringLiteral(u"998 - Operação incorreta solicitada")},
        {999, QStringLiteral(u"999 - Erro desconhecido")},
    };
    return texts;
}

// A member's value as text: strings and numbers as written, objects and arrays as nothing.
QString valueText(const JsonNode& value) {
    switch (value.kind) {
    case JsonNode::Kind::String:
    case JsonNode::Kind::Number:
    case JsonNode::Kind::Bool:
        return value.text;
    default:
        return {};
    }
}

// Trims every character with a code up to 32 from both ends, control characters included, not only
// blanks; an all-blank text gives empty text.
QString trimAnsi(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return text.sliced(begin, end - begin);
}

// Every character outside US-ASCII becomes '?', as a conversion to ASCII bytes gives it.
QString asciiOnly(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.unicode() < 128) {
            out += c;
            continue;
        }
        out += u'?';
        // A surrogate pair stands for one character, so the pair becomes a single '?'.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    }
    return out;
}

// The "detailCode" values of each entry of the answer's list, in the list's order.
QList<QStringList> detailCodesPerEntry(const QString& resposta) {
    // The answer nests its list inside a "sendSmsMultiResponse" object. Replacing that name and
    // its brace with a blank, then chopping the last character, removes one level:
    // {"sendSmsMultiResponse":{"sendSmsResponseList":[...]}} becomes {
    // "sendSmsResponseList":[...]}.
    QString text = resposta;
    text.remove(QStringLiteral("\r\n"));
    // The provider may lay its JSON out with any blanks, or none: the wrapper is found whatever
    // stands around its colon.
    static const QRegularExpression wrapper(QStringLiteral("\"sendSmsMultiResponse\"\\s*:\\s*\\{"));
    text.replace(wrapper, QStringLiteral(" "));
    text = trimAnsi(text);
    text.chop(1);

    QString error;
    // The reader only sees ASCII here; any non-ASCII character inside a string stands as '?'.
    const std::optional<JsonNode> root = parseOrderedJson(asciiOnly(text), &error);
    if (!root)
        throw UserError(error);
    if (!root->isObject() || root->members.empty())
        throw UserError(QStringLiteral(u"a resposta não é um objeto JSON com a lista de envios"));
    // Only the first member is read, whatever its name, which is why the parser keeps member
    // order.
    const JsonNode& list = root->members.front().value;
    if (!list.isArray())
        throw UserError(QStringLiteral(u"o primeiro membro da resposta não é uma lista"));
    QList<QStringList> entries;
    for (const JsonNode& item : list.items) {
        if (!item.isObject())
            throw UserError(QStringLiteral(u"um item da lista de envios não é um objeto"));
        QStringList codes;
        // An entry may hold several detailCode members, all kept in order; an entry without any
        // gives an empty list.
        for (const JsonMember& member : item.members) {
            if (member.name == u"detailCode")
                codes.append(valueText(member.value));
        }
        entries.append(codes);
    }
    return entries;
}

QStringList collectDetailCodes(const QString& resposta) {
    QStringList codes;
    for (const QStringList& entry : detailCodesPerEntry(resposta))
        codes += entry;
    return codes;
}

} // namespace

QString RetornoZenvia(int code) {
    return statusTexts().value(code);
}

// Example: RPad("3", ' ', 5) gives "3" followed by four blanks, RPad("123456", ' ', 5) gives
// "12345", and a negative width gives empty text.
QString RPad(const QString& S, QChar C, int width) {
    QString out = S;
    if (out.size() < width)
        out += QString(width - out.size(), C);
    return out.left(qMax(0, width));
}

// A member whose value is an object is only searched into, never matched by its own name, and the
// walk stops at the first match found anywhere below. Only the member name is trimmed; campo is
// compared as given.
bool TrataObjeto(const JsonNode& objeto, const QString& campo, QString& valor) {
    for (const JsonMember& member : objeto.members) {
        if (member.value.isObject()) {
            if (TrataObjeto(member.value, campo, valor))
                return true;
        } else if (trimAnsi(member.name).compare(campo, Qt::CaseInsensitive) == 0) {
            valor = valueText(member.value);
            return true;
        }
    }
    return false;
}

// Parse failures give empty text, as do a root that is not an object and a field that is not
// found.
QString getCamposJsonString(const QString& json, const QString& campo) {
    const std::optional<JsonNode> root = parseOrderedJson(json);
    QString valor;
    if (root && root->isObject())
        TrataObjeto(*root, campo, valor);
    return valor;
}

ResumoStatus RetornaStatus(const QString& resposta) {
    try {
        QStringList codes = collectDetailCodes(resposta);
        // Sorting brings equal codes together so each run is counted once. The order is that of
        // the texts, so "000" comes before "120".
        std::sort(codes.begin(), codes.end());
        QString lines;
        for (qsizetype i = 0; i < codes.size();) {
            qsizetype j = i;
            while (j < codes.size() && codes[j] == codes[i])
                ++j;
            // mid(5) drops the code and the dash, so "000 - Mensagem enviada" leaves " Mensagem
            // enviada" and an unknown code leaves empty text. Example: codes 000, 000 and 120 give
            // two lines, with counts 2 and 1. Each line ends with a bare carriage return.
            lines += u"Quantidade: " + RPad(QString::number(j - i), u' ', 5) + u" Status: " +
                     RetornoZenvia(StrToInt(codes[i])).mid(5) + u'\r';
            i = j;
        }
        // The total counts every detailCode, so an entry with two codes counts twice.
        return {true, u"Foram enviados " + QString::number(codes.size()) + u" SMS!\r\r" + lines};
    } catch (const UserError& e) {
        return {false, u"Erro ao retornar status: " + e.text()};
    }
}

QStringList detailCodesByMessage(const QString& resposta) {
    QStringList codes;
    for (const QStringList& entry : detailCodesPerEntry(resposta))
        codes.append(entry.value(0));
    return codes;
}
