/*
 * These tests write small JSON assets into a temporary folder and drive a real engine over them,
 * checking what templates and scenes build and how bad files are turned away. The fixture points
 * the engine's "assets" setting at that folder and registers the components below under the type
 * names the JSON uses. A template is read from resources by name and then instantiated, while a
 * scene is read from scenes by number, either at once or at the end of a frame. Failures are
 * judged by the engine's log, so the loops over bad files clear it before each case. The tiny
 * components record what they saw or how often they were destroyed, which lets a test check order
 * as well as results.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/assets/AssetDatabase.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/Template.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Engine.h"
#include "platform/render/Material.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

namespace fs = std::filesystem;

// Carries one field of each kind the JSON has to bind: numbers, text, a vector, a reference to an
// object, a reference to a component and a list of assets. The strings given to the binder are the
// JSON keys, so renaming one breaks the files written below.
class Probe : public Behaviour {
public:
    int count = 1;
    float speed = 0.0f;
    std::string label;
    Vector3 offset{0};
    Ref<GameObject> target;
    Ref<Probe> peer;
    std::vector<const Template*> parts;
    // Not bound to a key. Awake sets it from target, so it stays false if references are filled in
    // after waking.
    bool startedWithTarget = false;
    static void Fields(FieldBinder<Probe>& f) {
        f("count", &Probe::count);
        f("speed", &Probe::speed);
        f("label", &Probe::label);
        f("offset", &Probe::offset);
        f("target", &Probe::target);
        f("peer", &Probe::peer);
        f("parts", &Probe::parts);
    }
    void Awake() override { startedWithTarget = static_cast<bool>(target); }
};

// A variant of Probe that adds behaviour but no field: registered on Probe, it takes its fields.
class FastProbe : public Probe {};

// Marks its object from Awake, so the object is already kept by the time another scene replaces
// the one that made it.
class Survivor : public Behaviour {
public:
    void Awake() override { engine().DontDestroyOnLoad(&gameObject()); }
};

// Counts the probes it can see when it wakes: a new scene must never see the old one.
class Census : public Behaviour {
public:
    // 99 means Awake has not run. A later 0 therefore proves both that it woke and that it saw no
    // probe.
    size_t probesSeen = 99;
    void Awake() override { probesSeen = engine().FindObjectsOfType<Probe>(true).size(); }
};

class Mortal : public Behaviour {
public:
    // Shared by the whole process, so a test zeroes it just before the part it measures.
    static inline int destroyed = 0;
    void OnDestroy() override { ++destroyed; }
};

// Each test gets its own folder and engine, so files and log lines from one test cannot satisfy
// another.
class AssetFiles : public ::testing::Test {
protected:
    void SetUp() override {
        Settings s;
        s.Set("assets", dir.str());
        engine = test::MakeEngine(s);
        engine->registry().Register<Probe>("Probe");
        engine->registry().Register<FastProbe, Probe>("FastProbe");
        engine->registry().Register<Survivor>("Survivor");
        engine->registry().Register<Census>("Census");
        engine->registry().Register<Mortal>("Mortal");
    }
    // Both texts must sit in the same log line, in either order. A file name in one line and the
    // reason in another do not count.
    bool Logged(const std::string& a, const std::string& b) const {
        for (auto& line : engine->log().Lines())
            if (line.text.find(a) != std::string::npos && line.text.find(b) != std::string::npos)
                return true;
        return false;
    }
    // Declared before the engine, so it is destroyed after it and the asset folder outlasts its
    // user.
    test::TempDir dir;
    std::unique_ptr<Engine> engine;
};

TEST_F(AssetFiles, TemplatesBindFieldsReferencesAndDerive) {
    // B is written before A, so the name order checked at the end cannot come from the order of
    // creation.
    dir.Write("resources/Parts/B.json", R"({"name": "B"})");
    dir.Write("resources/Parts/A.json", R"({"name": "A"})");
    // "@" stands for the root of the template, so "@/Wheel" finds a child whatever the instance is
    // called. For target that gives the object; for peer, "@/Body" gives the Probe on it.
    dir.Write("resources/Cars/Base.json", R"({
      "name": "Base", "tag": "Player",
      "children": [ {"name": "Body", "components": [{"type": "Probe", "fields": {"count": 2}}]},
                    {"name": "Wheel"} ],
      "components": [ {"type": "Probe", "fields": {
          "count": 4, "speed": 1.5, "label": "car", "offset": [1, 2, 3],
          "target": "@/Wheel", "peer": "@/Body", "parts": ["Parts/A", "Parts/B"]}} ] })");
    // The patch changes just the keys it lists: speed goes from 1.5 to 9, while count stays 4 and
    // label stays "car". The new Hub goes under a child inherited from the base.
    dir.Write("resources/Cars/Fast.json", R"({
      "base": "Cars/Base", "name": "Fast",
      "patch": [ {"at": "@", "component": "Probe", "fields": {"speed": 9.0}},
                 {"at": "@/Wheel", "addChildren": [{"name": "Hub"}]} ] })");

    const Template* fast = engine->assets().Load<Template>("Cars/Fast");
    ASSERT_NE(fast, nullptr);
    GameObject* car = engine->Instantiate(*fast, {0, 3, 0}, EulerDegrees(0, 90, 0));
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->name, "Fast");
    EXPECT_EQ(car->tag, "Player");
    EXPECT_NEAR(car->transform().position().y, 3.0f, 1e-5f);
    auto* p = car->GetComponent<Probe>();
    EXPECT_EQ(p->count, 4);
    EXPECT_FLOAT_EQ(p->speed, 9.0f);
    EXPECT_EQ(p->label, "car");
    EXPECT_EQ(p->offset, Vector3(1, 2, 3));
    EXPECT_EQ(p->target.get(), &car->transform().Find("Wheel")->gameObject());
    EXPECT_TRUE(p->startedWithTarget);  // fields are bound before Awake
    // The root's Probe has count 4 and the one on Body has 2, so 2 shows that the reference
    // reached the child.
    EXPECT_EQ(p->peer->count, 2);
    ASSERT_EQ(p->parts.size(), 2u);
    EXPECT_EQ(p->parts[0]->name(), "A");
    EXPECT_NE(car->transform().Find("Wheel/Hub"), nullptr);

    auto all = engine->assets().LoadAll<Template>("Parts");
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->name(), "A");  // name order is load order
}

TEST_F(AssetFiles, APatchSwapsAComponentForAVariantThatKeepsItsFields) {
    dir.Write("resources/Cars/Base.json", R"({"name": "Base", "children": [{"name": "Wheel"}],
      "components": [{"type": "Probe", "fields": {"count": 4, "label": "car", "target": "@/Wheel"}}]})");
    dir.Write("resources/Cars/Variant.json", R"({"base": "Cars/Base",
      "patch": [{"at": "@", "component": "Probe", "type": "FastProbe", "fields": {"speed": 9.0}}]})");
    const Template* t = engine->assets().Load<Template>("Cars/Variant");
    ASSERT_NE(t, nullptr);
    GameObject* car = engine->Instantiate(*t);
    ASSERT_NE(car, nullptr);
    // A FastProbe is also a Probe, so this would be 2 if the patch had added the variant beside
    // the old component.
    ASSERT_EQ(car->GetComponents<Probe>().size(), 1u);
    auto* p = car->GetComponent<FastProbe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 4);
    EXPECT_EQ(p->label, "car");
    EXPECT_FLOAT_EQ(p->speed, 9.0f);
    EXPECT_EQ(p->target.get(), &car->transform().Find("Wheel")->gameObject());
}

// Each case breaks one thing, and one log line must hold both the file and the reason. List
// entries are counted from 0, as in "[0]", but patches from 1, as in "patch 1". Bad/Base is the
// shortest cycle, a template that is its own base.
TEST_F(AssetFiles, BadFilesAreRejectedNamingFileAndField) {
    struct Case {
        const char* file;
        const char* text;
        const char* mustSay;
    } cases[] = {
        {"Bad/Json", R"({"name": "x",)", "bad JSON"},
        {"Bad/Component", R"({"components": [{"type": "Nope"}]})", "unknown component \"Nope\""},
        {"Bad/Field", R"({"components": [{"type": "Probe", "fields": {"cuont": 1}}]})",
         "field \"cuont\": unknown field"},
        {"Bad/Type", R"({"components": [{"type": "Probe", "fields": {"count": "two"}}]})",
         "field \"count\": expected an integer"},
        {"Bad/Ref", R"({"components": [{"type": "Probe", "fields": {"target": "@/Gone"}}]})",
         "field \"target\": dangling reference \"@/Gone\""},
        {"Bad/Asset", R"({"components": [{"type": "Probe", "fields": {"parts": ["No/Such"]}}]})",
         "field \"parts\": [0]: asset \"No/Such\""},
        {"Bad/Base", R"({"base": "Bad/Base"})", "a cycle"},
        {"Bad/Variant",
         R"({"components": [{"type": "Probe"}], "patch": [{"at": "@", "component": "Probe", "type": 5}]})",
         "patch 1, key \"type\": expected a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir.Write(std::string("resources/") + c.file + ".json", c.text);
        // Without this, a line left by an earlier case could pass for this one.
        engine->log().Clear();
        size_t before = engine->ObjectCount();
        const Template* t = engine->assets().Load<Template>(c.file);
        // A mistake may be found while loading or not until the object is built. Both are
        // accepted, as long as no object comes out.
        if (t) {
            EXPECT_EQ(engine->Instantiate(*t), nullptr);
        }
        EXPECT_EQ(engine->ObjectCount(), before);  // nothing half-built is left behind
        bool named = false;
        for (auto& line : engine->log().Lines())
            named |= line.text.find(c.file) != std::string::npos &&
                     line.text.find(c.mustSay) != std::string::npos;
        // The fallback text matters because back() on an empty list is undefined.
        EXPECT_TRUE(named) << "log: "
                           << (engine->log().Lines().empty() ? ""
                                                             : engine->log().Lines().back().text);
    }
}

TEST_F(AssetFiles, DeferredSceneLoadKeepsSurvivors) {
    dir.Write("scenes/0.json",
              R"({"objects": [ {"name": "Music", "components": [{"type": "Survivor"}]},
                                                {"name": "Menu"} ]})");
    dir.Write("scenes/1.json", R"({"objects": [ {"name": "Level", "children": [{"name": "Road"}],
        "components": [{"type": "Probe", "fields": {"target": "@/Level/Road"}}]} ]})");
    ASSERT_TRUE(engine->LoadSceneNow(0));
    // A Ref turns false once its object is destroyed, so it can still be tested after the switch,
    // when a plain pointer would dangle.
    Ref<GameObject> music(engine->Find("Music"));
    Ref<GameObject> menu(engine->Find("Menu"));
    // This just queues the change. Scene 0 stays active until RunFrame reaches the end of the
    // frame.
    engine->scenes().LoadScene(1);
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 0);
    EXPECT_TRUE(menu);  // still there until the frame ends
    engine->RunFrame(0.01f);
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 1);
    EXPECT_TRUE(music);
    EXPECT_FALSE(menu);
    ASSERT_NE(engine->Find("Level"), nullptr);
    EXPECT_EQ(engine->Find("Level")->GetComponent<Probe>()->target.get(),
              engine->Find("Level/Road"));

    // Valid JSON of the wrong shape: "objects" is a number where a list is needed.
    dir.Write("scenes/2.json", R"({"objects": 5})");
    EXPECT_FALSE(engine->LoadSceneNow(2));  // a bad scene leaves the current one standing
    EXPECT_NE(engine->Find("Level"), nullptr);
}

TEST_F(AssetFiles, SceneIsBuiltWholeBeforeTheCurrentOneGoes) {
    dir.Write("scenes/0.json", R"({"objects": [ {"name": "Menu", "components": [
        {"type": "Probe"}, {"type": "Mortal"}]} ]})");
    // The good object comes before the broken one, and the unknown component sits in a child, so
    // the failure shows up after usable content has been read.
    dir.Write("scenes/1.json",
              R"({"objects": [ {"name": "Level", "components": [{"type": "Census"}]},
        {"name": "Broken", "children": [{"name": "Deep", "components": [{"type": "Nope"}]}]} ]})");
    dir.Write("scenes/2.json",
              R"({"objects": [ {"name": "Level", "components": [{"type": "Census"}]} ]})");
    ASSERT_TRUE(engine->LoadSceneNow(0));
    Ref<GameObject> menu(engine->Find("Menu"));
    // Zeroed once scene 0 is up, so what follows counts destructions caused by the two scene
    // changes.
    Mortal::destroyed = 0;

    engine->scenes().LoadScene(1);
    engine->RunFrame(0.01f);
    EXPECT_TRUE(menu);
    EXPECT_EQ(Mortal::destroyed, 0);
    EXPECT_EQ(engine->scenes().ActiveSceneIndex(), 0);
    EXPECT_EQ(engine->Find("Level"), nullptr);  // nothing of the bad scene stays
    EXPECT_TRUE(Logged("scenes/1.json", "unknown component \"Nope\""));
    EXPECT_TRUE(Logged("scene 1 not loaded", "current scene stays"));

    engine->scenes().LoadScene(2);
    engine->RunFrame(0.01f);
    EXPECT_FALSE(menu);
    EXPECT_EQ(Mortal::destroyed, 1);
    ASSERT_NE(engine->Find("Level"), nullptr);
    // Menu's Probe was alive until this switch, so 0 means it was already out of sight when Census
    // woke.
    EXPECT_EQ(engine->Find("Level")->GetComponent<Census>()->probesSeen, 0u);
}

TEST_F(AssetFiles, OversizedAndDeepFilesAreRefusedNamingTheFile) {
    // Repeats open n times, then inner, then close n times: "[", "]", 2 and "" give "[[]]".
    auto nested = [](const std::string& open, const std::string& close, int n,
                     const std::string& inner) {
        std::string s;
        for (int i = 0; i < n; ++i) s += open;
        s += inner;
        for (int i = 0; i < n; ++i) s += close;
        return s;
    };
    // 40 object levels per file: each fits, two inlined into each other do not.
    std::string levels = nested(R"({"name": "N", "children": [)", "]}", 39, R"({"name": "Leaf"})");
    // Levels has 39 wrappers and a leaf, 40 objects deep. Here 39 more wrappers end in that
    // template, so the result is 79 deep, over the limit of 64. Each file alone has about 79
    // levels of JSON, since a wrapper opens a brace and a bracket, and so stays under 128.
    std::string chained =
        nested(R"({"name": "N", "children": [)", "]}", 39, R"({"template": "Limits/Levels"})");
    // One parent and 1000 empty children make 1001 objects. Using it 201 times under another
    // parent gives 201 * 1001 + 1 = 201202, just over 200000, from two small files.
    std::string wide = "{\"name\": \"W\", \"children\": [";
    for (int i = 0; i < 1000; ++i) wide += std::string(i ? "," : "") + "{}";
    wide += "]}";
    std::string wider = "{\"name\": \"X\", \"children\": [";
    for (int i = 0; i < 201; ++i)
        wider += std::string(i ? "," : "") + R"({"template": "Limits/Wide"})";
    wider += "]}";
    // The text is an owned string here because most of these files are put together at run time.
    // The name in Limits/Big is 9 MiB long, so the file passes the 8 MiB limit by size alone while
    // its JSON is well formed.
    struct Case {
        const char* file;
        std::string text;
        const char* mustSay;
    } cases[] = {
        {"Limits/Arrays",
         R"({"components": [{"type": "Probe", "fields": {"offset": )" +
             nested("[", "]", 160000, "") + "}}]}",
         "nests deeper than 128"},
        {"Limits/Children", nested(R"({"children": [)", "]}", 20000, "{}"),
         "nests deeper than 128"},
        {"Limits/Big", "{\"name\": \"" + std::string(9u << 20, 'x') + "\"}", "larger than 8 MiB"},
        {"Limits/Chained", chained, "objects nest deeper than 64 levels"},
        {"Limits/Wider", wider, "more than 200000 objects"},
    };
    dir.Write("resources/Limits/Levels.json", levels);
    dir.Write("resources/Limits/Wide.json", wide);
    // Both building blocks must load by themselves; otherwise the chained and wider cases could
    // fail for a reason other than their combined size.
    ASSERT_NE(engine->assets().Load<Template>("Limits/Levels"), nullptr);
    ASSERT_NE(engine->assets().Load<Template>("Limits/Wide"), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir.Write(std::string("resources/") + c.file + ".json", c.text);
        engine->log().Clear();
        // Load itself has to refuse these, before anything is instantiated.
        EXPECT_EQ(engine->assets().Load<Template>(c.file), nullptr);
        EXPECT_TRUE(Logged(std::string(c.file) + ".json", c.mustSay))
            << (engine->log().Lines().empty() ? "" : engine->log().Lines().back().text);
    }
    // The same bounds hold for a scene.
    dir.Write("scenes/1.json", "{\"objects\": [" + nested("[", "]", 200, "") + "]}");
    engine->log().Clear();
    EXPECT_FALSE(engine->LoadSceneNow(1));
    EXPECT_TRUE(Logged("scenes/1.json", "nests deeper than 128"));
}

// A FIFO in a data file's place would stall the read until something wrote to it; a folder or
// a FIFO is refused at once, named, whatever kind of asset it stands for.
TEST_F(AssetFiles, DataFilesThatAreNotRegularFilesAreRefusedAtOnce) {
    // Made ahead of the loop, which leaves an existing path alone. This case therefore stays a
    // folder while the others become FIFOs.
    fs::create_directories(dir.path() / "resources/Odd" / "Folder.json");
    struct Case {
        const char* file;  // under the assets folder
        // Each kind of asset has its own load call, so the case carries the call and reduces its
        // result to whether something was loaded.
        std::function<bool()> load;
        const char* kind;
    } cases[] = {
        {"scenes/1.json", [&] { return engine->LoadSceneNow(1); }, "a FIFO"},
        {"resources/Odd/Piece.json",
         [&] { return engine->assets().Load<Template>("Odd/Piece") != nullptr; }, "a FIFO"},
        {"resources/Odd/Paint.material",
         [&] { return engine->assets().Load<Material>("Odd/Paint") != nullptr; }, "a FIFO"},
        {"resources/Odd/Beep.wav",
         [&] { return engine->assets().Load<AudioClip>("Odd/Beep") != nullptr; }, "a FIFO"},
        {"resources/Odd/Folder.json",
         [&] { return engine->assets().Load<Template>("Odd/Folder") != nullptr; }, "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = dir.path() / c.file;
        fs::create_directories(path.parent_path());
        if (!fs::exists(path)) {
            // The owner may read and write the FIFO, so a refusal cannot be put down to missing
            // permission.
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        engine->log().Clear();
        EXPECT_FALSE(c.load());
        EXPECT_TRUE(Logged(c.file, std::string("is not a regular file (") + c.kind + ")"))
            << (engine->log().Lines().empty() ? "" : engine->log().Lines().back().text);
    }
}

// The script is read while the engine is being made, so the line is expected without running a
// frame. Exactly one match also rules out reporting the refusal twice.
TEST(ScriptFile, AFifoGivenAsTheScriptIsRefusedNamingIt) {
    test::TempDir dir;
    const fs::path fifo = dir.path() / "steps.script";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Settings s;
    s.Set("script", fifo.string());
    auto engine = test::MakeEngine(s);
    EXPECT_EQ(test::LinesWith(engine->log(),
                              "Script " + fifo.string() + " is not a regular file (a FIFO)"),
              1);
}

}  // namespace
}  // namespace rh
