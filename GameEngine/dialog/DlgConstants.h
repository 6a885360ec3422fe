#pragma once
// The constants of the dialog graphs: sizes, the chore priority, the keys of state and preferences,
// the type keywords of the child classes, and the class ids of nodes (1 to 16) and children (100 to
// 107).

#include "core/text/String.h"
#include "core/text/Symbol.h"

class DlgConstants {
public:
    static constexpr int kMaxNodeTypes = 32;
    static constexpr int kDlgChorePriority = 9900;

    static constexpr Symbol keyContextPaused = Symbol::Constant("is_paused");
    static constexpr Symbol strkeyExeCount = Symbol::Constant("id_execution_count_map");
    static constexpr Symbol strKeyDebuggingMode = Symbol::Constant("Dialog Debugging Mode");
    static constexpr Symbol strKeyChoicePresentationProps = Symbol::Constant("Choice Presentation Properties");
    static constexpr Symbol strKeyEnableDialog20 = Symbol::Constant("Enable Dialog System 2.0");

    static const String strPropertyKeyDisplay;
    static const String strPropertyKeyIcon;
    static const String strActingCommandBeg;
    static const String strActingCommandEnd;
    static const String strKeywordChoice;
    static const String strKeywordPreChoice;
    static const String strKeywordPostChoice;
    static const String strKeywordCase;
    static const String strKeywordElement;
    static const String strKeywordChain;

    enum ChainContextTypeID {
        eCCUnspecified = 1,  // any node may start, precede or follow
        eCCAction = 2,
        eCCData = 3,
    };

    enum DlgNodeClassID {
        eDlgNodeClassID_Choices = 1,
        eDlgNodeClassID_Conditional = 2,
        eDlgNodeClassID_Chore = 3,
        eDlgNodeClassID_Exchange = 4,
        eDlgNodeClassID_Exit = 5,
        eDlgNodeClassID_Idle = 6,
        eDlgNodeClassID_Jump = 7,
        eDlgNodeClassID_Logic = 8,
        eDlgNodeClassID_Script = 9,
        eDlgNodeClassID_Sequence = 10,
        eDlgNodeClassID_Start = 11,
        eDlgNodeClassID_Text = 12,
        eDlgNodeClassID_Wait = 13,
        eDlgNodeClassID_Notes = 14,
        eDlgNodeClassID_CancelChoices = 15,
        eDlgNodeClassID_Parallel = 16,
        eDlgNodeClassID_Unknown = 18,  // a name no node class has
        eDlgNodeClassID_All = 19,      // every node class, in the node callback lists
        eDlgChildClassID_Choice = 100,
        eDlgChildClassID_ChoicesChildPre = 101,
        eDlgChildClassID_ChoicesChildPost = 102,
        eDlgChildClassID_SequenceElement = 103,
        eDlgChildClassID_ConditionalCase = 104,
        eDlgChildClassID_FolderChild = 105,
        eDlgChildClassID_ParallelElement = 107,
    };

    // Class flags of node classes (GetClassFlags).
    enum {
        eClassFlagAction = 0x01,  // belongs to action chains
        eClassFlag2 = 0x02,
        eClassFlagData = 0x04,  // belongs to data chains, unless eClassFlagAction is set too
        eClassFlag8 = 0x08,
        eClassFlag10 = 0x10,
        eClassFlagHasChildSets = 0x20,
        eClassFlag40 = 0x40,
    };
};
