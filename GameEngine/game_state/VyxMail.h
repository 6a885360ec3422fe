#pragma once
// VyxMail: the engine's interface to a mail and contacts service (mailboxes of received and sent
// e-mails, e-mails authored by the game for one of three kinds of addressee, a contact list). A
// platform supplies the back end through GetMailObj; this platform's, VyxMailWin32, offers no
// service: every operation does nothing or finds nothing.  Engine shutdown calls Shutdown on the
// mail object.  The script collection Mail answers scripts with the same empty service without
// calling it.
//
// The service owns the contacts and authored e-mails of its maps and deletes them.  Main thread
// only.

#include "core/containers/DArray.h"
#include "core/containers/Map.h"
#include "core/debug/UID.h"

// A contact of the service; only a back end fills it.
class VyxContact {
public:
    virtual ~VyxContact() = default;
};

// An e-mail authored by the game; only a back end fills it.
class VyxAuthoredEmail {
public:
    // The kind of addressee ("public_email", "console_email", "console_app" to scripts).
    enum TargetT : int { ePublicEmail = 0, eConsoleEmail = 1, eConsoleApp = 2 };
    virtual ~VyxAuthoredEmail() = default;
};

class VyxMail : public UID::Generator {
public:
    // The mailboxes ("inbox" and "outbox" to scripts).
    enum BoxT : int { eInbox = 0, eOutbox = 1 };

    VyxMail() = default;
    VyxMail(const VyxMail&) = delete;
    VyxMail& operator=(const VyxMail&) = delete;
    // Deletes every authored e-mail, then every contact.
    ~VyxMail() override;

    // The platform's mail object; never null here.
    static VyxMail* GetMailObj();

    void ClearContacts();
    void ClearAuthoredEmails();

    virtual void Init() {}
    virtual void Shutdown() {}
    virtual bool BeginSession() { return false; }
    virtual bool EndSession() { return false; }
    virtual int SendAllMail() = 0;
    // The new e-mail's id.
    virtual int CreateNewEmail(VyxAuthoredEmail::TargetT target) = 0;
    virtual int CheckMail(BoxT box) = 0;
    virtual int GetNumMailboxEmails(BoxT box, VyxAuthoredEmail::TargetT* target, bool flag);
    // Fills the id list; here empties it and answers false.
    virtual bool GetMailboxEmailIDs(DArray<int>& ids, BoxT box, VyxAuthoredEmail::TargetT* target, bool flag);
    virtual VyxAuthoredEmail* FindMailboxEmail(BoxT box, int id) = 0;
    virtual bool DeleteMailboxEmail(BoxT box, int id) = 0;
    virtual void RefreshContacts() = 0;

    Map<int, VyxContact*> mContacts;
    Map<int, VyxAuthoredEmail*> mAuthoredEmails;
    bool mbFlag0 = false;
    bool mbFlag1 = false;
};

// This platform's back end: no service.
class VyxMailWin32 : public VyxMail {
public:
    static VyxMail* GetMailObj() { return &msMailObj; }

    void Init() override {}
    void Shutdown() override { ++mShutdownCount; }
    void RefreshContacts() override {}
    int SendAllMail() override { return 0; }
    int CreateNewEmail(VyxAuthoredEmail::TargetT) override { return UID::Generator::UninitUID(); }
    int CheckMail(BoxT) override { return 0; }
    VyxAuthoredEmail* FindMailboxEmail(BoxT, int) override { return nullptr; }
    bool DeleteMailboxEmail(BoxT, int) override { return false; }

    // How many times Shutdown ran (tests read it).
    int mShutdownCount = 0;

    static VyxMailWin32 msMailObj;
};
