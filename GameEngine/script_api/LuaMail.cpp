// The Mail collection: in-game e-mail and contacts.  This platform has no mail service, so the
// functions read their arguments, check mailbox and target names and give fixed answers; none of
// them calls the mail object (game_state/VyxMail.h), whose back end is empty as well.

#include "engine/GameEngine.h"
#include "game_state/VyxMail.h"
#include "script_api/ScriptCall.h"

#include "lua.h"

#include <strings.h>

namespace {

// The mailbox of a name ("inbox", "outbox", any case); false, `box` unchanged, for another.
bool NameToBox(const String& name, VyxMail::BoxT& box)
{
    if (strcasecmp(name.c_str(), "inbox") == 0)
        box = VyxMail::eInbox;
    else if (strcasecmp(name.c_str(), "outbox") == 0)
        box = VyxMail::eOutbox;
    else
        return false;
    return true;
}

// The addressee kind of a name ("public_email", "console_email", "console_app", any case).
bool NameToTarget(const String& name, VyxAuthoredEmail::TargetT& target)
{
    if (strcasecmp(name.c_str(), "public_email") == 0)
        target = VyxAuthoredEmail::ePublicEmail;
    else if (strcasecmp(name.c_str(), "console_email") == 0)
        target = VyxAuthoredEmail::eConsoleEmail;
    else if (strcasecmp(name.c_str(), "console_app") == 0)
        target = VyxAuthoredEmail::eConsoleApp;
    else
        return false;
    return true;
}

bool ReadBox(ScriptCall& call, int index)
{
    VyxMail::BoxT box = VyxMail::eInbox;
    return NameToBox(call.ReadText(index), box);
}

// Switches the user folder on and off again around the check of the mailbox name.
bool ReadBoxInUserSpace(ScriptCall& call, int index)
{
    GameEngine::EnableToolAndUserSpace(true, false);
    const bool known = ReadBox(call, index);
    GameEngine::EnableToolAndUserSpace(false, false);
    return known;
}

int PushFalse(ScriptCall& call)
{
    call.Clear();
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailInit) { return call.Results(); }
ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailBeginSession) { return PushFalse(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailEndSession) { return PushFalse(call); }

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailGetAllContactIDs)
{
    call.Clear();
    lua_newtable(L);
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailGetContactName)
{
    call.ReadNumber(1);
    call.Clear();
    return call.PushText("");
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailGetContactProps)
{
    call.ReadNumber(1);
    call.Clear();
    return call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailGetContactAddressType)
{
    call.ReadNumber(1);
    call.Clear();
    return call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailCreateEmail)
{
    VyxAuthoredEmail::TargetT target = VyxAuthoredEmail::ePublicEmail;
    const bool known = NameToTarget(call.ReadText(1), target);
    call.Clear();
    return known ? call.PushNumber(0.0f) : call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailSetEmailSubject)
{
    call.ReadNumber(1);
    call.ReadText(2);
    return PushFalse(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailSetEmailText)
{
    call.ReadNumber(1);
    call.ReadText(2);
    return PushFalse(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailAddEmailRecipient)
{
    call.ReadNumber(1);
    call.ReadNumber(2);
    return PushFalse(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailAddEmailFileAttachment)
{
    call.ReadNumber(1);
    if (!call.IsText(2))
        call.ReadAnyResource(2);
    call.Clear();
    GameEngine::EnableToolAndUserSpace(true, false);
    GameEngine::EnableToolAndUserSpace(false, false);
    return call.PushBoolean(false);
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailCanBeSent)
{
    call.ReadNumber(1);
    return PushFalse(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailSendAllEmails)
{
    call.Clear();
    return call.PushNumber(0.0f);
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailCheckMailboxEmail)
{
    ReadBox(call, 1);
    call.Clear();
    return 0;
}

// The mailbox name, the target name when two or three arguments are given (checked when the
// mailbox is known) and the flag of three (no effect); whether the mailbox is known.
bool ReadMailboxQuery(ScriptCall& call)
{
    const int count = call.Count();
    const bool known = ReadBox(call, 1);
    if (count == 2 || count == 3) {
        const String targetName = call.ReadText(2);
        VyxAuthoredEmail::TargetT target = VyxAuthoredEmail::ePublicEmail;
        if (known)
            NameToTarget(targetName, target);  // known or not, the answer is the same here
    }
    if (count == 3)
        call.ReadBoolean(3);
    call.Clear();
    return known;
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailGetNumMailboxEmails)
{
    ReadMailboxQuery(call);
    return call.PushNumber(0.0f);
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailGetMailboxEmailIDs)
{
    if (!ReadMailboxQuery(call))
        return call.PushNil();
    lua_newtable(L);
    return call.Results();
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailGetMailboxEmailSubject)
{
    ReadBox(call, 1);
    call.ReadNumber(2);
    call.Clear();
    return call.PushText("");
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailGetMailboxEmailText)
{
    ReadBox(call, 1);
    call.ReadNumber(2);
    call.Clear();
    return call.PushText("");
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailGetMailboxEmailNumAttachments)
{
    ReadBox(call, 1);
    call.ReadNumber(2);
    call.Clear();
    return call.PushNumber(0.0f);
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailSaveMailboxEmailAttachmentAs)
{
    call.ReadNumber(2);
    call.ReadNumber(3);
    call.ReadText(4);
    ReadBoxInUserSpace(call, 1);
    return PushFalse(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Mail, MailDeleteMailboxEmail)
{
    call.ReadNumber(2);
    ReadBoxInUserSpace(call, 1);
    return PushFalse(call);
}

}  // namespace
