// The text classes at start-up (meta/TypeRegistry.h).

#include "meta/TypeRegistry.h"
#include "text/RenderObject_Text.h"
#include "text/TextAlignmentType.h"

namespace {

void RegisterTextClasses()
{
    MetaClassDescription_Typed<TextAlignmentType>::GetMetaClassDescription();
    MetaClassDescription_Typed<RenderObject_Text>::GetMetaClassDescription();
}

const Meta::ClassRegistration kRegistration = {"text", nullptr, &RegisterTextClasses, nullptr, nullptr};
const Meta::ClassRegistrar sRegistrar(kRegistration);

}  // namespace
