// The text classes at start-up (meta/TypeRegistry.h), and the factory through which the text
// agent module makes its render objects.

#include "meta/TypeRegistry.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/RenderableModules.h"
#include "text/RenderObject_Text.h"
#include "text/TextAlignmentType.h"

namespace {

void RegisterTextClasses()
{
    MetaClassDescription_Typed<TextAlignmentType>::GetMetaClassDescription();
    MetaClassDescription_Typed<RenderObject_Text>::GetMetaClassDescription();
}

// Texts made on the engine heap in the agent's scene, hung on the agent's node, which deletes
// them through their description.
class TextSceneServices final : public SceneTextServices {
public:
    RenderObjectInterface* NewTextObject(const Ptr<Scene>& scene) override { return new RenderObject_Text(scene); }
    bool HasTextObject(Agent& agent) override { return GetAgentModule<RenderObject_Text>(agent) != nullptr; }
    void AttachObject(Agent& agent, RenderObjectInterface* object) override
    {
        auto* text = static_cast<RenderObject_Text*>(object);
        // An agent without a node has nowhere to keep it.
        if (!agent.mpNode)
            delete text;
        else
            AttachAgentModule(agent, text);
    }
};

TextSceneServices sSceneServices;
SceneTextServices* spSceneServicesBefore = nullptr;

void InstallTextServices() { spSceneServicesBefore = SceneTextServices::Install(&sSceneServices); }

void RemoveTextServices() { SceneTextServices::Restore(&sSceneServices, spSceneServicesBefore); }

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_text;
const Meta::SubsystemRegistration gRegistration_text = {
    .mpRegisterClasses = &RegisterTextClasses,
    .mpInstallServices = &InstallTextServices,
    .mpRemoveServices = &RemoveTextServices,
};
