// The strict reading of scenes and templates: every kind of bad data file is refused with one
// line naming the file, the object and the key or field, found by the checker that runs over
// every stored file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/assets/AssetChecker.h"
#include "platform/assets/AssetDatabase.h"
#include "platform/assets/ComponentRegistry.h"
#include "platform/assets/Template.h"
#include "platform/core/Engine.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Button.h"
#include "tests/support/TestEngine.h"

namespace rh {
namespace {

// Small component for the data files here: presses counts its calls, so a test can see which
// listeners ran and with what argument.
class Switch : public Behaviour {
public:
    int presses = 0;
    void Press() { ++presses; }
    void PressTimes(int n) { presses += n; }
    // A label it cannot show is taken with a warning, as a setter that keeps the old value does.
    static void Fields(FieldBinder<Switch>& f) {
        f("presses", &Switch::presses);
        f.Custom("label", [](Switch&, const nlohmann::json& j, BindContext& ctx) {
            // A label over 8 characters is warned about and not refused, so the file still passes.
            // The text used further down, "a label far too long", has 20.
            if (j.is_string() && j.get<std::string>().size() > 8)
                ctx.engine->log().Warning("Switch label \"" + j.get<std::string>() +
                                          "\" is too long");
        });
    }
    static void Methods(MethodBinder<Switch>& m) {
        m("Press", &Switch::Press);
        m("PressTimes", &Switch::PressTimes);
    }
};

// Each test gets its own temporary asset folder and an engine that reads from it. Base.json is
// sound, so it adds no line to a check, and tests that count errors count just the files they
// write.
class DataSchema : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Write("resources/Base.json", R"({"name": "Base", "components": [{"type": "Switch"}],
          "children": [{"name": "Wheel", "components": [{"type": "Switch"}]}]})");
        // The asset folder goes into the settings before the engine is made, and Switch is
        // registered before a check runs, since Base.json already names it.
        Settings s;
        s.Set("assets", dir.str());
        engine = test::MakeEngine(s);
        engine->registry().Register<Switch>("Switch");
    }
    std::vector<std::string> Check() {
        // A new checker per call, so nothing carries over between checks. Its warnings are dropped
        // with it; a test that wants them has to hold a checker itself.
        AssetChecker checker(*engine);
        return checker.CheckAll();
    }
    // Declared before the engine, so it is destroyed after it and outlives the engine that reads
    // from the folder.
    test::TempDir dir;
    std::unique_ptr<Engine> engine;
};

// The checker's line about `file`, or null.
const std::string* LineAbout(const std::vector<std::string>& errors, const std::string& file) {
    // The first line that contains the name wins. The pointer goes into the caller's vector, which
    // must stay alive and unchanged while it is used.
    for (const std::string& e : errors)
        if (e.find(file) != std::string::npos) return &e;
    return nullptr;
}

// A menu with a button whose single listener is `listener`.
std::string MenuWith(const std::string& listener) {
    // The button sits on Start while its target is a child of Menu, so "@" in a listener means the
    // root of the file's object and not the object that holds the button. The text goes inside the
    // array brackets, so several listeners joined by commas fit as well.
    return R"({"name": "Menu", "children": [
      {"name": "Manager", "components": [{"type": "Switch"}]},
      {"name": "Start", "components": [{"type": "Button", "fields": {"onClick": [)" +
           listener + "]}}]}]}";
}

TEST_F(DataSchema, EachClassOfBadFileIsRefusedNamingThePlace) {
    // Objects are named by their path from the root, as in Car/Body, and components and patches
    // are counted from 1: in PatchOperation the first patch is sound and the second holds the
    // unknown key, so the line says patch 2. Where the fault lies in a field of a known class, the
    // line names the component by class instead of by number.
    struct Case {
        const char* file;
        std::string text;
        std::vector<std::string> mustSay;  // the object, then the key or field and the fault
    } cases[] = {
        {"ObjectKey",
         R"({"name": "Car", "children": [{"name": "Body", "componets": []}]})",
         {"object \"Car/Body\"", "unknown key \"componets\""}},
        {"ComponentKey",
         R"({"name": "Car", "components": [{"type": "Switch", "feilds": {}}]})",
         {"object \"Car\", component 1 (Switch)", "unknown key \"feilds\""}},
        {"PatchOperation",
         R"({"base": "Base", "name": "Fast", "patch": [
              {"at": "@/Wheel", "component": "Switch", "fields": {"presses": 1}},
              {"at": "@", "addComponent": [{"type": "Switch"}]}]})",
         {"object \"Fast\", patch 2", "unknown operation \"addComponent\""}},
        {"PatchOnPlainChild",
         R"({"name": "Car", "children": [{"name": "Body", "patch": []}]})",
         {"object \"Car/Body\"", "unknown key \"patch\""}},
        {"RemoveMissingComponent",
         R"({"base": "Base", "name": "Bare", "patch": [{"at": "@/Wheel", "removeComponent": "Swich"}]})",
         {"object \"Bare\", patch 1", "no component \"Swich\" to remove"}},
        {"ListenerOperation",
         MenuWith(R"({"target": "@/Manager", "method": "Prees"})"),
         {"object \"Menu/Start\", component \"Button\"", "field \"onClick\"",
          "no component on \"Manager\" has an operation \"Prees\""}},
        {"ListenerClass",
         MenuWith(R"({"target": "@/Manager", "method": "Swich.Press"})"),
         {"object \"Menu/Start\"", "field \"onClick\"", "no component class \"Swich\""}},
        {"ListenerArgument",
         MenuWith(R"({"target": "@/Manager", "method": "PressTimes", "arg": "three"})"),
         {"object \"Menu/Start\"", "field \"onClick\"", "listener \"PressTimes\"",
          "expected an integer"}},
        {"ComponentTypeNumber",
         R"({"name": "Car", "components": [{"type": 5}]})",
         {"object \"Car\", component 1", "key \"type\": expected a string, got a number"}},
        {"TagNumber",
         R"({"name": "Car", "children": [{"name": "Body", "tag": 3}]})",
         {"object \"Car/Body\"", "key \"tag\": expected a string"}},
        {"RemoveComponentNumber",
         R"({"base": "Base", "patch": [{"at": "@", "removeComponent": 7}]})",
         {"object \"Base\", patch 1", "key \"removeComponent\": expected a string"}},
        {"FieldType",
         R"({"name": "Car", "children": [{"name": "Body",
              "components": [{"type": "Switch", "fields": {"presses": "many"}}]}]})",
         {"object \"Car/Body\", component \"Switch\"", "field \"presses\": expected an integer"}},
        {"PatchInsideChild",
         R"({"name": "Garage", "children": [{"template": "Base", "patch": [{"at": "@/Nope", "set": {}}]}]})",
         {"object \"Garage/Base\", patch 1", "no object \"Nope\""}},
        {"NegativeMass",
         R"({"name": "Car", "components": [{"type": "Rigidbody", "fields": {"mass": -1500}}]})",
         {"object \"Car\", component \"Rigidbody\"", "field \"mass\": must be above 0, got -1500"}},
        {"NegativeCount",
         R"({"name": "Smoke", "components": [{"type": "ParticleSystem", "fields": {"maxParticles": -1}}]})",
         {"object \"Smoke\"", "field \"maxParticles\": must be at least 0, got -1"}},
        {"LoudVolume",
         R"({"name": "Horn", "components": [{"type": "AudioSource", "fields": {"volume": 2.5}}]})",
         {"object \"Horn\"", "field \"volume\": must be 0 to 1, got 2.5"}},
        {"NoDriftFactor",
         R"({"name": "Car", "components": [{"type": "MyCarController",
              "fields": {"handbrakeDriftMultiplier": 0}}]})",
         {"object \"Car\", component \"MyCarController\"",
          "field \"handbrakeDriftMultiplier\": must be above 0, got 0"}},
        {"BackwardPush",
         R"({"name": "Car", "components": [{"type": "CarHelper", "fields": {"turboForce": -10}}]})",
         {"object \"Car\", component \"CarHelper\"",
          "field \"turboForce\": must be at least 0, got -10"}},
        {"SteerPastSquare",
         R"({"name": "Car", "components": [{"type": "MyCarController",
              "fields": {"maxSteeringAngle": 120}}]})",
         {"object \"Car\"", "field \"maxSteeringAngle\": must be 0 to 90, got 120"}},
        {"NegativeChildren",
         R"({"name": "Rock", "components": [{"type": "DisableR", "fields": {"childMR": -2}}]})",
         {"object \"Rock\", component \"DisableR\"", "field \"childMR\": must be 0 to"}},
    };
    // The files lie side by side so that one check meets them together; a fault in one must not
    // stop the reading of the next.
    for (const Case& c : cases) dir.Write(std::string("resources/Bad/") + c.file + ".json", c.text);

    const std::vector<std::string> errors = Check();

    // With a line found for each file below, this count also proves exactly one line per file: no
    // fault is reported twice, and Base.json stays quiet.
    ASSERT_EQ(errors.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Folder and extension are part of the search text, so a case name that also turns up
        // inside a message cannot match by accident.
        const std::string file = std::string("Bad/") + c.file + ".json";
        const std::string* line = LineAbout(errors, file);
        ASSERT_NE(line, nullptr) << "no error for " << file;
        for (const std::string& words : c.mustSay)
            EXPECT_NE(line->find(words), std::string::npos) << *line;
    }
}

// A fault is reported against the file that holds it: a bad field a base brings names the
// base, a bad field a patch sets names the patching file.
TEST_F(DataSchema, AFaultNamesTheFileThatHoldsIt) {
    // Heavy.json is at fault by itself. On Heavy and Holds Heavy add nothing wrong; they fail
    // because they bring Heavy in, one as a base and one as a child.
    dir.Write(
        "resources/Heavy.json",
        R"({"name": "Heavy", "components": [{"type": "Rigidbody", "fields": {"mass": -1}}]})");
    dir.Write("resources/Light.json",
              R"({"name": "Light", "components": [{"type": "Rigidbody", "fields": {"mass": 1}}]})");
    dir.Write("resources/On Heavy.json", R"({"base": "Heavy", "name": "On Heavy"})");
    // Mass 1 in the base is valid and the patch lowers it to 0, which is not above 0, so this
    // fault belongs to the patching file.
    dir.Write("resources/On Light.json", R"({"base": "Light", "patch": [
        {"at": "@", "component": "Rigidbody", "fields": {"mass": 0}}]})");
    dir.Write("resources/Holds Heavy.json",
              R"({"name": "Holds", "children": [{"template": "Heavy"}]})");

    const std::vector<std::string> errors = Check();

    // Light.json and Base.json pass; the four lines come from Heavy, On Heavy, Holds Heavy and On
    // Light.
    ASSERT_EQ(errors.size(), 4u);
    // rfind with start 0 can match at the very beginning only. A plain search for the name would
    // not do, as Heavy.json is also the end of On Heavy.json; so the full path is compared from
    // the first character.
    auto startsWith = [](const std::string& line, const std::string& file) {
        return line.rfind(file + ": ", 0) == 0;
    };
    const std::string resources = dir.str() + "/resources/";
    int heavy = 0, onLight = 0;
    for (const std::string& e : errors) {
        heavy += startsWith(e, resources + "Heavy.json");
        onLight += startsWith(e, resources + "On Light.json");
    }
    EXPECT_EQ(heavy, 3) << "Heavy itself, the class on it and the one holding it";
    EXPECT_EQ(onLight, 1);
}

// An object with no name of its own is called by the name its base brings, by the document's
// shape check and by the builder alike.
TEST_F(DataSchema, AnUnnamedObjectOnABaseHasOneName) {
    // The file is called Frame and the object Chassis, so a message that fell back on the file
    // name would be caught.
    dir.Write("resources/Parts/Frame.json", R"({"name": "Chassis"})");
    // An unknown key is a fault of the document's shape, while the mass below is refused when the
    // field is read, so the two files reach the object's name by different paths.
    dir.Write("resources/Shape.json", R"({"base": "Parts/Frame", "colour": "red"})");
    dir.Write("resources/Field.json", R"({"base": "Parts/Frame",
        "components": [{"type": "Rigidbody", "fields": {"mass": -1500}}]})");

    const std::vector<std::string> errors = Check();

    ASSERT_EQ(errors.size(), 2u);
    for (const char* file : {"Shape.json", "Field.json"}) {
        const std::string* line = LineAbout(errors, file);
        ASSERT_NE(line, nullptr) << file;
        EXPECT_NE(line->find("object \"Chassis\""), std::string::npos) << *line;
    }
}

// The check is quiet; what the engine warns about while reading a file is listed after it.
TEST_F(DataSchema, TheCheckShowsTheWarningsOfEachFile) {
    dir.Write("resources/Labelled.json", R"({"name": "Labelled", "components": [
        {"type": "Switch", "fields": {"label": "a label far too long"}}]})");
    AssetChecker checker(*engine);
    // A warning is not an error: the list stays empty though the label was complained about.
    EXPECT_EQ(checker.CheckAll(), std::vector<std::string>{});
    ASSERT_EQ(checker.warnings().size(), 1u);
    const std::string& line = checker.warnings()[0];
    EXPECT_EQ(line.rfind(dir.str() + "/resources/Labelled.json: warning: ", 0), 0u) << line;
    EXPECT_NE(line.find("Switch label \"a label far too long\" is too long"), std::string::npos);
}

TEST_F(DataSchema, GoodFilesPassAndListenersCallWhatWasResolved) {
    // Two listeners in one list: the first gives an argument, the second names the class before
    // the operation.
    dir.Write("resources/Menu.json",
              MenuWith(R"({"target": "@/Manager", "method": "PressTimes", "arg": 3},
                          {"target": "@/Manager", "method": "Switch.Press"})"));
    dir.Write("scenes/0.json", R"({"objects": [{"template": "Menu", "position": [0, 1, 0]},
        {"name": "Garage", "scale": [1, 1, 1], "active": false, "layer": 3, "tag": "Untagged",
         "components": [{"type": "Switch", "enabled": false, "fields": {"presses": 2}}]}]})");
    dir.Write("resources/Fast.json", R"({"base": "Base", "name": "Fast", "patch": [
        {"at": "@/Wheel", "set": {"position": [1, 0, 0]}, "addChildren": [{"name": "Hub"}]},
        {"at": "@/Wheel", "component": "Switch", "enabled": false},
        {"at": "@", "removeComponent": "Switch", "addComponents": [{"type": "Switch"}]}]})");

    EXPECT_EQ(Check(), std::vector<std::string>{});

    const Template* menu = engine->assets().Load<Template>("Menu");
    ASSERT_NE(menu, nullptr);
    GameObject* copy = engine->Instantiate(*menu);
    ASSERT_NE(copy, nullptr);
    // The listeners run within Click, without a frame in between: PressTimes adds 3 and
    // Switch.Press adds 1 to a count that started at 0, giving 4.
    copy->transform().Find("Start")->gameObject().GetComponent<Button>()->Click();
    EXPECT_EQ(copy->transform().Find("Manager")->gameObject().GetComponent<Switch>()->presses, 4);
}

// One patch may reach several objects, and a field holding an object is merged key by key, so
// wheels share one setup and differ only where they differ.
TEST_F(DataSchema, PatchesReachSeveralObjectsAndMergeObjectFields) {
    dir.Write("resources/Axles.json", R"({"name": "Axles", "children": [
      {"name": "Front", "components": [{"type": "WheelCollider", "fields": {"radius": 0.3,
        "sidewaysFriction": {"extremumSlip": 0.35, "stiffness": 1.3}}}]},
      {"name": "Rear", "components": [{"type": "WheelCollider", "fields": {"radius": 0.3,
        "sidewaysFriction": {"extremumSlip": 0.35, "stiffness": 1.3}}}]}]})");
    // The first patch names two objects in its "at" list and the second names one. Both apply to
    // Rear, each to a different field.
    dir.Write("resources/Big Axles.json", R"({"base": "Axles", "patch": [
      {"at": ["@/Front", "@/Rear"], "component": "WheelCollider", "fields": {"radius": 0.45}},
      {"at": "@/Rear", "component": "WheelCollider", "fields": {"sidewaysFriction": {"stiffness": 2.4}}}]})");
    ASSERT_EQ(Check(), std::vector<std::string>{});

    const Template* t = engine->assets().Load<Template>("Big Axles");
    ASSERT_NE(t, nullptr);
    GameObject* axles = engine->Instantiate(*t);
    ASSERT_NE(axles, nullptr);
    auto* front = axles->transform().Find("Front")->gameObject().GetComponent<WheelCollider>();
    auto* rear = axles->transform().Find("Rear")->gameObject().GetComponent<WheelCollider>();
    EXPECT_FLOAT_EQ(front->radius(), 0.45f);
    EXPECT_FLOAT_EQ(rear->radius(), 0.45f);
    // Front keeps the base's 1.3, which shows that the second patch did not spill over to a wheel
    // it does not name.
    EXPECT_FLOAT_EQ(front->sidewaysFriction().stiffness, 1.3f);
    // The patch gives stiffness alone. Were the friction object replaced whole, extremumSlip would
    // not be sure to keep the base's 0.35.
    EXPECT_FLOAT_EQ(rear->sidewaysFriction().stiffness, 2.4f);
    EXPECT_FLOAT_EQ(rear->sidewaysFriction().extremumSlip, 0.35f) << "kept from the base";
}

// Particle presets are data read as strictly: only look fields, each of its own type.
TEST_F(DataSchema, ParticlePresetsTakeOnlyLookFieldsOfTheirType) {
    // maxParticles is a real field of ParticleSystem but not one a preset may set, so Wide is
    // refused for the field itself; Thick and Pale name allowed fields with wrong values. Cut
    // breaks off in the middle and so has no field to name.
    struct Case {
        const char* file;
        const char* text;
        const char* mustSay;
    } cases[] = {
        {"Wide", R"({"maxParticles": 5})", "field \"maxParticles\": not a look field"},
        {"Thick", R"({"burst": "many"})", "field \"burst\": expected an integer"},
        {"Pale", R"({"palette": [[1, 1, 1], "white"]})",
         "field \"palette\": [1]: expected a colour"},
        {"Cut", R"({"burst": )", "not a JSON object"},
    };
    for (const Case& c : cases)
        dir.Write(std::string("resources/Particles/") + c.file + ".particles", c.text);
    dir.Write("resources/Particles/Sparse.particles", R"({"burst": 3, "looping": false})");

    const std::vector<std::string> errors = Check();

    ASSERT_EQ(errors.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = std::string("Particles/") + c.file + ".particles";
        const std::string* line = LineAbout(errors, file);
        ASSERT_NE(line, nullptr) << "no error for " << file;
        EXPECT_NE(line->find(c.mustSay), std::string::npos) << *line;
    }
    auto* sparks = engine->CreateGameObject("Sparks")->AddComponent<ParticleSystem>();
    sparks->ApplyPreset("Sparse");
    EXPECT_EQ(sparks->burst, 3);
    EXPECT_FALSE(sparks->looping);
    // Wide asks for 5 particles. The call must not throw, and must leave the 300 that the
    // component had without any setting here.
    sparks->ApplyPreset("Wide");
    EXPECT_EQ(sparks->maxParticles, 300) << "a refused preset changes nothing";
}

}  // namespace
}  // namespace rh
