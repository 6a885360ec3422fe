-- The sample's boot script: the scene's entry point, then the scene to open.

function Demo()
    print("Demo: the scene is on stage")
    if PlayAnimation("cube", "cube_turn.anm", 0, true) then
        print("Demo: the cube turns")
    end
end

-- Run as a thread of its own once the scene is open: the cube nods once, then says so; then the
-- hero walks round the cube's near corner to its front left and says when it is there.
function EngineOnSceneOpenFinished()
    ChorePlayAndWait("demo.chore")
    print("Demo: the cube has nodded")
    PathAgentToAndWait("hero", {x = 0.9, y = 0, z = -1.2})
    print("Demo: the hero has arrived")
end

SoundPlay("chime")
print("Boot: the chime plays")
print("Boot: opening demo.scene")
SceneOpen("demo.scene", "Demo")
