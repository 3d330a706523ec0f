#pragma once

#include "relay/engine/TypeNumber.h"

#include <QDateTime>
#include <QString>

class Clock;

// Turns a phone number as people type it into a WhatsApp contact id (country code, area code and
// subscriber number, all digits, then "@c.us"), and an id back into a display form. It decides
// which numbers the engine accepts.
class TWhatsEngineAdjusteNumber {
public:
    explicit TWhatsEngineAdjusteNumber(Clock& clock);
    TWhatsEngineAdjusteNumber(const TWhatsEngineAdjusteNumber&) = delete;
    TWhatsEngineAdjusteNumber& operator=(const TWhatsEngineAdjusteNumber&) = delete;

    // Takes over the settings of `other` (not its record of the last adjustment).
    void Assign(const TWhatsEngineAdjusteNumber& other);

    // The id for `PNum`. A number with area code and subscriber number (one digit more allowed)
    // gets the country code in front and "@c.us" behind; a longer text (an id, a group id) passes
    // unchanged. Raises UserError "Número inválido" for a number that is too short and for a text
    // that could not stand inside a script's string (quotes, backslashes, line breaks).
    QString FormatIn(const QString& PNum);

    // "+CC (AA) NNNN-NNNN", or "+CC (AA) N.NNNN-NNNN" for a subscriber part longer than eight
    // characters, from a whole number that starts with country and area code. Characters past
    // the layout (such as an "@c.us" suffix) are left out; empty text gives empty text.
    QString FormatOut(const QString& PNum) const;

    bool AutoAdjust() const { return m_autoAdjust; }
    void setAutoAdjust(bool value) { m_autoAdjust = value; }
    int LengthDDI() const { return m_lengthDDI; }
    void setLengthDDI(int digits) { m_lengthDDI = digits; }
    int LengthDDD() const { return m_lengthDDD; }
    void setLengthDDD(int digits) { m_lengthDDD = digits; }
    int LengthPhone() const { return m_lengthPhone; }
    void setLengthPhone(int digits) { m_lengthPhone = digits; }
    bool AllowOneDigitMore() const { return m_allowOneDigitMore; }
    void setAllowOneDigitMore(bool value) { m_allowOneDigitMore = value; }
    int DDIDefault() const { return m_ddiDefault; }
    void setDDIDefault(int code) { m_ddiDefault = code; }

    // The last successful adjustment.
    QString LastAdjuste() const { return m_lastAdjuste; }
    TTypeNumber LastType() const { return m_lastType; }
    QString LastDDI() const { return m_lastDDI; }
    QString LastDDD() const { return m_lastDDD; }
    QString LastNumber() const { return m_lastNumber; }
    QString LastNumberFormat() const { return m_lastNumberFormat; }
    QDateTime LastAdjustDt() const { return m_lastAdjustDt; }

private:
    void recordLast(const QString& id);

    Clock& m_clock;
    bool m_autoAdjust = true;
    int m_lengthDDI = 2;
    int m_lengthDDD = 2;
    int m_lengthPhone = 8;
    bool m_allowOneDigitMore = true;
    int m_ddiDefault = 55;

    QString m_lastAdjuste;
    TTypeNumber m_lastType = TTypeNumber::TypUndefined;
    QString m_lastDDI;
    QString m_lastDDD;
    QString m_lastNumber;
    QString m_lastNumberFormat;
    QDateTime m_lastAdjustDt;
};
