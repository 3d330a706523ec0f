#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The forms under which one Brazilian phone number is written: with or without the country code
// 55, and for a mobile with or without the ninth digit after the area code. WhatsApp may know an
// account under either form, and a customer's history holds every form.
namespace PhoneForms {

QString digitsOf(QStringView text);

// The number with the country code: ten or eleven digits (area code and number) gain "55"; other
// numbers keep their digits.
QString withCountryCode(QStringView number);

// Whether `number` is a Brazilian mobile in either form: 55, two digits of area code, then nine
// digits beginning with 9 or eight digits (country code optional).
bool isBrazilianMobile(QStringView number);

// The forms WhatsApp may know a number's account under, with the country code, the form given
// first: a Brazilian mobile's other form (with or without the 9 after the area code) second.
QStringList accountForms(QStringView number);

// The key every form of one number shares: a Brazilian mobile's "55", area code and last eight
// digits; any other number's digits with the country code. Also takes a WhatsApp id
// ("5511987654321@c.us").
QString matchKey(QStringView numberOrId);

} // namespace PhoneForms
