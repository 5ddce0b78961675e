/*
 * Turns JSON templates into live objects and checks that component fields arrive as the right
 * typed values, or that a bad field stops the whole spawn. Both tests go through Spawn, which
 * parses the text, wraps it in a Template with a fixed path and has the scene's engine instantiate
 * it. Success is read back through the component getters. Failure shows as a null object plus a
 * log line that holds both the complaint and the template's path.
 */
#include <gtest/gtest.h>

#include "platform/assets/Template.h"
#include "platform/physics/HingeJoint.h"
#include "platform/physics/RangeSensor.h"
#include "platform/physics/WheelCollider.h"
#include "tests/physics/PhysicsTestKit.h"

namespace rh {
namespace {

using test::PhysicsScene;

// The JSON must be well formed, since parse throws on bad syntax. A bad field value instead comes
// back as a null pointer, with the reason in the engine's log.
GameObject* Spawn(PhysicsScene& s, const char* json) {
    Template t("Test/Physics", nlohmann::json::parse(json));
    return s.engine().Instantiate(t);
}

TEST(PhysicsFields, TemplatesSetTheWholeValueTypes) {
    PhysicsScene s;
    GameObject* go = Spawn(s, R"({"name": "Car", "components": [
        {"type": "Rigidbody", "fields": {"mass": 1200, "centerOfMass": [0, -0.3, 0.1]}},
        {"type": "BoxCollider", "fields": {"size": [2, 1, 4], "center": [0, 0.5, 0]}},
        {"type": "WheelCollider", "fields": {
            "radius": 0.45,
            "suspensionSpring": {"spring": 30000, "damper": 4000},
            "forwardFriction": [0.5, 1.2, 0.9, 0.6, 1.1],
            "sidewaysFriction": {"extremumSlip": 0.3, "stiffness": 1.5}}},
        {"type": "HingeJoint", "fields": {"axis": [0, 0, 1], "useLimits": true,
            "limits": {"min": -14, "max": 14}, "spring": [60000, 20000, 0]}},
        {"type": "RangeSensor", "fields": {"range": 2.5, "layerMask": 1, "tags": ["Coin"]}}]})");
    // This stops the test on null, because the lines below dereference go. The last log line then
    // says which field was refused.
    ASSERT_NE(go, nullptr) << s.engine().log().Lines().back().text;
    EXPECT_FLOAT_EQ(go->GetComponent<Rigidbody>()->mass(), 1200.0f);
    EXPECT_EQ(go->GetComponent<Rigidbody>()->centerOfMass(), Vector3(0, -0.3f, 0.1f));
    EXPECT_EQ(go->GetComponent<BoxCollider>()->size(), Vector3(2, 1, 4));
    auto* w = go->GetComponent<WheelCollider>();
    EXPECT_FLOAT_EQ(w->radius(), 0.45f);
    // The template names spring and damper alone, so the third number stays at its default of 0.5.
    EXPECT_EQ(w->suspensionSpring(), (JointSpring{30000, 4000, 0.5f})) << "target kept";
    EXPECT_EQ(w->forwardFriction(), (WheelFrictionCurve{0.5f, 1.2f, 0.9f, 0.6f, 1.1f}));
    // Keys left out keep their defaults.
    EXPECT_EQ(w->sidewaysFriction(), (WheelFrictionCurve{0.3f, 1.0f, 0.5f, 0.75f, 1.5f}));
    auto* h = go->GetComponent<HingeJoint>();
    EXPECT_EQ(h->limits(), (JointLimits{-14, 14}));
    // The array form gives all three numbers, so here the third really becomes 0.
    EXPECT_EQ(h->spring(), (JointSpring{60000, 20000, 0}));
    EXPECT_EQ(go->GetComponent<RangeSensor>()->tags(), std::vector<std::string>{"Coin"});
}

TEST(PhysicsFields, BadValuesNameTheFieldAndSpawnNothing) {
    struct Case {
        const char* component;
        const char* fields;
        const char* mentions;
    } cases[] = {
        {"WheelCollider", R"({"sidewaysFriction": {"extremumSlip": "high"}})", "sidewaysFriction"},
        {"WheelCollider", R"({"forwardFriction": [1, 2, 3]})", "array of 5"},
        {"WheelCollider", R"({"forwardFriction": {"extremum": 1}})", "unknown key \"extremum\""},
        {"WheelCollider", R"({"forwardFriction": {"extremumSlip": 0}})",
         "extremumSlip must be above 0"},
        {"WheelCollider", R"({"suspensionSpring": {"spring": -1}})", "must not be negative"},
        {"HingeJoint", R"({"limits": {"min": 10, "max": -10}})", "min is above max"},
        {"BoxCollider", R"({"size": "big"})", "size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields);
        // A fresh scene for each case keeps its log apart, so a complaint from an earlier case
        // can't satisfy this one.
        PhysicsScene s;
        std::string json = std::string(R"({"name": "Bad", "components": [{"type": ")") +
                           c.component + R"(", "fields": )" + c.fields + "}]}";
        EXPECT_EQ(Spawn(s, json.c_str()), nullptr);
        bool named = false;
        // One single line must hold both the expected words and the template's path. Two lines
        // with one half each would not count.
        for (const auto& line : s.engine().log().Lines())
            if (line.text.find(c.mentions) != std::string::npos &&
                line.text.find("Test/Physics") != std::string::npos)
                named = true;
        EXPECT_TRUE(named);
    }
}

}  // namespace
}  // namespace rh
