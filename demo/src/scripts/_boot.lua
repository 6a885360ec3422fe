-- The sample's boot script: the scene's entry point, then the scene to open.

function Demo()
    print("Demo: the scene is on stage")
end

SoundPlay("chime")
print("Boot: the chime plays")
print("Boot: opening demo.scene")
SceneOpen("demo.scene", "Demo")
