#pragma once

#include <QString>

#include <functional>

class TChatList;
class TClassAllGroupContacts;
class TGetMeClass;
class TResponseCheckIsConnected;
class TResponseCheckIsValidNumber;
class TResponseGetProfilePicThumb;
class TRetornoAllContacts;
class TRetornoAllGroupAdmins;
class TRetornoAllGroups;
class TReturnCheckNumber;
class TReturnIncomingCall;

// What the engine hears of the page's answers that carry a record: one callback per kind, each
// called only when set, on the user-interface thread, with the record lent for the call. The
// engine subscribes them to the console's protocol; the kinds that carry a text value and the
// console's own announcements reach it through its notification center instead.
struct ConsoleRecordHandlers {
    // Announced (the kind becomes the current header and pending events run after the call).
    std::function<void(const TChatList& chats)> chatList;             // Th_GetAllChats
    std::function<void(const TChatList& chats)> unreadMessages;       // Th_GetUnreadMessages
    std::function<void(const TClassAllGroupContacts&)> groupContacts; // Th_GetAllGroupContacts
    std::function<void(const TRetornoAllGroups&)> allGroups;          // Th_getAllGroups
    std::function<void(const TRetornoAllGroupAdmins&)> groupAdmins;   // Th_getAllGroupAdmins
    std::function<void(const TGetMeClass&)> me;                       // Th_GetMe
    std::function<void(const TReturnCheckNumber&)> checkedNumber;     // Th_NewCheckIsValidNumber
    std::function<void(const TReturnIncomingCall&)> incomingCall;     // Th_GetIncomingCall
    // Called straight away.
    std::function<void(const TResponseCheckIsValidNumber&)> validNumber;     // Th_GetCheckIsValidNumber
    std::function<void(const TResponseCheckIsConnected&)> connectedState;    // Th_GetCheckIsConnected
    std::function<void(const TResponseGetProfilePicThumb&)> profilePicThumb; // Th_GetProfilePicThumb
    std::function<void(const TRetornoAllContacts&)> allContacts;             // Th_GetAllContacts
    std::function<void(const QString& invite)> inviteLink;                   // Th_GetGroupInviteLink
};
