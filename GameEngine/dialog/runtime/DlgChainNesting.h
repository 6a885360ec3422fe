#pragma once
// How deep chains run nested in each other. The node instances that run chains of their own
// (jump, conditional and sequence through DlgNodeInstanceOrganizer, and the parallel node, one chain
// per element) hold a Scope while they start or update them, and ask MayStart before starting one.
//
// Past kMaxDepth levels (a chain leading back into its own node) the start is refused with a line,
// and a halt is posted in the run's queue, so no level walks on past the node it runs. From then on
// every further start is refused, without a line, until the outermost Scope has gone: a node whose
// elements all lead back into it would otherwise start its other chains at every level, twice the
// work at each level, and never return from the frame's update.
//
//   if (!DlgChainNesting::MayStart(*node))
//       return finished;
//   DlgChainNesting::Scope scope;
//   executor.RunDlg(...);
//
// Main thread only.

#include "dialog/runtime/DlgNestingLimit.h"

class DlgContext;

class DlgChainNesting {
public:
    static constexpr int kMaxDepth = 32;

    // One level of nesting for the scope's life.
    class Scope : public DlgNestingLimit::Scope {
    public:
        Scope() : DlgNestingLimit::Scope(smNesting) {}
    };

    // Whether a chain may start here, inside the scopes on the stack. The first refusal writes the
    // line and halts the run of `context`.
    static bool MayStart(DlgContext& context);
    // Whether starts are being refused (since a chain went too deep in the outermost scope).
    static bool IsRefusing() { return smNesting.IsRefusing(); }

private:
    static DlgNestingLimit smNesting;
};
