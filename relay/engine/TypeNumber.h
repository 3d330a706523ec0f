#pragma once

// The kind of a WhatsApp id: a contact ("@c.us"), a group ("@g.us"), a broadcast list, or unknown.
enum class TTypeNumber { TypUndefined, TypContact, TypGroup, TypList };
