#pragma once
// The three node types that do no work of their own: Start marks an entry of a chain, Text carries
// one localized line that the language tools collect, Exit ends the running graph. Their model
// classes and factories; their runtime is DlgNodeInstanceStartExitText.h.

#include "dialog/DlgNode.h"
#include "language/LanguageResProxy.h"

class DlgNodeStart : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeStart)
public:
    DlgNodeStart() : DlgNode(DlgConstants::eCCUnspecified) {}

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryStart);

class DlgNodeExit : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeExit)
public:
    DlgNodeExit() : DlgNode(DlgConstants::eCCUnspecified) {}

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryExit);

class DlgNodeText : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeText)
public:
    DlgNodeText() : DlgNode(DlgConstants::eCCUnspecified) {}

    // Adds the node's line.
    bool CollectLanguage(Set<Ptr<LanguageResProxy>>& lines) override;
    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;

    LanguageResProxy mLangResProxy;
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryText);

ZQ_META_CLASS_NAME(DlgNodeStart);
ZQ_META_CLASS_NAME(DlgNodeExit);
ZQ_META_CLASS_NAME(DlgNodeText);
