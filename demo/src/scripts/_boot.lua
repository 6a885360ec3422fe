-- The sample's boot script: the scene's entry point, then the scene to open.

function Demo()
    print("Demo: the scene is on stage")
    if PlayAnimationLooping("cube", "cube_turn.anm") then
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
-- it is there, says its line and holds the classic dialog "Greeting"; then the dialog graphs take
-- over and demo.dlog runs twice; then a thread of its own counts the frames of a second; then the
-- game is saved and loaded again. The load starts this script again, and the scene's new opening
-- goes on in DemoAfterLoad.
function EngineOnSceneOpenFinished()
    if loaded then
        DemoAfterLoad()
        return
    end
    HeroStandsInCalm()
    ChorePlayAndWait("demo.chore")
    print("Demo: the cube has nodded")
    PathAgentToAndWait("hero", {x = 0.9, y = 0, z = -1.2})
    print("Demo: the hero has arrived")
    DemoHeroSpeaks()
    DemoGreeting()
    DemoGraphs()
    DemoCountsASecond()
    DemoSavesAndLoads()
end

-- The hero has walked: the rule of demo.rules sets the game-logic key "Hero Home". The game is
-- saved with a picture of the screen, the key is changed, and the save is loaded again, which
-- starts this script again with `loaded` true.
function DemoSavesAndLoads()
    local logic = GameLogicGet()
    PropertySet(logic, "Hero Walked", true)
    RulesExecute("demo.rules")
    print("Demo: the rule sets Hero Home to " .. tostring(PropertyGet(logic, "Hero Home")))
    CacheSaveGameImage()
    print("Demo: saved " .. tostring(SaveGame("demo")))
    PropertySet(logic, "Hero Home", false)
    print("Demo: Hero Home is " .. tostring(PropertyGet(logic, "Hero Home")) .. " before the load")
    LoadGame("demo")
    -- The load ends this thread with the rest of the game at the start of the next frame.
    while true do
        Yield()
    end
end

-- The scene's opening after the load: the game-logic key as the save kept it; then an ambience
-- fades in and out; last, the ground's and the cube's textures change.
function DemoAfterLoad()
    print("Demo: the load restores Hero Home " .. tostring(PropertyGet(GameLogicGet(), "Hero Home")))
    DemoAmbienceFades()
    DemoRetextures()
end

-- The hero's line "Hello there." (1.langres) in hello.chore; its subtitle shows it on the caption
-- agent "line_caption" (DemoSubtitleShows), and once the chore has played the caption is emptied.
function DemoHeroSpeaks()
    print("Demo: the hero speaks")
    ChorePlayAndWait("hello.chore")
    PropertySet(AgentGetProperties("line_caption"), "Text String", "")
    print("Demo: the hero has spoken")
end

-- Called when a subtitle with text comes into view: the caption shows the line's text (its director's
-- comments and acting commands left out), revealed along the line's playback.
function DemoSubtitleShows(id)
    print("Demo: subtitle " .. id .. " shows")
    PropertySet(AgentGetProperties("line_caption"), "Text String", SubtitleGetText(id))
    SubtitleBindDisplayAgent(id, "line_caption")
end

-- The classic dialog "Greeting" of demo.dlg: the hero greets (a voiced timed text), then offers two
-- choices; the choice callback shows them on the "choices" agent and picks the cube first, then
-- "Goodbye.", which ends the dialog. The thread sleeps until it has ended.
function DemoGreeting()
    DialogUISetNewChoiceCallback("DemoChoicesOffered")
    print("Demo: the greeting begins")
    DialogRunAndWait("demo.dlg", "Greeting")
    PropertySet(AgentGetProperties("line_caption"), "Text String", "")
    print("Demo: the greeting has ended")
end

gDemoPicks = {"What is this cube?", "Goodbye."}
gDemoChoicesOffered = 0

-- Called when the dialog offers choices: says and shows them (the caption emptied), then a thread
-- of its own picks the next wanted one half a second later.
function DemoChoicesOffered(id)
    local texts = {}
    for i = 1, DialogGetNumChoices(id) do
        texts[i] = DialogGetChoiceDispText(id, i)
    end
    local shown = table.concat(texts, " / ")
    gDemoChoicesOffered = gDemoChoicesOffered + 1
    print("Demo: choices " .. gDemoChoicesOffered .. ": " .. shown)
    PropertySet(AgentGetProperties("line_caption"), "Text String", "")
    PropertySet(AgentGetProperties("choices"), "Text String", shown)
    local wanted = table.remove(gDemoPicks, 1)
    ThreadStart(function()
        Sleep(0.5)
        for i = 1, #texts do
            if texts[i] == wanted then
                print("Demo: picks " .. wanted)
                PropertySet(AgentGetProperties("choices"), "Text String", "")
                DialogSelectChoice(id, i)
            end
        end
    end)
end

-- The dialog graphs: once they are the live dialog system, the graph sign shows the line of
-- demo.dlog's Text node "sign_line", and the graph runs from its Start node twice, the thread
-- sleeping until each run has ended. Its Sequence plays one element a run ("Graph: first visit", then
-- "Graph: second visit"), a second's Wait follows, its Logic node sets the game logic's "met_guide",
-- and its Conditional's case, which tests that key, says "Graph: the guide is met". Then it runs
-- from its Start node "Ask", which offers two choices (DemoGraphChoicesOffered picks the second) and
-- waits: the hero speaks the graph's line, shown on the caption by the subtitle callback.
function DemoGraphs()
    DlgEnable20System()
    print("Demo: dialog graphs on")
    local sign = AgentGetProperties("graph_sign")
    PropertySet(sign, "Text Dialog 2.0 File", "demo.dlog")
    PropertySet(sign, "Text Dialog 2.0 Node Name", "sign_line")
    DlgRunAndWait("demo.dlog", "Start")
    print("Demo: the first graph has ended")
    DlgRunAndWait("demo.dlog", "Start")
    print("Demo: the second graph has ended")
    DlgAddCallbackChoicesAvailable("DemoGraphChoicesOffered")
    DlgRunAndWait("demo.dlog", "Ask")
    PropertySet(AgentGetProperties("line_caption"), "Text String", "")
    print("Demo: the graph's choices have ended")
end

-- Called when a running graph offers choices: says and shows them, then a thread of its own picks
-- the second, "Say goodbye", half a second later; its chain has the hero speak the graph's line.
function DemoGraphChoicesOffered(id)
    local choices = DlgGetChoices(id)
    local texts = {}
    for i, choice in ipairs(choices) do
        texts[i] = choice["Choice Display Text"]
    end
    local shown = table.concat(texts, " / ")
    print("Demo: graph choices: " .. shown)
    PropertySet(AgentGetProperties("choices"), "Text String", shown)
    ThreadStart(function()
        Sleep(0.5)
        print("Demo: picks " .. texts[2])
        PropertySet(AgentGetProperties("choices"), "Text String", "")
        DlgSelectChoice(id, choices[2]["Choice ID"])
    end)
end

-- The counting thread: "EnginePostUpdate" runs once a frame while it is switched on, over the
-- thread's second of sleep; then the thread says what it counted and what two other functions give.
function EnginePostUpdate()
    gDemoFramesCounted = gDemoFramesCounted + 1
end

function DemoCountFrames()
    gDemoFramesCounted = 0
    SetDoPostUpdateScriptCall(true)
    Sleep(1)
    SetDoPostUpdateScriptCall(false)
    print("Demo: " .. gDemoFramesCounted .. " frames counted in a second")
    print("Demo: DoString gives " .. DoString("return 6 * 7"))
    local cross = VectorCross({x = 1, y = 2, z = 3}, {x = 4, y = 5, z = 6})
    print("Demo: VectorCross gives " .. cross.x .. " " .. cross.y .. " " .. cross.z)
end

-- The scene's thread starts the counting thread and waits, a frame at a time, until it has ended.
function DemoCountsASecond()
    local counting = ThreadStart(DemoCountFrames)
    while ThreadIsRunning(counting) do
        Yield()
    end
    print("Demo: the counting thread has ended")
end

-- The ambience (hum.wav, found by its base name) fades in over a second and plays on for it; then it
-- fades out over half a second, and the thread waits for its end.
function DemoAmbienceFades()
    local hum = AudioPlay("hum", 1, 1)
    Sleep(1)
    print("Demo: the ambience fades out")
    ControllerFadeOut(hum, 0.5)
    ControllerWait(hum)
    print("Demo: the ambience has faded")
end

-- The ground's texture scrolls a quarter along u and the cube draws a second picture; then the
-- thread says how many vertices the cube's mesh has, the screen's size and how many effect-quality
-- levels the device offers.
function DemoRetextures()
    ShaderSetMoveU("ground", "ground", 0.25)
    ShaderSwapTexture("cube", "cube", "cube_stripes")
    local _, vertices = MeshGetVertCount("cube")
    print("Demo: the cube's mesh has " .. vertices .. " vertices")
    local size = RenderGetScreenResolution()
    print("Demo: the screen is " .. size.x .. " by " .. size.y)
    local levels = 0
    for _ in pairs(RenderGetQualityLevels()) do
        levels = levels + 1
    end
    print("Demo: " .. levels .. " quality levels")
end

-- Called once as the engine shuts down: its line is the last the scripts write.
function DemoShutsDown()
    print("Boot: the shutdown callback runs")
end

SubtitleSetCreateCallback("DemoSubtitleShows")
RegisterShutdownCallback("DemoShutsDown")

StyleIdleUsePersistentBehavior(true)
-- A load starts this script again with `loaded` true: the chime has played already.
if loaded then
    print("Boot: the game is loaded")
else
    SoundPlay("chime")
    print("Boot: the chime plays")
end
print("Boot: opening demo.scene")
SceneOpen("demo.scene", "Demo")
