/*
 * Gives the platform mail object its static instance and the base class its shared parts: deleting
 * the owned contacts and authored e-mails, and default mailbox queries that find nothing.
 */
#include "game_state/VyxMail.h"

VyxMailWin32 VyxMailWin32::msMailObj;

VyxMail* VyxMail::GetMailObj() { return VyxMailWin32::GetMailObj(); }

VyxMail::~VyxMail()
{
    ClearAuthoredEmails();
    ClearContacts();
}

void VyxMail::ClearContacts()
{
    for (auto& entry : mContacts)
        delete entry.second;
    mContacts.clear();
}

void VyxMail::ClearAuthoredEmails()
{
    for (auto& entry : mAuthoredEmails)
        delete entry.second;
    mAuthoredEmails.clear();
}

int VyxMail::GetNumMailboxEmails(BoxT, VyxAuthoredEmail::TargetT*, bool) { return 0; }

bool VyxMail::GetMailboxEmailIDs(DArray<int>& ids, BoxT, VyxAuthoredEmail::TargetT*, bool)
{
    // The caller's list is emptied even though nothing is found.
    ids.mSize = 0;
    return false;
}
