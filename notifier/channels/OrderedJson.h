#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

// A JSON reader that keeps the members of an object in the order of the text, for the provider's
// answers, which are read by "first member" and searched member by member. Duplicate names are
// kept as they stand.
struct JsonMember;

struct JsonNode {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    // The string's value, the number as written, or "true"/"false".
    QString text;
    std::vector<JsonMember> members;
    std::vector<JsonNode> items;

    bool isObject() const { return kind == Kind::Object; }
    bool isArray() const { return kind == Kind::Array; }
};

struct JsonMember {
    QString name;
    JsonNode value;
};

// The value of a whole JSON text, or nothing with `error` set (in Portuguese, for the user).
std::optional<JsonNode> parseOrderedJson(QStringView text, QString* error = nullptr);
