-- The sample's boot script: the scene's entry point, then the scene to open.

function Demo()
    print("Demo: the scene is on stage")
    if PlayAnimation("cube", "cube_turn.anm", 0, true) then
        print("Demo: the cube turns")
    end
end

-- The hero stands in its mood: its style guide, the mood, then style idles on, which starts the
-- mood's idle (the style keys are watched for the hero's whole life: the boot turned persistent
-- behaviour on before the scene made the hero).
function HeroStandsInCalm()
    local props = AgentGetProperties("hero")
    PropertySet(props, "Style Guide", "hero")
    PropertySet(props, "Style Idle", "Calm")
    PropertySet(props, "Style Idles On", true)
    print("Demo: the hero stands in Calm")
end

-- Run as a thread of its own once the scene is open: the hero takes its mood; the cube nods once,
-- then says so; then the hero walks round the cube's near corner to its front left and says when
-- it is there.
function EngineOnSceneOpenFinished()
    HeroStandsInCalm()
    ChorePlayAndWait("demo.chore")
    print("Demo: the cube has nodded")
    PathAgentToAndWait("hero", {x = 0.9, y = 0, z = -1.2})
    print("Demo: the hero has arrived")
    DemoHeroSpeaks()
end

-- The hero's line "Hello there." (1.langres) in hello.chore; its subtitle shows it on the caption
-- agent "line_caption" (DemoSubtitleShows), and once the chore has played the caption is emptied.
function DemoHeroSpeaks()
    print("Demo: the hero speaks")
    ChorePlayAndWait("hello.chore")
    PropertySet(AgentGetProperties("line_caption"), "Text String", "")
    print("Demo: the hero has spoken")
end

-- Called when a subtitle with text comes into view: the caption shows the line, revealed along the
-- line's playback. The sample has one line, whose text this is (demo/src/classic_lines.txt).
function DemoSubtitleShows(id)
    print("Demo: subtitle " .. id .. " shows")
    PropertySet(AgentGetProperties("line_caption"), "Text String", "Hello there.")
    SubtitleBindDisplayAgent(id, "line_caption")
end

SubtitleSetCreateCallback("DemoSubtitleShows")

StyleIdleUsePersistentBehavior(true)
SoundPlay("chime")
print("Boot: the chime plays")
print("Boot: opening demo.scene")
SceneOpen("demo.scene", "Demo")
