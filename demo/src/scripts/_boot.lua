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

-- The scene's opening after the load: the game-logic key as the save kept it; a copy of the cube
-- turns while a second scene comes and goes; then an ambience fades in and out; the classic
-- dialogs' resource is asked what it holds; the caption turns blue; the ground's and the
-- cube's textures change; last, a few answers of the engine and the game's folders.
function DemoAfterLoad()
    print("Demo: the load restores Hero Home " .. tostring(PropertyGet(GameLogicGet(), "Hero Home")))
    DemoCopiesTheCube()
    DemoAmbienceFades()
    DemoGraphFromItsChoices()
    DemoReadsTheDialogs()
    DemoRecoloursTheCaption()
    DemoThrowsTheBall()
    DemoRetextures()
    DemoLastAnswers()
end

-- A copy of the cube stands behind it on the left, where no walk passes, at the cube's height, and
-- turns a quarter turn a second, its rotation set at each step; after a second the second scene,
-- annex.scene, joins the first for half a second. Then the annex goes and the copy with it.
function DemoCopiesTheCube()
    local copy = AgentDuplicate("cube_copy", "cube")
    AgentSetPos(copy, {x = 1.9, y = 0.75, z = 1.5})
    local at = AgentGetWorldPos(copy)
    print("Demo: the copy stands at " .. at.x .. " " .. at.y .. " " .. at.z)
    print("Demo: demo.scene holds " .. table.concat(SceneGetAgentNames("demo.scene"), ", "))
    for step = 0, 89 do
        AgentSetRot(copy, {x = 0, y = 1.5 * step, z = 0})
        if step == 60 then
            SceneAdd("annex.scene")
        elseif step == 61 then
            print("Demo: the active scenes are " .. table.concat(SceneGetActiveSceneNames(), ", "))
        end
        Yield()
    end
    SceneRemove("annex.scene")
    AgentDestroy(copy)
    print("Demo: the annex and the copy are gone")
end

-- With no conversation running, demo.dlg is asked for its names, the sign's text (its director's
-- comment and acting command left out), the exchanges that have no chore and the note of its solo
-- item.
function DemoReadsTheDialogs()
    print("Demo: demo.dlg holds " .. table.concat(DialogGetAllNames("demo.dlg"), ", "))
    print("Demo: the sign reads " .. DialogGetText("demo.dlg", "sign"))
    local missing = {}
    for i, line in ipairs(DialogGetMissingChores("demo.dlg")) do
        local item, exchange = string.match(line, "ITEM: ([^\t]*)\t EXCHANGE NUMBER: (%d+)$")
        missing[i] = tostring(item) .. " " .. tostring(exchange)
    end
    print("Demo: exchanges without a chore: " .. table.concat(missing, ", "))
    for _, entry in ipairs(DialogGetSoloItemNotes("demo.dlg", "aside")) do
        print("Demo: aside's note: " .. entry.category .. ": " .. entry.text)
    end
end

-- The "First light" caption turns sky blue (the frame draws it so); the thread says how its text
-- object lays the text out, and what line 1 of the classic language database reads.
function DemoRecoloursTheCaption()
    TextSetColor("caption", {r = 0.4, g = 0.8, b = 1, a = 1})
    print("Demo: the caption turns blue")
    print("Demo: the caption is " .. TextGetNumLines("caption") .. " line, " ..
          string.format("%.3f", TextGetWidth("caption")) .. " wide")
    print("Demo: line 1 reads " .. LanguageGetTextFromID("english", 1))
end

-- The input map demo.imap calls a handler's OnJump when the space bar is pressed: this one shows the
-- ball and throws it through a point in front of the cube in a second, falling as it goes.
gDemoJumper = {}

function gDemoJumper:OnJump(event)
    print("Demo: OnJump throws the ball")
    AgentHide("ball", false)
    PhysicsMoveAgentThroughByTime("ball", {x = -0.3, y = 0.15, z = -1.6}, 1, true, true, "time", 0, true)
end

-- Called when a thrown agent's move is done.
function DemoBallLanded()
    print("Demo: the ball has landed")
    gDemoBallLanded = true
end

-- With the input map active and the handler added, the thread finds the cube on the screen, puts
-- the hidden cursor there and asks what it is over; then it presses the space bar itself and waits
-- for the ball to land.
function DemoThrowsTheBall()
    InputMapperActivate("demo.imap")
    InputMapperAddHandler("demo.imap", gDemoJumper)
    PhysicsSetDoneMovingCallback("DemoBallLanded")
    local at = CameraGetScreenPosFromWorldPos("cam", AgentGetWorldPos("cube"))
    print(string.format("Demo: the cube is at %.3f %.3f on the screen", at.x, at.y))
    CursorHide(true)
    CursorSetPos({x = at.x, y = at.y})
    print("Demo: the cursor is over " .. tostring(AgentGetName(CursorGetAgent())))
    InputMapperQueueEvent(32, 0)
    while not gDemoBallLanded do
        Yield()
    end
end

-- The frame, the viewport, a value kept in the global data store and read back, the longest word of
-- the game data folder's word list (demo.words) in a text, and the save found in the user folder.
function DemoLastAnswers()
    print("Demo: frame number " .. GetFrameNumber())
    local viewport = GetViewportDimensions()
    print("Demo: the viewport is " .. viewport.x .. " by " .. viewport.y)
    RegistrySetValue("Demo", "Last Shape", "cube")
    print("Demo: the registry keeps " .. tostring(RegistryGetValue("Demo", "Last Shape")))
    DictionaryLoad("demo.words")
    print("Demo: the word in the cube sat is " .. tostring(DictionaryMatchSubString("the cube sat", 3)))
    print("Demo: the user folder holds " .. tostring(FileFindFirst("*.save", FileGetUserDirectory())))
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
-- choices; the choice callback shows them on the choice agents, and the cube is picked first, then
-- "Goodbye.", which ends the dialog (unless the player picks). The thread sleeps until it has ended.
function DemoGreeting()
    DialogUISetNewChoiceCallback("DemoChoicesOffered")
    print("Demo: the greeting begins")
    DialogRunAndWait("demo.dlg", "Greeting")
    PropertySet(AgentGetProperties("line_caption"), "Text String", "")
    print("Demo: the greeting has ended")
end

-- Who picks the choices. A person at the window picks an offer by clicking a choice's text (its
-- text agent is selectable) or by pressing its number, through the input map choices.imap; the
-- script picks for them only after 10 s without a pick. A run nobody watches picks half a second
-- after each offer, the picks the checks' frames expect: such a run's launcher launches by itself
-- ("ZQ_LAUNCHER" says "headless": a run without a display, or one of fixed steps, --frames).
gDemoAttended = os.getenv("ZQ_LAUNCHER") ~= "headless"
gDemoPickWait = gDemoAttended and 10 or 0.5

-- The offer on the choice agents, or nil: its texts and how to select the i-th.
gDemoOffer = nil

-- An offer's texts as they show: "1. <text>", "2. <text>".
function DemoNumbered(texts)
    local numbered = {}
    for i, text in ipairs(texts) do
        numbered[i] = i .. ". " .. text
    end
    return numbered
end

-- Shows an offer's texts, numbered, one on each choice agent, and starts a thread that picks the
-- wanted one once gDemoPickWait has passed, unless the offer has been picked by then.
function DemoShowOffer(texts, select, wanted)
    local offer = {texts = texts, select = select}
    gDemoOffer = offer
    local numbered = DemoNumbered(texts)
    for i = 1, 2 do
        PropertySet(AgentGetProperties("choice_" .. i), "Text String", numbered[i] or "")
    end
    ThreadStart(function()
        Sleep(gDemoPickWait)
        for i = 1, #texts do
            if gDemoOffer == offer and texts[i] == wanted then
                DemoPick(i, "picks")
            end
        end
    end)
end

-- The offer's i-th choice taken: says who picked it, empties the choice agents and selects it.
function DemoPick(i, who)
    local offer = gDemoOffer
    gDemoOffer = nil
    print("Demo: " .. who .. " " .. offer.texts[i])
    for n = 1, 2 do
        PropertySet(AgentGetProperties("choice_" .. n), "Text String", "")
    end
    offer.select(i)
end

-- choices.imap's handler: a click on a choice agent, or a number key, picks that choice of the offer.
gDemoPicker = {}

function DemoPlayerPicks(i)
    if gDemoOffer and i and gDemoOffer.texts[i] then
        DemoPick(i, "the player picks")
    end
end

function gDemoPicker:OnClick(event)
    DemoPlayerPicks(tonumber(string.match(event.agentName or "", "^choice_(%d+)$")))
end

function gDemoPicker:OnNumber(event)
    DemoPlayerPicks(event.code - 48)
end

-- A person sees the engine's cursor over the window (the system pointer is hidden there).
function DemoLetsThePlayerPick()
    InputMapperActivate("choices.imap")
    InputMapperAddHandler("choices.imap", gDemoPicker)
    CursorSetTexture("cursor.d3dtx")
    CursorHide(false)
end

gDemoPicks = {"What is this cube?", "Goodbye."}
gDemoChoicesOffered = 0

-- Called when the dialog offers choices: says and shows them (the caption emptied); the script picks
-- the cube first, then "Goodbye.", unless the player picks.
function DemoChoicesOffered(id)
    local texts = {}
    for i = 1, DialogGetNumChoices(id) do
        texts[i] = DialogGetChoiceDispText(id, i)
    end
    gDemoChoicesOffered = gDemoChoicesOffered + 1
    print("Demo: choices " .. gDemoChoicesOffered .. ": " .. table.concat(DemoNumbered(texts), " / "))
    PropertySet(AgentGetProperties("line_caption"), "Text String", "")
    DemoShowOffer(texts, function(i)
        DialogSelectChoice(id, i)
    end, gDemoPicks[math.min(gDemoChoicesOffered, #gDemoPicks)])
end

-- The dialog graphs: once they are the live dialog system, the graph sign shows the line of
-- demo.dlog's Text node "sign_line", and the graph runs from its Start node twice, the thread
-- sleeping until each run has ended. Its Sequence plays one element a run ("Graph: first visit", then
-- "Graph: second visit"), a second's Wait follows, its Logic node sets the game logic's "met_guide",
-- and its Conditional's case, which tests that key, says "Graph: the guide is met". Then it runs
-- from its Start node "Ask", which offers two choices (the second is picked, unless the player
-- picks) and waits: the hero speaks the graph's line, shown on the caption by the subtitle callback.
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

-- Called when a running graph offers choices: says and shows them; the script picks the second,
-- "Say goodbye", whose chain has the hero speak the graph's line, unless the player picks.
function DemoGraphChoicesOffered(id)
    local choices = DlgGetChoices(id)
    local texts = {}
    for i, choice in ipairs(choices) do
        texts[i] = choice["Choice Display Text"]
    end
    print("Demo: graph choices: " .. table.concat(DemoNumbered(texts), " / "))
    DemoShowOffer(texts, function(i)
        DlgSelectChoice(id, choices[i]["Choice ID"])
    end, texts[2])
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

-- demo.dlog looked at before it runs: the line of the first Text node forward of its Start node
-- "Start", and who speaks the exchange "say_goodbye". Then every node the graph begins says its
-- type, and the graph runs from its Choices node "ask_choices"; "Say goodbye" is picked again, whose
-- exchange has the hero speak the graph's line (unless the player picks).
gDemoNodeTypes = {"start", "choices", "wait", "exchange", "script", "text", "exit", "sequence", "logic",
                  "conditional"}

-- A node's type: the first type whose look forward from the node finds the node itself.
function DemoNodeType(dlog, node)
    for _, name in ipairs(gDemoNodeTypes) do
        local found = DlgEvaluateToNode(dlog, node, name)
        if found and tostring(found["Node ID"]) == tostring(node) then
            return name
        end
    end
    return "unknown"
end

-- Called when a run of a graph begins a node of any type.
function DemoNodeBegins(dlog, node, instance, count)
    print("Demo: a node of type " .. DemoNodeType(dlog, node) .. " begins")
end

function DemoGraphFromItsChoices()
    local text = DlgEvaluateToNode("demo.dlog", "Start", "text")
    print("Demo: the first text node reads " .. tostring(DlgGetTextNodeText("demo.dlog", text["Node ID"])))
    local speakers = DlgGetExchangeNodeSpeakers("demo.dlog", "say_goodbye")
    print("Demo: say_goodbye's voiced speakers: " .. (speakers and table.concat(speakers, ", ") or "none"))
    DlgSetCallbackNodeBegin("DemoNodeBegins", "all")
    DlgAddCallbackChoicesAvailable("DemoGraphChoicesOffered")
    local run = DlgRun("demo.dlog", "ask_choices")
    DlgWait(run)
    PropertySet(AgentGetProperties("line_caption"), "Text String", "")
    print("Demo: the graph has ended")
    -- 123 frames more: the steps after this one then come 239 frames after its first line and
    -- the ball's throw, which the next frame's input step makes, 240 (four seconds, a loop of the
    -- cube's turn), so the later pictures show the turn as they would without the graph.
    for _ = 1, 123 do
        Yield()
    end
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
if gDemoAttended then
    DemoLetsThePlayerPick()
end
-- A load starts this script again with `loaded` true: the chime has played already.
if loaded then
    print("Boot: the game is loaded")
else
    SoundPlay("chime")
    print("Boot: the chime plays")
end
print("Boot: opening demo.scene")
SceneOpen("demo.scene", "Demo")
