// build_demo: writes the sample game's property sets, scene and meshes through the engine's own
// writers, then packs every file of the staging folder into the game's archive with the engine's
// archive writer. tools/demo/build_demo.py drives it (it makes the textures, the font and the effects
// first, and the empty archive the writer fills).
//
//   build_demo <scene description> <OBJ folder> <staging folder> <archive>
//
// The archive must exist (an empty one will do); its folder is mounted to find it, and the
// writer's temporary data goes to "<staging folder>.tool/".
//
// The scene description is a text of blocks, one line each, words split at spaces, double
// quotes around words that hold spaces, '#' starting a comment line:
//
//   set <file.prop>                a property set of its own (module and preference sets)
//   agent <name> <file.prop>       an agent of the scene, with its own property set
//     parent <file.prop>           a parent of the set (written before it in the text)
//     key <name> <type> <values>   string, bool, int, float, color r g b a, vector3 x y z,
//                                  vector2 x y, quaternion x y z w, mesh <file>, font <file>,
//                                  light <type name>, walkboxes <file>, skeleton <file>,
//                                  anim <file> (an animation or a chore; "" for none),
//                                  phoneme <name> (a phoneme key, its times 0 and target 1),
//                                  ptable <file> (a phoneme table; "" for none),
//                                  dialog <file> (a classic dialog resource)
//     position x y z               the agent's start position in the scene
//     rotation x y z w             the agent's start rotation (a quaternion)
//   scene <file.scene>             the scene that holds the agents of the text, in order
//   mesh <file.d3dmesh> <file.obj> <diffuse texture> [<bone>]
//                                  with a bone, the mesh is skinned to it: deformable, its one
//                                  triangle set following the bone (one palette of that bone)
//   skeleton <file.skl> <bone>     a skeleton of one bone at the origin, its rest data computed
//   walkboxes <file.wbox>          walk boxes, written as the quads that follow
//     quad <a> <b> <c> <d>         four corners of three numbers (x y z) each; (a, b, c) and
//                                  (d, c, b) face up; corners at one position are one vertex,
//                                  numbered in order of first use
//   style <file.style>             a style guide, with the moods that follow
//     mood <name> <idle> <talking idle>   a palette class whose default group has the two idles
//   stylemap <file.sgm>            a style-guide override map, with the pairs that follow
//     map <guide> <replacement>
//   chore <file.chore> <length>    a chore, with the roles that follow (in order of first use)
//     play <agent> <file> <length> <priority>   the agent plays that resource of the pack
//       curve <name> <time> <value> ...   a control curve of the resource above ("time",
//                                  "contribution" or "additive"), its keys joined straight;
//                                  without curves the resource plays in full
//     lookat <agent> <name> <length> <priority> <host bone> <target agent> <max left-right>
//            <min left-right> <max up> <min up> <left-right offset> <up-down offset>
//                                  a look-at embedded in the chore, turning the host bone toward
//                                  the target agent ("cam": the view camera's) within one
//                                  constraint (degrees), all set through the resource's properties
//   rules <file.rules>             a rule set, with the rules that follow
//     rule <name> <when> <then>    a rule on the game-logic set: once the bool key <when> is true,
//                                  it sets the bool key <then> true
//
// Meshes are made from system-memory buffers, so no window or OpenGL context is needed.
//
// The sample's lines, "lines.txt" beside the scene description, become a language database:
//
//   database <file.landb> <project id> <database id>
//   line <entry>                           a line (its id: project, database, entry)
//   voice <file>                           the voice of the line above, which is marked voiced
//   text <language> <speaker> <text...>    a variant of the line above, the text to the end
//
// The sample's classic lines, "classic_lines.txt" beside it, become the classic language database:
//
//   file <file.langdb>
//   line <id> <prefix> <voice file or -> <text...>   a line, the text to the end; a line with a
//                                                    voice is marked voiced
//
// The sample's dialog graphs, "graphs.txt" beside it, become graphs ("dlog"), their nodes made by
// their classes' factories; a Text node names an entry of the database of "lines.txt":
//
//   graph <file.dlog> <graph id> <project id>
//   folder <id> <name>
//   chain <id>                             a chain headed by a child of the folder above
//   branch <child id>                      the chain headed by a child of a node (below)
//   node <class> <id> <name> [...]         the chain's nodes in order: Start, Exit, Sequence,
//                                          Conditional, Choices; Text <line>; Script <text to the
//                                          end>; Wait <condition id> [<seconds>] (a time, else an
//                                          input); Logic <bool key> <value>; Exchange <chore> <line>
//   element <id>                           an element of the Sequence node above
//   case <id> <bool key> <value>           a case of the Conditional node above, visible while the
//                                          game logic's key holds the value
//   choice <id> <input id> <text...>       a choice of the Choices node above, taken on its input,
//                                          shown with that "Choice Display Text"
//
// The sample's classic dialogs, "dialogs.txt" beside it, become a classic dialog resource (the
// file says its form); new elements as the engine makes them, with ids in the order of the lines.
// Its "actors", "actor" and "action" lines become the actor map ("aam").

#include "acting/StyleGuide.h"
#include "animated_values/KeyframedValue.h"
#include "animated_values/PhonemeKey.h"
#include "animation/AnimOrChore.h"
#include "animation/Chore.h"
#include "animation/PhonemeTable.h"
#include "animation/ProceduralLookAt.h"
#include "animation/Skeleton.h"
#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/thread/Thread.h"
#include "dialog/Dlg.h"
#include "dialog/DlgConditionSet.h"
#include "dialog/DlgNodeActions.h"
#include "dialog/DlgNodeChoices.h"
#include "dialog/DlgLine.h"
#include "dialog/DlgNodeConditional.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeSequence.h"
#include "dialog/DlgNodeStartExitText.h"
#include "dialog/DlgSystemSettings.h"
#include "dlg/ActorAgentMapper.h"
#include "dlg/DialogResource.h"
#include "game_state/Note.h"
#include "game_state/Rule.h"
#include "game_state/Rules.h"
#include "input/InputMapper.h"
#include "language/ForeignHandle.h"
#include "language/LanguageDB.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageLookupMap.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/textures/ZqTexture.h"
#include "render_resources/D3DMesh.h"
#include "render_resources/Font.h"
#include "resources/archive/WkArchive.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileSysBase.h"
#include "scene/Scene.h"
#include "scene/modules/LightInstance.h"
#include "walking/WalkBoxes.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

int sErrors = 0;
// The project and database of the sample's lines ("database" of lines.txt), for the graphs' Text
// nodes; zero without lines. The database itself, which every graph carries as its own.
uint32_t sLinesProject = 0, sLinesDatabase = 0;
std::unique_ptr<LanguageDB> sLinesDB;

void Fail(const std::string& what)
{
    std::fprintf(stderr, "build_demo: %s\n", what.c_str());
    ++sErrors;
}

// Words of a line: split at blanks, double quotes keep blanks inside a word.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, inWord = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

float Number(const std::vector<std::string>& w, size_t i)
{
    if (i >= w.size()) {
        Fail("a number is missing");
        return 0.0f;
    }
    char* end = nullptr;
    const float value = std::strtof(w[i].c_str(), &end);
    if (!end || *end != '\0')
        Fail("not a number: " + w[i]);
    return value;
}

struct Block {
    std::string mKind;  // "set" or "agent"
    std::string mAgent;
    std::string mFile;
    std::vector<std::string> mParents;
    std::vector<std::vector<std::string>> mKeys;  // name, type, values...
    Vector3 mPosition{0.0f, 0.0f, 0.0f};
    Quaternion mRotation{0.0f, 0.0f, 0.0f, 1.0f};
};

struct MeshSource {
    std::string mFile, mObj, mTexture, mBone;
};

struct SkeletonSource {
    std::string mFile, mBone;
};

// Walk boxes as the quads the text lists, each corner a position.
struct WalkBoxSource {
    std::string mFile;
    std::vector<std::array<Vector3, 4>> mQuads;
};

struct StyleSource {
    std::string mFile;
    std::vector<std::array<std::string, 3>> mMoods;  // name, idle, talking idle
};

struct StyleMapSource {
    std::string mFile;
    std::vector<std::pair<std::string, std::string>> mPairs;
};

struct ChoreSource {
    struct Play {
        std::vector<std::string> mWords;  // play (or lookat), agent, file (or name), length, priority, ...
        std::vector<std::vector<std::string>> mCurves;  // curve, name, time, value, ...
    };
    std::string mFile;
    float mLength = 0.0f;
    std::vector<Play> mPlays;
};

struct RulesSource {
    std::string mFile;
    std::vector<std::array<std::string, 3>> mRules;  // name, condition key, action key
};

struct InputMapSource {
    std::string mFile;
    std::vector<std::tuple<int, int, std::string>> mEvents;  // code, 0 begin or 1 end, function
};

struct Description {
    std::vector<Block> mBlocks;
    std::string mScene;
    std::vector<MeshSource> mMeshes;
    std::vector<SkeletonSource> mSkeletons;
    std::vector<WalkBoxSource> mWalkBoxes;
    std::vector<StyleSource> mStyles;
    std::vector<StyleMapSource> mStyleMaps;
    std::vector<ChoreSource> mChores;
    std::vector<RulesSource> mRules;
    std::vector<InputMapSource> mInputMaps;
};

bool ReadDescription(const std::string& path, Description& out)
{
    std::ifstream in(path);
    if (!in) {
        Fail("cannot read " + path);
        return false;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::vector<std::string> w = Words(line);
        if (w.empty() || w[0][0] == '#')
            continue;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        Block* current = out.mBlocks.empty() ? nullptr : &out.mBlocks.back();
        if (w[0] == "walkboxes" && w.size() == 2) {
            out.mWalkBoxes.push_back({w[1], {}});
            continue;
        }
        if (w[0] == "quad") {
            if (out.mWalkBoxes.empty() || w.size() != 13) {
                Fail(where + "a quad needs four corners of three numbers, after a walkboxes line");
                continue;
            }
            std::array<Vector3, 4> quad;
            for (int c = 0; c < 4; ++c)
                quad[c] = Vector3(Number(w, 1 + 3 * c), Number(w, 2 + 3 * c), Number(w, 3 + 3 * c));
            out.mWalkBoxes.back().mQuads.push_back(quad);
            continue;
        }
        if (w[0] == "style" && w.size() == 2) {
            out.mStyles.push_back({w[1], {}});
            continue;
        }
        if (w[0] == "mood") {
            if (out.mStyles.empty() || w.size() != 4)
                Fail(where + "a mood needs a name, an idle and a talking idle, after a style line");
            else
                out.mStyles.back().mMoods.push_back({w[1], w[2], w[3]});
            continue;
        }
        if (w[0] == "stylemap" && w.size() == 2) {
            out.mStyleMaps.push_back({w[1], {}});
            continue;
        }
        if (w[0] == "map") {
            if (out.mStyleMaps.empty() || w.size() != 3)
                Fail(where + "a map line needs a guide and its replacement, after a stylemap line");
            else
                out.mStyleMaps.back().mPairs.emplace_back(w[1], w[2]);
            continue;
        }
        if (w[0] == "chore" && w.size() == 3) {
            out.mChores.push_back({w[1], Number(w, 2), {}});
            continue;
        }
        if (w[0] == "play") {
            if (out.mChores.empty() || w.size() != 5)
                Fail(where + "a play line needs an agent, a file, a length and a priority, after a chore line");
            else
                out.mChores.back().mPlays.push_back({w, {}});
            continue;
        }
        if (w[0] == "lookat") {
            if (out.mChores.empty() || w.size() != 13)
                Fail(where + "a lookat line needs an agent, a name, a length, a priority, a host bone, a target "
                             "and six numbers, after a chore line");
            else
                out.mChores.back().mPlays.push_back({w, {}});
            continue;
        }
        if (w[0] == "curve") {
            if (out.mChores.empty() || out.mChores.back().mPlays.empty() || w.size() < 4 || w.size() % 2 != 0)
                Fail(where + "a curve line needs a name and pairs of time and value, after a play line");
            else
                out.mChores.back().mPlays.back().mCurves.push_back(w);
            continue;
        }
        if (w[0] == "imap" && w.size() == 2) {
            out.mInputMaps.push_back({w[1], {}});
            continue;
        }
        if (w[0] == "event") {
            if (out.mInputMaps.empty() || w.size() != 4 || (w[2] != "begin" && w[2] != "end"))
                Fail(where + "an event line needs a code, begin or end and a function, after an imap line");
            else
                out.mInputMaps.back().mEvents.emplace_back(int(Number(w, 1)), w[2] == "begin" ? 0 : 1, w[3]);
            continue;
        }
        if (w[0] == "rules" && w.size() == 2) {
            out.mRules.push_back({w[1], {}});
            continue;
        }
        if (w[0] == "rule") {
            if (out.mRules.empty() || w.size() != 4)
                Fail(where + "a rule line needs a name, a condition key and an action key, after a rules line");
            else
                out.mRules.back().mRules.push_back({w[1], w[2], w[3]});
            continue;
        }
        if (w[0] == "set" && w.size() == 2) {
            out.mBlocks.emplace_back();
            out.mBlocks.back().mKind = "set";
            out.mBlocks.back().mFile = w[1];
        } else if (w[0] == "agent" && w.size() == 3) {
            out.mBlocks.emplace_back();
            out.mBlocks.back().mKind = "agent";
            out.mBlocks.back().mAgent = w[1];
            out.mBlocks.back().mFile = w[2];
        } else if (w[0] == "scene" && w.size() == 2) {
            out.mScene = w[1];
        } else if (w[0] == "mesh" && (w.size() == 4 || w.size() == 5)) {
            out.mMeshes.push_back({w[1], w[2], w[3], w.size() == 5 ? w[4] : std::string()});
        } else if (w[0] == "skeleton" && w.size() == 3) {
            out.mSkeletons.push_back({w[1], w[2]});
        } else if (current && w[0] == "parent" && w.size() == 2) {
            current->mParents.push_back(w[1]);
        } else if (current && w[0] == "key" && w.size() >= 3) {
            current->mKeys.emplace_back(w.begin() + 1, w.end());
        } else if (current && w[0] == "position" && w.size() == 4) {
            current->mPosition = Vector3(Number(w, 1), Number(w, 2), Number(w, 3));
        } else if (current && w[0] == "rotation" && w.size() == 5) {
            current->mRotation = Quaternion(Number(w, 1), Number(w, 2), Number(w, 3), Number(w, 4));
        } else {
            Fail(where + "not understood: " + line);
        }
    }
    return sErrors == 0;
}

void SetKey(PropertySet& set, const std::vector<std::string>& k, const std::string& where)
{
    const Symbol name(k[0].c_str());
    const std::string& type = k[1];
    const size_t values = k.size() - 2;
    static const std::set<std::string> kTypes = {"string",  "bool",    "int",        "float",    "color",
                                                 "vector2", "vector3", "quaternion", "mesh",     "font",
                                                 "light",   "strings", "walkboxes",  "skeleton", "anim",
                                                 "phoneme", "ptable", "dialog",  "dlog"};
    if (!kTypes.count(type)) {
        Fail(where + ": unknown key type " + type);
        return;
    }
    auto need = [&](size_t n) {
        if (values != n)
            Fail(where + ": key \"" + k[0] + "\" of type " + type + " needs " + std::to_string(n) + " values");
        return values == n;
    };
    if (type == "string" && need(1)) {
        set.SetKeyValue<String>(name, String(k[2].c_str()));
    } else if (type == "bool" && need(1)) {
        set.SetKeyValue<bool>(name, k[2] == "true");
    } else if (type == "int" && need(1)) {
        set.SetKeyValue<int>(name, int(Number(k, 2)));
    } else if (type == "float" && need(1)) {
        set.SetKeyValue<float>(name, Number(k, 2));
    } else if (type == "color" && need(4)) {
        set.SetKeyValue<Color>(name, Color(Number(k, 2), Number(k, 3), Number(k, 4), Number(k, 5)));
    } else if (type == "vector2" && need(2)) {
        set.SetKeyValue<Vector2>(name, Vector2(Number(k, 2), Number(k, 3)));
    } else if (type == "vector3" && need(3)) {
        set.SetKeyValue<Vector3>(name, Vector3(Number(k, 2), Number(k, 3), Number(k, 4)));
    } else if (type == "quaternion" && need(4)) {
        set.SetKeyValue<Quaternion>(name, Quaternion(Number(k, 2), Number(k, 3), Number(k, 4), Number(k, 5)));
    } else if (type == "mesh" && need(1)) {
        set.SetKeyValue<Handle<D3DMesh>>(name, Handle<D3DMesh>(k[2].c_str()));
    } else if (type == "walkboxes" && need(1)) {
        set.SetKeyValue<Handle<WalkBoxes>>(name, Handle<WalkBoxes>(k[2].c_str()));
    } else if (type == "skeleton" && need(1)) {
        set.SetKeyValue<Handle<Skeleton>>(name, Handle<Skeleton>(k[2].c_str()));
    } else if (type == "anim" && need(1)) {
        AnimOrChore reference;
        if (!k[2].empty())
            reference.SetFileName(String(k[2].c_str()));
        set.SetKeyValue<AnimOrChore>(name, reference);
    } else if (type == "dialog" && need(1)) {
        set.SetKeyValue<Handle<DialogResource>>(name, Handle<DialogResource>(k[2].c_str()));
    } else if (type == "dlog") {
        // A dialog graph of the pack, or none when no name follows.
        set.SetKeyValue<Handle<Dlg>>(name, k.size() > 2 ? Handle<Dlg>(k[2].c_str()) : Handle<Dlg>());
    } else if (type == "font" && need(1)) {
        set.SetKeyValue<Handle<Font>>(name, Handle<Font>(k[2].c_str()));
    } else if (type == "strings") {
        Set<String> texts;
        for (size_t i = 2; i < k.size(); ++i)
            texts.insert(String(k[i].c_str()));
        set.SetKeyValue<Set<String>>(name, texts);
    } else if (type == "phoneme" && need(1)) {
        PhonemeKey phoneme;
        if (!phoneme.FromText(k[2].c_str()))
            Fail(where + ": no phoneme \"" + k[2] + "\"");
        set.SetKeyValue<PhonemeKey>(name, phoneme);
    } else if (type == "ptable" && need(1)) {
        set.SetKeyValue<Handle<PhonemeTable>>(name, Handle<PhonemeTable>(k[2].c_str()));
    } else if (type == "light" && need(1)) {
        LightType light;
        if (!LightType::FromString(String(k[2].c_str()), light.mLightType))
            Fail(where + ": no light type \"" + k[2] + "\"");
        set.SetKeyValue<LightType>(name, light);
    }
}

// The staging folder, ending with '/': where every written file goes.
std::string sStage;

template <class T>
bool WriteObject(const std::string& file, T* object)
{
    MetaStream stream;
    if (!stream.Open(String((sStage + file).c_str()), eMetaStream_Write, 0)) {
        Fail("cannot write " + file);
        return false;
    }
    const MetaOpResult result = PerformMetaOperation(object, MetaClassDescription_Typed<T>::GetMetaClassDescription(),
                                                     nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
    if (!stream.Close() || result == eMetaOp_Fail) {
        Fail("writing " + file + " failed");
        return false;
    }
    return true;
}

// --- rule sets ------------------------------------------------------------------------------------

bool BuildRules(const RulesSource& source)
{
    Rules rules;
    for (const auto& [name, when, then] : source.mRules) {
        Rule* rule = new Rule();
        rule->mName = name.c_str();
        rule->mConditions.GetItem(String(), true)->SetKeyValue<bool>(Symbol(when.c_str()), true);
        rule->mActions.GetItem(String(), true)->SetKeyValue<bool>(Symbol(then.c_str()), true);
        rules.AddRule(rule);
    }
    return WriteObject(source.mFile, &rules);
}

// An input map named as its file, its mappings in the order of the lines, none forcing a controller.
bool BuildInputMap(const InputMapSource& source)
{
    InputMapper map;
    map.mName = source.mFile.c_str();
    for (const auto& [code, event, function] : source.mEvents) {
        InputMapper::EventMapping* mapping = map.mMappedEvents.Push_Back();
        mapping->mInputCode = code;
        mapping->mEvent = event == 0 ? InputMapper::eEventBegin : InputMapper::eEventEnd;
        mapping->mScriptFunction = function.c_str();
    }
    return WriteObject(source.mFile, &map);
}

// --- meshes --------------------------------------------------------------------------------------

struct ObjVertex {
    float mPos[3], mUV[2], mNormal[3];
};

// One vertex per distinct v/vt/vn corner, in order of first use; triangles only.
bool ReadObj(const std::string& path, std::vector<ObjVertex>& verts, std::vector<uint16_t>& indices)
{
    std::ifstream in(path);
    if (!in) {
        Fail("cannot read " + path);
        return false;
    }
    std::vector<std::array<float, 3>> v, vn;
    std::vector<std::array<float, 2>> vt;
    std::map<std::array<int, 3>, int> seen;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        if (tag == "v") {
            std::array<float, 3> p{};
            words >> p[0] >> p[1] >> p[2];
            v.push_back(p);
        } else if (tag == "vt") {
            std::array<float, 2> t{};
            words >> t[0] >> t[1];
            vt.push_back(t);
        } else if (tag == "vn") {
            std::array<float, 3> n{};
            words >> n[0] >> n[1] >> n[2];
            vn.push_back(n);
        } else if (tag == "f") {
            for (int corner = 0; corner < 3; ++corner) {
                std::string c;
                words >> c;
                std::array<int, 3> key{};
                if (std::sscanf(c.c_str(), "%d/%d/%d", &key[0], &key[1], &key[2]) != 3) {
                    Fail(path + ": faces need v/vt/vn corners");
                    return false;
                }
                for (int& i : key)
                    --i;
                if (key[0] < 0 || size_t(key[0]) >= v.size() || key[1] < 0 || size_t(key[1]) >= vt.size() ||
                    key[2] < 0 || size_t(key[2]) >= vn.size()) {
                    Fail(path + ": a corner names no vertex");
                    return false;
                }
                auto found = seen.find(key);
                if (found == seen.end()) {
                    found = seen.emplace(key, int(verts.size())).first;
                    ObjVertex vertex;
                    std::memcpy(vertex.mPos, v[key[0]].data(), sizeof(vertex.mPos));
                    std::memcpy(vertex.mUV, vt[key[1]].data(), sizeof(vertex.mUV));
                    std::memcpy(vertex.mNormal, vn[key[2]].data(), sizeof(vertex.mNormal));
                    verts.push_back(vertex);
                }
                indices.push_back(uint16_t(found->second));
            }
        }
    }
    if (verts.empty() || verts.size() > 65535) {
        Fail(path + ": no vertices, or more than 16-bit indices address");
        return false;
    }
    return true;
}

ZqVertexBuffer* MakeStream(const std::vector<ObjVertex>& verts, int floats, int type, size_t offset)
{
    ZqVertexBuffer* buffer = new ZqVertexBuffer();
    buffer->CreateStream(int(verts.size()), floats * 4, type, ZqVertexBuffer::eVBUsageSystemMemory);
    buffer->Lock(false);
    for (size_t i = 0; i < verts.size(); ++i)
        buffer->SetData(int(i), reinterpret_cast<const char*>(&verts[i]) + offset);
    buffer->Unlock();
    return buffer;
}

bool BuildMesh(const MeshSource& source, const std::string& objFolder)
{
    std::vector<ObjVertex> verts;
    std::vector<uint16_t> indices;
    if (!ReadObj(objFolder + "/" + source.mObj, verts, indices))
        return false;

    D3DMesh mesh;
    mesh.mName = source.mFile.c_str();
    mesh.mVersion = D3DMesh::kWrittenVersion;
    Vector3 low(verts[0].mPos[0], verts[0].mPos[1], verts[0].mPos[2]), high = low;
    for (const ObjVertex& v : verts) {
        low = Vector3(std::min(low.x, v.mPos[0]), std::min(low.y, v.mPos[1]), std::min(low.z, v.mPos[2]));
        high = Vector3(std::max(high.x, v.mPos[0]), std::max(high.y, v.mPos[1]), std::max(high.z, v.mPos[2]));
    }
    // The sphere around the box: its centre and half its diagonal, one float operation at a time.
    const float hx = (high.x - low.x) * 0.5f, hy = (high.y - low.y) * 0.5f, hz = (high.z - low.z) * 0.5f;
    const float squared = hx * hx + hy * hy + hz * hz;
    mesh.mBoundingBox.mMin = low;
    mesh.mBoundingBox.mMax = high;
    mesh.mBoundingSphere.mCenter = Vector3((low.x + high.x) * 0.5f, (low.y + high.y) * 0.5f, (low.z + high.z) * 0.5f);
    mesh.mBoundingSphere.mRadius = std::sqrt(squared);

    D3DMesh::TriangleSet set;
    set.mMinVertIndex = 0;
    set.mMaxVertIndex = int(verts.size()) - 1;
    set.mStartIndex = 0;
    set.mNumPrimitives = int(indices.size() / 3);
    set.mNumTotalIndices = int(indices.size());
    set.mBoundingBox = mesh.mBoundingBox;
    set.mBoundingSphere = mesh.mBoundingSphere;
    set.mDiffuseTextureIndex = 0;
    set.mhDiffuseMap = Handle<ZqTexture>(source.mTexture.c_str());
    uint32_t flags =
        D3DMesh::kStreamIndices | D3DMesh::kStreamPositions | D3DMesh::kStreamNormals | D3DMesh::kStreamUV0;
    if (!source.mBone.empty()) {
        mesh.mbDeformable = true;
        D3DMesh::PaletteEntry entry;
        entry.mBoneName = Symbol(source.mBone.c_str());
        mesh.mBonePalettes.Push_Back()->Push_Back(entry);
        set.mBonePaletteIndex = 0;
        set.mBoneMatrixIndex = 0;
        flags |= D3DMesh::kMeshFlagOneBonePerTriangleSet;
    }
    mesh.mTriangleSets.Push_Back(set);
    mesh.mDiffuseTextureNames.Push_Back(String(source.mTexture.c_str()));
    mesh.mFlags = Flags(flags);

    ZqIndexBuffer* index = new ZqIndexBuffer();
    index->CreateIndexBuffer(int(indices.size()), ZqIndexBuffer::kFormatIndex16, ZqIndexBuffer::eIBUsageSystemMemory);
    index->Lock(false);
    for (size_t i = 0; i < indices.size(); ++i)
        index->SetIndexValue(int(i), indices[i]);
    index->Unlock();
    mesh.mpIndexBuffer = index;
    mesh.mpPositionBuffer = MakeStream(verts, 3, 1, offsetof(ObjVertex, mPos));
    mesh.mpNormalBuffer = MakeStream(verts, 3, 2, offsetof(ObjVertex, mNormal));
    mesh.mpUVBuffer0 = MakeStream(verts, 2, 3, offsetof(ObjVertex, mUV));
    return WriteObject(source.mFile, &mesh);
}

// A skeleton of one bone at the origin, written with its rest data.
bool BuildSkeleton(const SkeletonSource& source)
{
    Skeleton skeleton;
    skeleton.mEntries.Push_Back()->mJointName = Symbol(source.mBone.c_str());
    skeleton.ComputeRestTransforms();
    return WriteObject(source.mFile, &skeleton);
}

// The walk boxes as stored quads: the vertices in order of first use, no triangles (loading
// makes two of each quad and rebuilds).
bool BuildWalkBoxes(const WalkBoxSource& source)
{
    WalkBoxes boxes;
    boxes.mName = source.mFile.c_str();
    for (const std::array<Vector3, 4>& corners : source.mQuads) {
        WalkBoxes::Quad* quad = boxes.mQuads.Push_Back();
        for (int c = 0; c < 4; ++c) {
            int found = -1;
            for (int v = 0; v < boxes.mVerts.mSize && found < 0; ++v)
                if (boxes.mVerts[v].mPos == corners[c])
                    found = v;
            if (found < 0) {
                boxes.mVerts.Push_Back()->mPos = corners[c];
                found = boxes.mVerts.mSize - 1;
            }
            quad->mVerts[c] = found;
        }
    }
    return WriteObject(source.mFile, &boxes);
}

// --- the lines -----------------------------------------------------------------------------------

bool BuildLines(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return true;  // a sample without lines
    LanguageDB db;
    db.MarkAsUnused();
    std::string file;
    uint32_t project = 0, database = 0, highest = 0;
    LanguageRes* line = nullptr;
    for (std::string text; std::getline(in, text);) {
        const std::vector<std::string> w = Words(text);
        if (w.empty() || w[0][0] == '#')
            continue;
        if (w[0] == "database" && w.size() == 4) {
            file = w[1];
            project = uint32_t(Number(w, 2));
            database = uint32_t(Number(w, 3));
        } else if (w[0] == "line" && w.size() == 2) {
            const uint32_t entry = uint32_t(Number(w, 1));
            const uint32_t id = LanguageRes::ConstructID(project, database, entry);
            line = &db.mLanguageResources[ZqULong(id)];
            line->mID = id;
            highest = std::max(highest, entry);
        } else if (w[0] == "voice" && w.size() == 2 && line) {
            ForeignHandleSet(line->mhVoiceData, eForeignHandle_SoundData, String(w[1].c_str()));
            line->mFlags.Set(LanguageRes::eIsVoiced);
        } else if (w[0] == "text" && line) {
            // The language may be two words: the longest name that starts the rest wins.
            std::string rest = text.substr(text.find("text") + 4);
            rest.erase(0, rest.find_first_not_of(" \t"));
            const String* language = nullptr;
            for (const String* name : LanguageDB::msLanguageNames) {
                const std::string candidate = std::string(name->c_str()) + " ";
                if (rest.compare(0, candidate.size(), candidate) == 0 && (!language || name->size() > language->size()))
                    language = name;
            }
            const size_t speakerAt = language ? rest.find_first_not_of(' ', language->size()) : std::string::npos;
            const size_t textAt = speakerAt == std::string::npos ? std::string::npos : rest.find(' ', speakerAt);
            if (textAt == std::string::npos) {
                Fail("lines.txt: a text needs a language, a speaker and a text: " + text);
                continue;
            }
            LanguageResLocal* variant = line->mLocalData.Push_Back();
            variant->mPrefix = String(rest.substr(speakerAt, textAt - speakerAt).c_str());
            variant->mText = String(rest.substr(textAt + 1).c_str());
            variant->mLocalInfo.SetLanguage(LocalizeInfo::EnumerateLanguage(*language));
        } else {
            Fail("lines.txt: cannot read: " + text);
        }
    }
    if (file.empty()) {
        Fail("lines.txt: no database line");
        return false;
    }
    db.miUniqueID = int(database);
    db.miNextUniqueID = int(highest + 1);
    db.mProjectID = project;
    sLinesProject = project;
    sLinesDatabase = database;
    sLinesDB = std::make_unique<LanguageDB>(db);
    sLinesDB->MarkAsUnused();
    return WriteObject(file, &db);
}

bool BuildClassicLines(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return true;  // a sample without classic lines
    LanguageDatabase db;
    std::string file;
    for (std::string text; std::getline(in, text);) {
        const std::vector<std::string> w = Words(text);
        if (w.empty() || w[0][0] == '#')
            continue;
        if (w[0] == "file" && w.size() == 2) {
            file = w[1];
        } else if (w[0] == "line" && w.size() >= 5) {
            const int id = int(Number(w, 1));
            LanguageResource& line = db.mLanguageResources[id];
            line.SetID(id);
            line.mPrefix = String(w[2].c_str());
            if (w[3] != "-") {
                ForeignHandleSet(line.mhVoiceData, eForeignHandle_SoundData, String(w[3].c_str()));
                line.mFlags.Set(LanguageResource::eIsVoiced);
            } else {
                line.mbNoAnim = true;  // a line without a voice has no lip sync either
            }
            // The text: everything after the fourth word.
            size_t at = 0;
            for (int word = 0; word < 4; ++word) {
                at = text.find_first_not_of(" \t", at);
                at = text.find_first_of(" \t", at);
            }
            line.SetText(String(text.substr(text.find_first_not_of(" \t", at)).c_str()));
        } else {
            Fail("classic_lines.txt: cannot read: " + text);
        }
    }
    if (file.empty()) {
        Fail("classic_lines.txt: no file line");
        return false;
    }
    if (!WriteObject(file, &db))
        return false;
    // The classic dialogs' lines look their text up in the game's database as they are written:
    // the one just written is that database, as the default preferences name it for the game.
    LanguageDatabase::SetGameLangDB(String(file.c_str()));
    return true;
}

DlgObjID GraphID(const std::vector<std::string>& w, size_t index)
{
    DlgObjID id;
    id.mID.mCrc64 = index < w.size() ? std::strtoull(w[index].c_str(), nullptr, 10) : 0;
    return id;
}

// The text of a line after its first `count` words (a Script node's text, kept as written).
std::string Rest(const std::string& line, size_t count)
{
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = at == std::string::npos ? at : line.find_first_of(" \t", at);
        if (at == std::string::npos)
            return std::string();
    }
    const size_t first = line.find_first_not_of(" \t", at);
    const size_t last = line.find_last_not_of(" \t\r\n");
    return first == std::string::npos || last < first ? std::string() : line.substr(first, last - first + 1);
}

// A rule's group over the game logic's bool key: the key holding `value` (conditions), or set to
// it (actions).
void BoolRuleItem(LogicGroup& group, const std::string& key, const std::string& value, bool action)
{
    LogicGroup::LogicItem* item = group.GetItem(LogicGroup::msGameLogicName, true);
    item->SetKeyValue<bool>(Symbol(key.c_str()), value == "true");
    if (action)
        item->mKeyActionList[Symbol(key.c_str())] = LogicGroup::eSet;
}

bool BuildGraphs(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return true;  // a sample without graphs
    // The project's dialog settings, without groups (a new one names the choice presentation set
    // when there is one), written first: every node and child made below asks them for its parents.
    DlgSystemSettings settings;
    settings.mPropsMapUser.Clear();
    if (!WriteObject(std::string(DlgSystemSettings::msSysFilename.c_str()), &settings))
        return false;
    std::unique_ptr<Dlg> dlg;
    std::string file;
    DlgFolder* folder = nullptr;
    DlgNode* owner = nullptr;                 // the node whose children the child lines add
    std::map<uint64_t, DlgChild*> children;   // every chain head by id: folder children and node children
    DlgChild* head = nullptr;                 // the head of the chain the node lines make
    DlgNode* last = nullptr;
    // The lookup map sends the ids of the sample's lines to the first graph, which carries them.
    LanguageLookupMap lookup;
    auto finish = [&]() {
        if (!dlg)
            return true;
        if (lookup.mIDSets.mSize == 0 && sLinesDB && !sLinesDB->mLanguageResources.empty()) {
            LanguageLookupMap::DlgIDSet* set = lookup.mIDSets.Push_Back();
            set->mIDRange.min = sLinesDB->mLanguageResources.begin()->first;
            set->mIDRange.max = sLinesDB->mLanguageResources.rbegin()->first;
            ForeignHandleSet(set->mhDlg, eForeignHandle_Dlg, String(file.c_str()));
        }
        return WriteObject(file, dlg.get());
    };
    for (std::string text; std::getline(in, text);) {
        const std::vector<std::string> w = Words(text);
        if (w.empty() || w[0][0] == '#')
            continue;
        if (w[0] == "graph" && w.size() == 4) {
            if (!finish())
                return false;
            dlg = std::make_unique<Dlg>();
            file = w[1];
            dlg->mName = String(file.c_str());
            dlg->mDlgObjID = GraphID(w, 2);
            dlg->mProjectID = uint32_t(Number(w, 3));
            // The graph's lines live in its own database, which is searched while it is loaded.
            if (sLinesDB)
                dlg->mLangDB = *sLinesDB;
            folder = nullptr;
            children.clear();
        } else if (w[0] == "folder" && w.size() == 3 && dlg) {
            folder = new DlgFolder();
            folder->mDlgObjID = GraphID(w, 1);
            folder->mName = Symbol(w[2].c_str());
            dlg->mFolders.Push_Back(Ptr<DlgFolder>(folder));
            head = nullptr;
        } else if (w[0] == "chain" && w.size() == 2 && folder) {
            head = new DlgFolderChild();
            head->Initialize(false);
            head->mDlgObjID = GraphID(w, 1);
            folder->mChildren.Push_Back(Ptr<DlgChild>(head));
            last = nullptr;
        } else if (w[0] == "branch" && w.size() == 2 && children.count(GraphID(w, 1).mID.mCrc64)) {
            head = children[GraphID(w, 1).mID.mCrc64];
            last = nullptr;
        } else if ((w[0] == "element" || w[0] == "case" || w[0] == "choice") && owner) {
            DlgChild* child = nullptr;
            DlgChildSet* set = nullptr;
            if (auto* sequence = dynamic_cast<DlgNodeSequence*>(owner); sequence && w[0] == "element" && w.size() == 2) {
                child = new DlgNodeSequence::Element();
                set = &sequence->mElements;
            } else if (auto* conditional = dynamic_cast<DlgNodeConditional*>(owner);
                       conditional && w[0] == "case" && w.size() == 4) {
                child = new DlgConditionalCase();
                set = &conditional->mCases;
                BoolRuleItem(child->mVisCond.GetVisRule()->mConditions, w[2], w[3], false);
            } else if (auto* choices = dynamic_cast<DlgNodeChoices*>(owner); choices && w[0] == "choice" && w.size() >= 4) {
                auto* choice = new DlgChoice();
                auto* input = new DlgConditionInput();
                input->mDlgObjID = GraphID(w, 2);
                choice->mConditions.Push_Back(Ptr<DlgCondition>(input));
                choice->mDlgObjectProps.GetProps(DlgObjectProps::eUserProps)
                    ->SetKeyValue<String>(Symbol("Choice Display Text"), String(Rest(text, 3).c_str()));
                child = choice;
                set = &choices->mChoices;
            }
            if (!child) {
                Fail("graphs.txt: cannot read: " + text);
                continue;
            }
            child->Initialize(false);
            child->mDlgObjID = GraphID(w, 1);
            set->mChildren.Push_Back(Ptr<DlgChild>(child));
            children[child->GetID().mID.mCrc64] = child;
        } else if (w[0] == "node" && w.size() >= 4 && head) {
            static const std::map<std::string, DlgNodeFactory*> kFactories = {
                {"Start", DlgNodeStart::GetFactory()},       {"Text", DlgNodeText::GetFactory()},
                {"Exit", DlgNodeExit::GetFactory()},         {"Script", DlgNodeScript::GetFactory()},
                {"Wait", DlgNodeWait::GetFactory()},         {"Logic", DlgNodeLogic::GetFactory()},
                {"Sequence", DlgNodeSequence::GetFactory()}, {"Conditional", DlgNodeConditional::GetFactory()},
                {"Choices", DlgNodeChoices::GetFactory()},   {"Exchange", DlgNodeExchange::GetFactory()},
            };
            const auto factory = kFactories.find(w[1]);
            if (factory == kFactories.end()) {
                Fail("graphs.txt: no node class " + w[1]);
                continue;
            }
            Ptr<DlgNode> node = factory->second->CreateNode();
            node->mDlgObjID = GraphID(w, 2);
            node->mName = Symbol(w[3].c_str());
            if (auto* line = dynamic_cast<DlgNodeText*>(node.Get())) {
                line->mLangResProxy.mID = LanguageRes::ConstructID(sLinesProject, sLinesDatabase, uint32_t(Number(w, 4)));
            } else if (auto* script = dynamic_cast<DlgNodeScript*>(node.Get())) {
                script->mScriptText = String(Rest(text, 4).c_str());
            } else if (auto* wait = dynamic_cast<DlgNodeWait*>(node.Get()); wait && w.size() == 6) {
                auto* time = new DlgConditionTime();
                time->mDlgObjID = GraphID(w, 4);
                time->mSeconds = Number(w, 5);
                wait->mConditions.Push_Back(Ptr<DlgCondition>(time));
            } else if (auto* input = dynamic_cast<DlgNodeWait*>(node.Get()); input && w.size() == 5) {
                auto* condition = new DlgConditionInput();
                condition->mDlgObjID = GraphID(w, 4);
                input->mConditions.Push_Back(Ptr<DlgCondition>(condition));
            } else if (auto* logic = dynamic_cast<DlgNodeLogic*>(node.Get()); logic && w.size() == 6) {
                BoolRuleItem(logic->mRule.mActions, w[4], w[5], true);
            } else if (auto* exchange = dynamic_cast<DlgNodeExchange*>(node.Get()); exchange && w.size() == 6) {
                // The chore that speaks it, and its one line, the first of its collection.
                exchange->mhChore = Handle<Chore>(w[4].c_str());
                DlgLineCollection* lines = exchange->GetLineCollection();
                DlgLine line;
                line.miUniqueID = lines->GetNextUniqueID(true);
                line.mLangResProxy.mID = LanguageRes::ConstructID(sLinesProject, sLinesDatabase, uint32_t(Number(w, 5)));
                lines->mLines[line.miUniqueID] = line;
                DlgNodeExchange::Entry entry;
                entry.mID = line.miUniqueID;
                entry.mType = DlgNodeExchange::eLine;
                exchange->mEntries.Push_Back(entry);
            }
            // The first node follows its chain's head; each node links back to the one before.
            if (last) {
                node->mPrev.mDlgObjID = last->GetID();
                last->mNext.mDlgObjID = node->GetID();
            } else {
                node->mPrev.mDlgObjID = head->GetID();
                node->mFlags.Set(DlgNode::eFirstInChain);
                head->mLink.mDlgObjID = node->GetID();
            }
            dlg->mNodes.Push_Back(node);
            last = node;
            owner = node.Get();
        } else {
            Fail("graphs.txt: cannot read: " + text);
        }
    }
    if (!finish())
        return false;
    // The lookup map: with the settings, what a game with graphs looks for.
    return WriteObject(LanguageLookupMap::msMapName, &lookup);
}

// The classic dialogs: each element made as the engine makes a new one, its resource id the next
// of its kind and its unique id the next over all, in the order of the lines.
bool BuildDialogs(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return true;  // a sample without classic dialogs
    DialogResource res;
    std::string file;
    ZqULong uid = 0u;
    DialogDialog* dialog = nullptr;
    DialogBranch* branch = nullptr;
    DialogItem* item = nullptr;
    DialogExchange* exchange = nullptr;
    std::string actorsFile;
    ActorAgentMapper actors;
    auto add = [&](auto* element, auto& table) {
        element->mUID = ++uid;
        element->mpResource = &res;
        const int id = int(table.size()) + 1;
        table.insert(id, element);
        return id;
    };
    for (std::string text; std::getline(in, text);) {
        std::vector<std::string> w = Words(text);
        if (!w.empty() && w[0][0] == '#')
            continue;
        if (w.empty())
            continue;
        // The name: the words between the keyword and the last number.
        auto name = [&](size_t last) {
            std::string out;
            for (size_t i = 1; i < last; ++i)
                out += (i > 1 ? " " : "") + w[i];
            return String(out.c_str());
        };
        if (w[0] == "file" && w.size() == 2) {
            file = w[1];
        } else if (w[0] == "text" && w.size() >= 3) {
            DialogText* element = new DialogText();
            element->mName = name(w.size() - 1);
            element->mLangResProxy.SetID(int(Number(w, w.size() - 1)));
            res.mTexts.Push_Back(add(element, res.mResTexts));
        } else if (w[0] == "dialog" && w.size() >= 2) {
            dialog = new DialogDialog();
            dialog->mName = name(w.size());
            res.mDialogs.Push_Back(add(dialog, res.mResDialogs));
        } else if (w[0] == "branch" && w.size() >= 2 && dialog) {
            branch = new DialogBranch();
            branch->mName = name(w.size());
            dialog->mBranches.Push_Back(add(branch, res.mResBranches));
        } else if ((w[0] == "enter" || w[0] == "item" || w[0] == "exit" || w[0] == "solo") && w.size() >= 3 &&
                   (branch || w[0] == "solo")) {
            item = new DialogItem();
            item->mName = name(w.size() - 1);
            item->mExitTrigger = int(Number(w, w.size() - 1));
            const int id = add(item, res.mResItems);
            if (w[0] == "solo")
                res.mSoloItems.Push_Back(id);
            else
                (w[0] == "enter" ? branch->mEnterItems : w[0] == "exit" ? branch->mExitItems : branch->mItems)
                    .Push_Back(id);
        } else if (w[0] == "disp" && w.size() == 2 && item) {
            item->mDispTextProxy.SetID(int(Number(w, 1)));
        } else if (w[0] == "exchange" && w.size() == 2 && item) {
            exchange = new DialogExchange();
            if (w[1] != "-")
                exchange->mhChore = Handle<Chore>(w[1].c_str());
            item->mExchanges.Push_Back(add(exchange, res.mResExchanges));
        } else if (w[0] == "actors" && w.size() == 2) {
            actorsFile = w[1];
        } else if (w[0] == "actor" && w.size() == 3) {
            actors.mActorAgentMap.SetKeyValue(Symbol(w[1].c_str()), String(w[2].c_str()));
        } else if (w[0] == "action" && w.size() == 2) {
            actors.mActionActors.insert(String(w[1].c_str()));
        } else if (w[0] == "line" && w.size() == 2 && exchange) {
            DialogLine* line = new DialogLine();
            line->mLangResProxy.SetID(int(Number(w, 1)));
            exchange->mElems.Push_Back(
                DialogExchange::ExchangeElem{add(line, res.mResLines), DialogExchange::eExchangeElemLine});
        } else if (w[0] == "note" && w.size() >= 4 && exchange) {
            // A note of one entry, with a fixed stamp (14:30:05 on Monday 2 March 2009) so that the
            // pack's bytes do not depend on the day it is built.
            Note* note = new Note();
            note->miUniqueID = exchange->mNotes.GetNextUniqueID(true);
            Note::Entry* entry = new Note::Entry();
            entry->miUniqueID = note->GetNextUniqueID(true);
            entry->mAuthor = w[1].c_str();
            entry->mCategory = w[2].c_str();
            std::string words;
            for (size_t i = 3; i < w.size(); ++i)
                words += (i > 3 ? " " : "") + w[i];
            entry->mText = words.c_str();
            DateStamp& stamp = entry->mStamp;
            stamp.mSec = 5;
            stamp.mMin = 30;
            stamp.mHour = 14;
            stamp.mMday = 2;
            stamp.mMon = 2;
            stamp.mYear = 109;
            stamp.mWday = 1;
            stamp.mYday = 60;
            stamp.mIsdst = 0;
            note->mEntries.Push_Back(Ptr<Note::Entry>(entry));
            exchange->mNotes.mNotes.insert(note->miUniqueID, Ptr<Note>(note));
        } else {
            Fail("dialogs.txt: cannot read: " + text);
        }
    }
    if (file.empty()) {
        Fail("dialogs.txt: no file line");
        return false;
    }
    res.miNextDialogID = int(res.mResDialogs.size()) + 1;
    res.miNextBranchID = int(res.mResBranches.size()) + 1;
    res.miNextItemID = int(res.mResItems.size()) + 1;
    res.miNextExchangeID = int(res.mResExchanges.size()) + 1;
    res.miNextLineID = int(res.mResLines.size()) + 1;
    res.miNextTextID = int(res.mResTexts.size()) + 1;
    if (!actorsFile.empty() && !WriteObject(actorsFile, &actors))
        return false;
    return WriteObject(file, &res);
}

// A style guide made as a new one is (no preferences: its values start at their zero values),
// with one palette class per mood whose default group carries the mood's idles.
bool BuildStyle(const StyleSource& source)
{
    StyleGuide guide;
    for (const std::array<std::string, 3>& mood : source.mMoods) {
        ActingPaletteClass* paletteClass = guide.AddPaletteClass(true);
        paletteClass->mName = mood[0].c_str();
        ActingPaletteGroup* group = paletteClass->GetDefaultActingPaletteGroup();
        group->mIdle.SetFileName(mood[1].c_str());
        group->mTalkingIdle.SetFileName(mood[2].c_str());
    }
    return WriteObject(source.mFile, &guide);
}

bool BuildStyleMap(const StyleMapSource& source)
{
    StyleGuideMapper mapper;
    for (const auto& [from, to] : source.mPairs)
        mapper.mStyleGuideMap[Handle<StyleGuide>(from.c_str())] = Handle<StyleGuide>(to.c_str());
    return WriteObject(source.mFile, &mapper);
}

// A control curve: keys joined straight (knot to knot), each key leading on to the next.
void AddCurve(ChoreResource& resource, const std::vector<std::string>& curve)
{
    auto* value = new KeyframedValue<float>();
    value->mName = Symbol(curve[1].c_str());
    for (size_t i = 2; i + 1 < curve.size(); i += 2) {
        KeyframedValue<float>::Sample* key = value->mSamples.Push_Back();
        key->mTime = Number(curve, i);
        key->mbInterpolateToNextKey = true;
        key->mTangentMode = eTangentKnot;
        key->mValue = Number(curve, i + 1);
    }
    value->mMinVal = value->mSamples[0].mValue;
    value->mMaxVal = value->mSamples[value->mSamples.mSize - 1].mValue;
    value->SetRecipTimes();
    resource.mControlAnimation.AddAnimatedValue(value);
}

// A look-at embedded in the chore: its object holds only its value; the host, the target and the
// constraint are keys of the resource's properties, which it reads when it plays.
void MakeLookAt(ChoreResource& resource, const std::vector<std::string>& w)
{
    // Made through its description, which deletes it with the resource.
    const MetaClassDescription* type = MetaClassDescription_Typed<Procedural_LookAt>::GetMetaClassDescription();
    auto* lookAt = static_cast<Procedural_LookAt*>(type->New());
    lookAt->SetHostNode(String(w[5].c_str()));
    resource.mhObject.SetObject(HandleObjectInfo::Alloc(resource.mResName, type, lookAt).Get());
    resource.mbEmbedded = true;
    DCArray<Procedural_LookAt::Constraint> constraints;
    Procedural_LookAt::Constraint* c = constraints.Push_Back();
    c->mMaxLeftRight = Number(w, 7);
    c->mMinLeftRight = Number(w, 8);
    c->mMaxUp = Number(w, 9);
    c->mMinUp = Number(w, 10);
    c->mLeftRightFixedOffsset = Number(w, 11);
    c->mUpDownFixedOffsset = Number(w, 12);
    PropertySet& props = resource.mResourceProperties;
    props.SetKeyValue<String>(Procedural_LookAt::kHostNodeKey, String(w[5].c_str()));
    props.SetKeyValue<String>(Procedural_LookAt::kTargetKey, String(w[6].c_str()));
    props.SetKeyValue<DCArray<Procedural_LookAt::Constraint>>(Procedural_LookAt::kConstraints, constraints);
}

// A chore whose resources name the pack's files or embed a look-at; each role lists its agent's
// resources.
bool BuildChore(const ChoreSource& source)
{
    Chore chore;
    chore.mName = source.mFile.c_str();
    chore.mLength = source.mLength;
    chore.mFlags.Clear(Chore::eLoopBackground);  // played once, not as a background loop
    for (const ChoreSource::Play& play : source.mPlays) {
        const std::vector<std::string>& w = play.mWords;
        const String file(w[2].c_str());
        const bool lookAt = w[0] == "lookat";
        MetaClassDescription* type =
            lookAt ? nullptr : MetaClassDescription::FindMetaClassDescriptionByExtention(file.Extention().c_str());
        if (!lookAt && !type) {
            Fail(source.mFile + ": no class reads " + w[2]);
            continue;
        }
        ChoreResource* resource = chore.AddResource(new ChoreResource());
        resource->mResName = file;
        resource->mResLength = std::strtof(w[3].c_str(), nullptr);
        resource->mPriority = std::atoi(w[4].c_str());
        if (lookAt)
            MakeLookAt(*resource, w);
        else
            resource->mhObject.SetObject(file, type);
        for (const std::vector<std::string>& curve : play.mCurves)
            AddCurve(*resource, curve);
        const int index = chore.GetNumResources() - 1;
        const int role = chore.FindAgent(String(w[1].c_str()));
        ChoreAgent* agent = role >= 0 ? chore.GetAgent(role).Get() : chore.AddAgent(new ChoreAgent());
        agent->mAgentName = w[1].c_str();
        agent->mResources.Push_Back(index);
    }
    chore.mNumResources = chore.GetNumResources();
    chore.mNumAgents = chore.GetNumAgents();
    return WriteObject(source.mFile, &chore);
}

// Property sets in the order of the text, each registered so that later sets (and a later
// description's) can name it; then the scene, holding every agent block of the description.
void WriteSetsAndScene(const Description& description, ObjCacheMgr& cache,
                       std::map<std::string, Handle<PropertySet>>& sets)
{
    for (const Block& block : description.mBlocks) {
        PropertySet* set = new PropertySet();
        for (const std::string& parentName : block.mParents) {
            auto parent = sets.find(parentName);
            if (parent == sets.end()) {
                Fail(block.mFile + ": the parent " + parentName + " must come before it");
                continue;
            }
            set->AddParent(parent->second, false);
        }
        for (const std::vector<std::string>& key : block.mKeys)
            SetKey(*set, key, block.mFile);
        sets[block.mFile] = Handle<PropertySet>(cache.AddCachedObject<PropertySet>(String(block.mFile.c_str()), set));
        WriteObject(block.mFile, set);
    }

    if (!description.mScene.empty()) {
        Scene* scene = new Scene();
        scene->SetName(String(description.mScene.c_str()));
        for (const Block& block : description.mBlocks) {
            if (block.mKind != "agent")
                continue;
            Handle<PropertySet> props = sets[block.mFile];
            scene->AddAgent(String(block.mAgent.c_str()), props, block.mPosition, block.mRotation, false);
        }
        WriteObject(description.mScene, scene);
        delete scene;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: build_demo <scene description> <OBJ folder> <staging folder> <archive>\n");
        return 64;
    }
    const std::string descriptionPath = argv[1], objFolder = argv[2], archivePath = argv[4];
    std::string stage = argv[3];
    if (stage.empty() || stage.back() != '/')
        stage += '/';

    sStage = stage;
    const size_t slash = archivePath.rfind('/');
    const std::string packFolder = slash == std::string::npos ? "./" : archivePath.substr(0, slash + 1);
    const std::string archiveName = archivePath.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string toolFolder = stage.substr(0, stage.size() - 1) + ".tool/";
    std::filesystem::create_directories(toolFolder);

    Thread::InitMainThread();
    ConsoleBase console;
    ConsoleBase::pgCon = &console;
    Meta::Initialize();
    Meta::InstallServices();
    FileSysBase files;
    FileSysBase::pgFileSys = &files;
    // Written files go to the staging folder (the game data home), which also holds the sources
    // the archive takes; the pack folder is mounted so that the archive is found.
    DirectoryiPhone* staging = new DirectoryiPhone();
    staging->Init(String(stage.c_str()), false, 0);
    DirectoryiPhone* pack = new DirectoryiPhone();
    pack->Init(String(packFolder.c_str()), true, kFileROM);
    DirectoryiPhone* tool = new DirectoryiPhone();
    tool->Init(String(toolFolder.c_str()), false, 0);
    files.AddDirectory(pack, false);
    files.AddDirectory(staging, true);
    files.SetHomeDirectory(FileSysBase::kHomeGameData, staging);
    files.SetHomeDirectory(FileSysBase::kHomeTool, tool);
    files.GoHome(FileSysBase::kHomeGameData);
    pack->OpenArchives();
    ObjCacheMgr cache;

    Description description;
    if (!ReadDescription(descriptionPath, description))
        return 1;

    std::map<std::string, Handle<PropertySet>> sets;
    WriteSetsAndScene(description, cache, sets);

    for (const MeshSource& mesh : description.mMeshes)
        BuildMesh(mesh, objFolder);
    for (const WalkBoxSource& walkBoxes : description.mWalkBoxes)
        BuildWalkBoxes(walkBoxes);
    for (const SkeletonSource& skeleton : description.mSkeletons)
        BuildSkeleton(skeleton);
    const size_t folderEnd = descriptionPath.rfind('/');
    const std::string sourceFolder =
        folderEnd == std::string::npos ? std::string() : descriptionPath.substr(0, folderEnd + 1);
    // In this order, so that nothing is asked for before it is written: the graphs carry the lines'
    // database, and the classic dialogs' lines read the classic database.
    BuildLines(sourceFolder + "lines.txt");
    BuildClassicLines(sourceFolder + "classic_lines.txt");
    BuildGraphs(sourceFolder + "graphs.txt");
    BuildDialogs(sourceFolder + "dialogs.txt");
    // A second scene, which the scripts add beside the first and remove again: its sets may name
    // the first description's.
    Description annex;
    if (std::ifstream(sourceFolder + "annex.txt") && ReadDescription(sourceFolder + "annex.txt", annex))
        WriteSetsAndScene(annex, cache, sets);
    for (const StyleSource& style : description.mStyles)
        BuildStyle(style);
    for (const StyleMapSource& map : description.mStyleMaps)
        BuildStyleMap(map);
    for (const ChoreSource& chore : description.mChores)
        BuildChore(chore);
    for (const RulesSource& rules : description.mRules)
        BuildRules(rules);
    for (const InputMapSource& map : description.mInputMaps)
        BuildInputMap(map);
    if (sErrors)
        return 1;

    // Every file of the staging folder joins the archive, under its own name.
    Map<String, String> added;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(stage)) {
        if (!entry.is_regular_file())
            continue;
        const String name(entry.path().filename().string().c_str());
        added[name] = name;
        ++count;
    }
    WkArchive* archive = nullptr;
    const String wanted = pack->GetPath() + archiveName.c_str() + "\\";
    for (FileSys_Directory* sub : pack->GetSubDirectoryList()) {
        if (sub->GetDirectoryName() == wanted)
            archive = dynamic_cast<WkArchive*>(sub);
    }
    if (!archive || !archive->ReplaceFiles(added)) {
        Fail("cannot pack the files into " + archivePath);
        return 1;
    }
    std::printf("build_demo: %d files packed into %s\n", count, archivePath.c_str());
    LanguageDatabase::Shutdown();
    cache.UnlockAll();
    cache.FlushAll();
    files.Shutdown();
    WkArchive::Shutdown();
    delete tool;
    delete staging;
    delete pack;
    std::filesystem::remove_all(toolFolder);
    return 0;
}
