#pragma once
// Where the texts of text objects (text/) come from when they name a dialog: the dialog systems
// answer, one class each. Text objects and both dialog systems share a layer, so neither side may
// own the classes; they stand here, in the scene subsystem below all three, which already carries
// the text objects' agent module. Without a dialog system no dialog text is ever found.
//
//   DialogTextServices   dlg/      the classic dialogs' resources
//   DlgTextServices      dialog/   the dialog graphs

#include "core/ServiceSeam.h"

class HandleBase;
class String;

class DialogTextServices : public ServiceSeam<DialogTextServices> {
public:
    virtual ~DialogTextServices() = default;

    // A classic dialog resource: false when the handle's resource cannot be had (the graph is
    // tried next); true when it is loaded, `text` then replaced by the named dialog text,
    // comments stripped, when the resource holds one.
    virtual bool GetDialogText(const HandleBase&, const String&, String&) { return false; }
};

class DlgTextServices : public ServiceSeam<DlgTextServices> {
public:
    virtual ~DlgTextServices() = default;

    // A dialog graph evaluated from `nodeName`: true, with `text` set, when a text node answers.
    virtual bool GetDlgNodeText(const HandleBase&, const String& /*nodeName*/, String&) { return false; }
};
