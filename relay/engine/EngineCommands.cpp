// The engine's commands: checks on the caller's thread, console work later (or at once for the
// direct ones). Kept apart from the session logic in TWhatsEngine.cpp.

#include "relay/engine/TWhatsEngine.h"

#include "relay/engine/CommandCatalogue.h"
#include "relay/engine/EngineApplication.h"
#include "relay/engine/EngineLog.h"
#include "relay/engine/LargeBuffer.h"
#include "relay/engine/ResponseRecords.h"
#include "relay/engine/SendResult.h"

#include "common/platform/FileError.h"
#include "common/platform/Timer.h"
#include "common/platform/UserError.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

// Blanks and control characters at both ends count as nothing, as the users' texts are typed.
bool isBlank(const QString& value) {
    // Every character up to and including the space, U+0020, counts as blank, so a text of only
    // tabs and line breaks is blank; an empty text is blank too, since the loop never runs.
    for (const QChar c : value)
        if (c > u' ')
            return false;
    return true;
}

// A file as a data address: `prefix`, then the bytes in base64 (RFC 4648 alphabet and padding, no
// line breaks). Files of tens of megabytes go this way on the caller's thread, and the text is
// copied several times more before the page has it, so the base64 is written straight into the
// text's UTF-16: no byte-sized and Latin-1 stages in between, one allocation, and huge pages for
// it where the system offers them.
QString dataAddress(const QString& prefix, const QByteArray& bytes) {
    // Entry i of this table is the character for the 6-bit value i. The literal's trailing null is
    // never read, because every index below is shifted or masked to at most 63.
    static constexpr char16_t kAlphabet[] =
        u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Measured in QChars, so the huge-page hint is asked for only from 8 MiB of UTF-16 upward.
    constexpr qsizetype kLargeText = 4 * 1024 * 1024;
    // Every started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8,
    // and 0 bytes give 0, so an empty input yields the prefix alone.
    const qsizetype encodedSize = (bytes.size() + 2) / 3 * 4;
    // Uninitialized leaves the characters unset; every one of them is written below, the prefix
    // first and then each four-character group.
    QString out(prefix.size() + encodedSize, Qt::Uninitialized);
    if (out.size() >= kLargeText)
        preferHugePages(out.data(), out.size() * qsizetype(sizeof(QChar)));
    // QChar and char16_t are both 16-bit UTF-16 units, so the buffer is filled through a plain
    // pointer without QChar's constructors.
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    std::memcpy(o, prefix.constData(), size_t(prefix.size()) * sizeof(QChar));
    o += prefix.size();
    const auto* in = reinterpret_cast<const uchar*>(bytes.constData());
    // whole is the length of the part made of full 3-byte groups: 7 bytes give whole = 6 and rest
    // = 1.
    const qsizetype whole = bytes.size() / 3 * 3;
    for (qsizetype i = 0; i < whole; i += 3, o += 4) {
        // Three bytes become one 24-bit number, which is read as four 6-bit indices from the top.
        // Bytes 0x4D 0x61 0x6E make 0x4D616E, whose indices 19, 22, 5 and 46 give TWFu.
        const quint32 group = quint32(in[i]) << 16 | quint32(in[i + 1]) << 8 | in[i + 2];
        o[0] = kAlphabet[group >> 18];
        o[1] = kAlphabet[(group >> 12) & 63];
        o[2] = kAlphabet[(group >> 6) & 63];
        o[3] = kAlphabet[group & 63];
    }
    // With one or two bytes left, the missing bytes count as zero and each missing byte turns one
    // trailing character into '='. A lone 0xFF gives group 0xFF0000, indices 63 and 48, so the
    // output is /w==.
    if (const qsizetype rest = bytes.size() - whole; rest > 0) {
        const quint32 group = quint32(in[whole]) << 16 | (rest == 2 ? quint32(in[whole + 1]) << 8 : 0);
        o[0] = kAlphabet[group >> 18];
        o[1] = kAlphabet[(group >> 12) & 63];
        o[2] = rest == 2 ? kAlphabet[(group >> 6) & 63] : u'=';
        o[3] = u'=';
    }
    return out;
}

} // namespace

// Builds the data-address prefix from the file's extension, lower-cased and cut to 50 characters.
// An extension found within one of the image names goes under image/, one found within mp3 goes
// under audio/, and anything else goes under application/. photo.PNG gives data:image/png;base64,
// and a file with no extension gives data:application/;base64,.
QString TWhatsEngine::MimeDataUriPrefix(const QString& FileName) {
    const QString ext = QFileInfo(FileName).suffix().toLower().left(50);
    if (!ext.isEmpty()) {
        static constexpr QStringView kImages[] = {u"jpg", u"jpeg", u"tif", u"ico", u"bmp", u"png", u"raw"};
        for (const QStringView image : kImages)
            if (image.contains(ext))
                return u"data:image/"_qs + ext + u";base64,"_qs;
        if (QStringView(u"mp3").contains(ext))
            return u"data:audio/"_qs + ext + u";base64,"_qs;
    }
    return u"data:application/"_qs + ext + u";base64,"_qs;
}

// Every command checks this first and returns quietly when it fails: nothing is refused or
// reported while the application is terminating or while no console exists.
bool TWhatsEngine::commandAllowed() const {
    return !m_application.isTerminating() && m_console != nullptr;
}

// Every refusal is logged at info level and then reported through ErrorInternal, with the
// offending value as the extra information; nothing is thrown to the caller.
void TWhatsEngine::refuse(const QString& PError, const QString& PInfoAdc) {
    qCInfo(lcEngine) << "command refused:" << PError;
    ErrorInternal(PError, PInfoAdc);
}

// Puts a raw number into the console's form through FAdjustNumber and accepts it only when the
// result contains an '@'. The refusal names the raw input when formatting threw, and the formatted
// text otherwise. `prefix` goes in front of the message, as SendFile and SendImgButtons pass it.
bool TWhatsEngine::adjusted(const QString& raw, QString& out, const QString& prefix) {
    try {
        out = FAdjustNumber->FormatIn(raw);
    } catch (const UserError&) {
        // Too short to be a number at all: refused like any other bad number, never thrown.
        refuse(prefix + m_messages.NumeroInvalido, raw);
        return false;
    }
    if (!out.contains(u'@')) {
        refuse(prefix + m_messages.NumeroInvalido, out);
        return false;
    }
    return true;
}

// Refuses with the no-content text when `value` is blank, naming `infoAdc` as the detail. Callers
// chain it after adjusted with ||, so the number is checked first and only the first failure is
// reported.
bool TWhatsEngine::required(const QString& value, const QString& infoAdc) {
    if (!isBlank(value))
        return true;
    refuse(m_messages.SemConteudo, infoAdc);
    return false;
}

// Reads the whole file and encodes it as a data address into `data`, all on the caller's thread
// before any command is queued. A missing or non-regular path gets the invalid-path text, an empty
// file gets the file-error text, and a failed open or read, or running out of memory, gets the
// unknown-error text. `data` is written only on success.
bool TWhatsEngine::readFileForSend(const QString& prefix, const QString& number, const QString& PFileName,
                                   QString& data) {
    // The name is trimmed before it is looked up, while the messages quote it as given.
    const QString path = PFileName.trimmed();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) {
        refuse(prefix + m_messages.CaminhoInvalido.arg(PFileName), number);
        return false;
    }
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw FileError(file.errorString());
        const QByteArray bytes = file.readAll();
        // readAll reports no failure of its own, so the device's error state is checked after it.
        if (file.error() != QFileDevice::NoError)
            throw FileError(file.errorString());
        if (bytes.isEmpty()) {
            refuse(prefix + m_messages.ErroArquivo.arg(PFileName), number);
            return false;
        }
        // The encoding has no line breaks, so the page never receives any.
        data = dataAddress(MimeDataUriPrefix(path), bytes);
    } catch (const FileError& e) {
        qCWarning(lcEngine) << "reading" << path << "failed:" << e.text();
        refuse(prefix + m_messages.ErroDesconhecido, number);
        return false;
    } catch (const std::bad_alloc&) {
        qCWarning(lcEngine) << "reading" << path << "failed: out of memory";
        refuse(prefix + m_messages.ErroDesconhecido, number);
        return false;
    }
    return true;
}

// Runs queued work against the current console; if the console is gone by the time the work runs,
// the work is dropped with no word to the caller. Only argument errors are refused. Any other
// std::exception is logged and swallowed, so it does not leave the timer callback.
void TWhatsEngine::runWork(const ConsoleWork& work) {
    if (!m_console)
        return;
    try {
        work(*m_console, m_console->catalogue());
    } catch (const CommandArgumentError& e) {
        // An argument the page cannot take: the caller hears of it, as of any other refusal.
        refuse(e.text(), {});
    } catch (const std::exception& e) {
        // Not connected any more, or the console failed: the command is lost, as a late command is.
        qCWarning(lcEngine) << "command dropped:" << e.what();
    }
}

// Queues work on a timer whose parent is the engine, so pending work goes away with the engine.
// With `withDelay` set and a positive AutoDelay, the wait is drawn from m_random with that limit;
// otherwise the wait is zero, but the work still goes through the timer. m_inFlight counts work
// that is waiting on a timer.
void TWhatsEngine::runLater(bool withDelay, ConsoleWork work) {
    const int limit = FInjectConfig->AutoDelay();
    // When withDelay is false, or AutoDelay is 0 or less, the delay is 0 and m_random is not
    // called.
    const int delay = withDelay && limit > 0 ? m_random(limit) : 0;
    auto* timer = new Timer(m_clock, delay, this);
    ++m_inFlight;
    connect(timer, &Timer::timeout, this, [this, timer, work = std::move(work)]() mutable {
        // The closure dies with its timer, which may happen while the work lets events run. The
        // work leaves it at once, so what it holds (a send's answer) goes when the work is done.
        TWhatsEngine* self = this;
        // Taking the work out leaves the closure empty, so a second timeout, even one that arrives
        // while this work is still running, finds nothing and returns before it touches the count
        // or the timer.
        const ConsoleWork local = std::exchange(work, nullptr);
        if (!local)
            return;
        // The timer is stopped before deleteLater so it cannot fire again while its deletion waits
        // for the event loop. The count drops before the work runs, so running work no longer
        // counts as waiting.
        timer->stop();
        timer->deleteLater();
        --self->m_inFlight;
        self->runWork(local);
    });
    timer->start();
}

// Runs the work at once, within this call, which lets the direct commands' closures capture by
// reference. Unlike runWork, every failure reaches the caller as a refusal, including a lost
// connection and any std::exception. With no console, the command is skipped silently.
void TWhatsEngine::runDirect(const ConsoleWork& work) {
    if (!m_console)
        return;
    try {
        work(*m_console, m_console->catalogue());
    } catch (const ConsoleNotConnected&) {
        refuse(ConsoleNotConnected::text(), {});
    } catch (const CommandArgumentError& e) {
        refuse(e.text(), {});
    } catch (const UserError& e) {
        refuse(e.text(), {});
    } catch (const std::exception& e) {
        refuse(QString::fromUtf8(e.what()), {});
    }
}

// ---- Thread with delay

namespace {

// The page's answer as the result of a send.
TPageAnswerHandler answerTo(const std::shared_ptr<SendDoneOnce>& once) {
    // With no send callback, no answer is wanted, so an empty handler is passed on.
    if (!once)
        return {};
    // The handler holds the shared `once`, so the send's result lives as long as the catalogue
    // keeps the handler. Each page answer maps to one send result.
    return [once](TPageAnswer answer) {
        switch (answer) {
        case TPageAnswer::Ran:
            once->finish(TSendResult::Taken);
            break;
        case TPageAnswer::Refused:
            once->finish(TSendResult::PageRefused);
            break;
        case TPageAnswer::NotRun:
            once->finish(TSendResult::NotTaken);
            break;
        }
    };
}

// No callback means no result object, and every helper here treats a null one as nothing to
// report.
std::shared_ptr<SendDoneOnce> sendDone(TSendDone done) {
    return done ? std::make_shared<SendDoneOnce>(std::move(done)) : nullptr;
}

void finish(const std::shared_ptr<SendDoneOnce>& once, TSendResult result) {
    if (once)
        once->finish(result);
}

} // namespace

// Checks the number and the message now, then queues the send with the configured random delay.
// The callback hears Refused for a bad number or a blank text; otherwise it gets the page's
// answer, mapped by answerTo.
void TWhatsEngine::Send(const QString& PNumberPhone, const QString& PMessage, const QString& PEtapa,
                        TSendDone done) {
    const auto once = sendDone(std::move(done));
    if (!commandAllowed())
        return; // `once` answers NotTaken
    QString number;
    if (!adjusted(PNumberPhone, number) || !required(PMessage, number))
        return finish(once, TSendResult::Refused);
    // Until the page answers, the closure keeps `once`: a command dropped on the way answers
    // NotTaken when its closure goes.
    runLater(true, [number, PMessage, PEtapa, once](EngineConsole&, CommandCatalogue& c) {
        // The chat's messages are read before the send, and when a stage is given the chat is read
        // and deleted after it; all three steps run in this order within one piece of work.
        c.ReadMessages(number);
        c.Send(number, PMessage, answerTo(once));
        if (!PEtapa.isEmpty())
            c.ReadMessagesAndDelete(number);
    });
}

// Works like Send, but the file is read and base64-encoded before queueing. A bad path or file is
// therefore refused, and the callback told Refused, at once rather than after the delay.
void TWhatsEngine::SendFile(const QString& PNumberPhone, const QString& PFileName, const QString& PMessage,
                            TSendDone done) {
    const auto once = sendDone(std::move(done));
    if (!commandAllowed())
        return;
    const QString prefix = u"SendFile: "_qs;
    QString number;
    QString data;
    if (!adjusted(PNumberPhone, number, prefix) || !readFileForSend(prefix, number, PFileName, data))
        return finish(once, TSendResult::Refused);
    // The encoded data is moved into the closure rather than copied, and it stays in memory until
    // the work has run.
    runLater(true, [number, data = std::move(data), PFileName, PMessage, once](EngineConsole&,
                                                                               CommandCatalogue& c) {
        c.ReadMessages(number);
        c.SendBase64(data, number, PFileName, PMessage, answerTo(once));
    });
}

// Applies the same file checks as SendFile but takes no callback; the file goes to the page as a
// data address, and the buttons text is passed on as given.
void TWhatsEngine::SendImgButtons(const QString& PNumberPhone, const QString& PFileName,
                                  const QString& PButtons) {
    if (!commandAllowed())
        return;
    const QString prefix = u"SendImgButtons: "_qs;
    QString number;
    QString data;
    if (!adjusted(PNumberPhone, number, prefix) || !readFileForSend(prefix, number, PFileName, data))
        return;
    runLater(true, [number, data = std::move(data), PButtons](EngineConsole&, CommandCatalogue& c) {
        c.SendImgButtons(number, data, PButtons);
    });
}

// The caller's base64 is passed on unchanged; only its blankness is checked, never its form.
void TWhatsEngine::SendBase64(const QString& vBase64, const QString& vNum, const QString& vFileName,
                              const QString& vMess) {
    if (!commandAllowed())
        return;
    QString number;
    if (!adjusted(vNum, number) || !required(vBase64, number))
        return;
    runLater(true, [number, vBase64, vFileName, vMess](EngineConsole&, CommandCatalogue& c) {
        c.ReadMessages(number);
        c.SendBase64(vBase64, number, vFileName, vMess);
    });
}

// Only the title must be non-blank; the buttons text goes to the page unchecked.
void TWhatsEngine::SendButtons(const QString& phoneNumber, const QString& titleText, const QString& buttons) {
    if (!commandAllowed())
        return;
    QString number;
    if (!adjusted(phoneNumber, number) || !required(titleText, number))
        return;
    runLater(true, [number, titleText, buttons](EngineConsole&, CommandCatalogue& c) {
        c.SendButtons(number, titleText, buttons);
    });
}

// Both titles and the button caption must be non-blank, checked in that order. rows and etapa are
// not checked, and a non-empty etapa also has the chat read and deleted after the list is sent.
void TWhatsEngine::SendButtonList(const QString& phoneNumber, const QString& titleText1,
                                  const QString& titleText2, const QString& titleButton, const QString& rows,
                                  const QString& etapa) {
    if (!commandAllowed())
        return;
    QString number;
    if (!adjusted(phoneNumber, number) || !required(titleText1, number) || !required(titleText2, number) ||
        !required(titleButton, number))
        return;
    // [=] copies every argument into the closure, since the work runs after this method has
    // returned.
    runLater(true, [=](EngineConsole&, CommandCatalogue& c) {
        c.ReadMessages(number);
        c.SendButtonList(number, titleText1, titleText2, titleButton, rows, etapa);
        if (!etapa.isEmpty())
            c.ReadMessagesAndDelete(number);
    });
}

// The group ID goes through the same formatting as a phone number, so it must come out with an '@'
// to be accepted. A blank title is refused with the title itself as the detail.
void TWhatsEngine::sendSurvey(const QString& PGroupID, const QString& PTitle, const QString& PSurvey) {
    if (!commandAllowed())
        return;
    QString group;
    if (!adjusted(PGroupID, group) || !required(PTitle, PTitle))
        return;
    runLater(true, [group, PTitle, PSurvey](EngineConsole&, CommandCatalogue& c) {
        c.SendSurvey(group, PTitle, PSurvey);
    });
}

void TWhatsEngine::SendContact(const QString& PNumberPhone, const QString& PNumber) {
    if (!commandAllowed())
        return;
    QString number;
    if (!adjusted(PNumberPhone, number) || !required(PNumber, number))
        return;
    runLater(true,
             [number, PNumber](EngineConsole&, CommandCatalogue& c) { c.SendContact(number, PNumber); });
}

// The message is checked before the link, so when both are blank only the missing message is
// reported.
void TWhatsEngine::SendLinkPreview(const QString& PNumberPhone, const QString& PVideoLink,
                                   const QString& PMessage) {
    if (!commandAllowed())
        return;
    QString number;
    if (!adjusted(PNumberPhone, number) || !required(PMessage, number) || !required(PVideoLink, PVideoLink))
        return;
    runLater(true, [number, PVideoLink, PMessage](EngineConsole&, CommandCatalogue& c) {
        c.ReadMessages(number);
        c.SendLinkPreview(number, PVideoLink, PMessage);
    });
}

void TWhatsEngine::SendLocation(const QString& PNumberPhone, const QString& PLat, const QString& PLng,
                                const QString& PMessage) {
    if (!commandAllowed())
        return;
    QString number;
    if (!adjusted(PNumberPhone, number) || !required(PMessage, number))
        return;
    // Latitude and longitude are checked only for blankness, and the refusal names the two run
    // together.
    if (isBlank(PLat) || isBlank(PLng)) {
        refuse(m_messages.SemConteudo, PLat + PLng);
        return;
    }
    runLater(true, [=](EngineConsole&, CommandCatalogue& c) {
        c.ReadMessages(number);
        c.SendLocation(number, PLat, PLng, PMessage);
    });
}

// The participant number is checked before the group name, so a bad number is reported even when
// the name is blank too.
void TWhatsEngine::createGroup(const QString& PGroupName, const QString& PParticipantNumber) {
    if (!commandAllowed())
        return;
    QString participant;
    if (!adjusted(PParticipantNumber, participant) || !required(PGroupName, participant))
        return;
    runLater(true, [PGroupName, participant](EngineConsole&, CommandCatalogue& c) {
        c.CreateGroup(PGroupName, participant);
    });
}

// Only queues the check; the return is always empty, and any result comes later from the page.
QString TWhatsEngine::CheckDelivered() {
    if (commandAllowed())
        runLater(true, [](EngineConsole&, CommandCatalogue& c) { c.CheckDelivered(); });
    return {};
}

// Only queues the request; the return is always empty, and the messages come later from the page.
QString TWhatsEngine::GetUnReadMessages() {
    if (commandAllowed())
        runLater(true, [](EngineConsole&, CommandCatalogue& c) { c.GetUnreadMessages(); });
    return {};
}

// ---- Thread without delay

void TWhatsEngine::CheckIsValidNumber(const QString& PNumberPhone) {
    // Not delayed, but still queued through runLater, so the check runs after this method has
    // returned rather than within it.
    if (!commandAllowed())
        return;
    QString number;
    if (!adjusted(PNumberPhone, number))
        return;
    runLater(false, [number](EngineConsole&, CommandCatalogue& c) { c.CheckIsValidNumber(number); });
}

void TWhatsEngine::NewCheckIsValidNumber(const QString& PNumberPhone) {
    if (!commandAllowed())
        return;
    QString number;
    if (!adjusted(PNumberPhone, number))
        return;
    runLater(false, [number](EngineConsole&, CommandCatalogue& c) { c.NewCheckIsValidNumber(number); });
}

// Defines four group-member commands that differ only in the catalogue method they call. Each
// formats and checks the member's number, passes the group ID as given, and queues the work
// without delay.
#define QORVA_GROUP_MEMBER_COMMAND(name)                                                                     \
    void TWhatsEngine::name(const QString& PIDGroup, const QString& PNumber) {                               \
        if (!commandAllowed())                                                                               \
            return;                                                                                          \
        QString number;                                                                                      \
        if (!adjusted(PNumber, number))                                                                      \
            return;                                                                                          \
        runLater(false,                                                                                      \
                 [PIDGroup, number](EngineConsole&, CommandCatalogue& c) { c.name(PIDGroup, number); });     \
    }

QORVA_GROUP_MEMBER_COMMAND(GroupAddParticipant)
QORVA_GROUP_MEMBER_COMMAND(GroupRemoveParticipant)
QORVA_GROUP_MEMBER_COMMAND(GroupPromoteParticipant)
QORVA_GROUP_MEMBER_COMMAND(GroupDemoteParticipant)
#undef QORVA_GROUP_MEMBER_COMMAND

void TWhatsEngine::GroupLeave(const QString& PIDGroup) {
    // Group IDs and links are only checked for blankness, not formatted like numbers, and a
    // refusal names the value itself.
    if (commandAllowed() && required(PIDGroup, PIDGroup))
        runLater(false, [PIDGroup](EngineConsole&, CommandCatalogue& c) { c.GroupLeave(PIDGroup); });
}

void TWhatsEngine::GroupDelete(const QString& PIDGroup) {
    if (commandAllowed() && required(PIDGroup, PIDGroup))
        runLater(false, [PIDGroup](EngineConsole&, CommandCatalogue& c) { c.GroupDelete(PIDGroup); });
}

void TWhatsEngine::GroupJoinViaLink(const QString& PLinkGroup) {
    if (commandAllowed() && required(PLinkGroup, PLinkGroup))
        runLater(false,
                 [PLinkGroup](EngineConsole&, CommandCatalogue& c) { c.GroupJoinViaLink(PLinkGroup); });
}

void TWhatsEngine::GroupRemoveInviteLink(const QString& PIDGroup) {
    if (commandAllowed() && required(PIDGroup, PIDGroup))
        runLater(false,
                 [PIDGroup](EngineConsole&, CommandCatalogue& c) { c.revokeGroupInviteLink(PIDGroup); });
}

void TWhatsEngine::listGroupContacts(const QString& PIDGroup) {
    if (commandAllowed() && required(PIDGroup, PIDGroup))
        runLater(false, [PIDGroup](EngineConsole&, CommandCatalogue& c) {
            // Contacts and admins are asked for in one piece of work, one after the other; their
            // answers come back separately.
            c.listGroupContacts(PIDGroup);
            c.listGroupAdmins(PIDGroup);
        });
}

// ---- Direct

void TWhatsEngine::GetGroupInviteLink(const QString& PIDGroup) {
    // Direct commands run before this method returns, so their closures can capture the arguments
    // by reference; any failure is reported straight away as a refusal.
    if (commandAllowed() && required(PIDGroup, PIDGroup))
        runDirect([&](EngineConsole&, CommandCatalogue& c) { c.getGroupInviteLink(PIDGroup); });
}

void TWhatsEngine::GetStatusContact(const QString& PNumber) {
    if (!commandAllowed())
        return;
    QString number;
    if (adjusted(PNumber, number))
        runDirect([&](EngineConsole&, CommandCatalogue& c) { c.getStatus(number); });
}

void TWhatsEngine::CleanALLChat(const QString& PNumber) {
    if (!commandAllowed())
        return;
    QString number;
    if (adjusted(PNumber, number))
        runDirect([&](EngineConsole&, CommandCatalogue& c) { c.CleanChat(number); });
}

// The AutoDelete setting is read at call time and decides whether the chat is also deleted; vID is
// passed on without number formatting.
void TWhatsEngine::ReadMessages(const QString& vID) {
    if (!commandAllowed())
        return;
    const bool andDelete = FInjectConfig->AutoDelete();
    runDirect([&](EngineConsole&, CommandCatalogue& c) {
        if (andDelete)
            c.ReadMessagesAndDelete(vID);
        else
            c.ReadMessages(vID);
    });
}

// The number is passed on as given, with no formatting and no blank check.
void TWhatsEngine::deleteConversation(const QString& PNumberPhone) {
    if (commandAllowed())
        runDirect([&](EngineConsole&, CommandCatalogue& c) { c.ReadMessagesAndDelete(PNumberPhone); });
}

void TWhatsEngine::SetProfileName(const QString& vName) {
    if (commandAllowed())
        runDirect([&](EngineConsole&, CommandCatalogue& c) { c.setNewName(vName); });
}

void TWhatsEngine::SetStatus(const QString& vStatus) {
    if (commandAllowed())
        runDirect([&](EngineConsole&, CommandCatalogue& c) { c.setNewStatus(vStatus); });
}

void TWhatsEngine::PostStatus(const QString& base64) {
    if (commandAllowed())
        runDirect([&](EngineConsole&, CommandCatalogue& c) { c.postStatus(base64); });
}

void TWhatsEngine::GetMe() {
    if (commandAllowed())
        runDirect([](EngineConsole&, CommandCatalogue& c) { c.fGetMe(); });
}

void TWhatsEngine::getProfilePicThumb(const QString& AProfilePicThumbURL) {
    if (commandAllowed())
        runDirect([&](EngineConsole&, CommandCatalogue& c) { c.GetProfilePicThumbURL(AProfilePicThumbURL); });
}

void TWhatsEngine::GetAllContacts() {
    if (commandAllowed())
        runDirect([](EngineConsole&, CommandCatalogue& c) { c.GetAllContacts(false); });
}

void TWhatsEngine::GetAllGroups() {
    if (commandAllowed())
        runDirect([](EngineConsole&, CommandCatalogue& c) { c.GetAllGroups(false); });
}

void TWhatsEngine::GetAllChats() {
    if (commandAllowed())
        runDirect([](EngineConsole&, CommandCatalogue& c) { c.GetAllChats(); });
}

void TWhatsEngine::GetBatteryStatus() {
    if (commandAllowed())
        runDirect([](EngineConsole&, CommandCatalogue& c) { c.GetBatteryLevel(); });
}

void TWhatsEngine::CheckIsConnected() {
    if (commandAllowed())
        runDirect([](EngineConsole&, CommandCatalogue& c) { c.CheckIsConnected(); });
}

// Returns an entry from the console's last complete chat list. No console, no list, or an index
// below 0 or past the end gives null.
std::shared_ptr<const TChatClass> TWhatsEngine::GetChat(int Pindex) const {
    if (!m_console)
        return nullptr;
    const std::shared_ptr<const TChatList> list = m_console->ChatList();
    if (!list || Pindex < 0 || size_t(Pindex) >= list->FResult.size())
        return nullptr;
    // Shares the list's lifetime: a newer list arriving does not free the entry under the caller.
    return std::shared_ptr<const TChatClass>(list, &list->FResult[size_t(Pindex)]);
}

const TContactClass* TWhatsEngine::GetContact(int) const {
    return nullptr;
}
