#pragma once
// The dialog instance a playing line belongs to. A line added to a chore while a dialog runs it
// attaches one to the line's controller as object data named "dialog_instance"; the line's subtitle
// reads it back. Lines, subtitles and both dialog systems sit above this folder, so the record
// lives here, where all of them see it.

#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription_Typed.h"

class DialogInstanceID {
public:
    static constexpr int kNone = -1;

    // "dialog_instance": the name the record is attached under.
    static const Symbol& ObjectDataName();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    int mID = kNone;
};

ZQ_META_CLASS_NAME_AS(DialogInstanceID, "DialogInstance::InstanceID");
