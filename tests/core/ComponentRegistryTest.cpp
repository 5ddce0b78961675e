// A registry entry knows its class's fields, operations and bases; a registered base lends
// its fields and operations to the classes registered on it.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/assets/ComponentRegistry.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "tests/support/TestEngine.h"
#include "vehicle/MyCarController.h"

namespace rh {
namespace {

// Test component whose static Fields and Methods give the binders the names that data uses for its
// members. log is not bound as a field; it records which operations ran, and in what order.
class Lamp : public Behaviour {
public:
    int level = 0;
    std::string log;
    void On() { log += "lamp-on "; }
    void Dim(int n) { level -= n; }
    static void Fields(FieldBinder<Lamp>& f) { f("level", &Lamp::level); }
    static void Methods(MethodBinder<Lamp>& m) {
        m("On", &Lamp::On);
        m("Dim", &Lamp::Dim);
    }
};

// Just period, Blink and On are bound here. level and Dim have to come from Lamp, so a test can
// tell a lent member from one of its own.
class BlinkingLamp : public Lamp {
public:
    float period = 1.0f;
    void Blink() { log += "blink "; }
    void BlinkOn() { log += "blink-on "; }
    static void Fields(FieldBinder<BlinkingLamp>& f) { f("period", &BlinkingLamp::period); }
    static void Methods(MethodBinder<BlinkingLamp>& m) {
        m("Blink", &BlinkingLamp::Blink);
        m("On", &BlinkingLamp::BlinkOn);  // its own "On" wins over the base's
    }
};

// Every registered class, made and asked: it is a kind of each entry whose class it really
// derives from, and of no other; and it takes every field and operation of its bases.
TEST(ComponentRegistry, EveryClassKnowsItsBasesAndTakesTheirFields) {
    auto engine = test::MakeEngine();
    const ComponentRegistry& r = engine->registry();
    const std::vector<const ComponentRegistry::Entry*> all = r.All();
    int derived = 0;
    for (const ComponentRegistry::Entry* e : all) {
        if (!e->make) continue;  // a base the files never name
        SCOPED_TRACE(e->name);
        const std::unique_ptr<Behaviour> made = e->make();
        for (const ComponentRegistry::Entry* base : all) {
            // Compares what the registration claims with what the made object really is. An entry
            // that left out a base, or listed a wrong one, fails here with both names shown.
            EXPECT_EQ(e->IsA(base->type), base->isInstance(*made)) << "as " << base->name;
            // An entry is also a kind of itself, so it is skipped to leave just the real bases.
            if (base == e || !e->IsA(base->type)) continue;
            ++derived;
            for (const auto& field : base->fields)
                EXPECT_TRUE(e->fields.count(field.first)) << base->name << "." << field.first;
            for (const auto& op : base->operations)
                EXPECT_NE(e->FindOperation(op.first), nullptr) << base->name << "." << op.first;
        }
    }
    // Guards against loops that compared nothing: without a single derived pair the checks on
    // fields and operations would pass unseen.
    EXPECT_GT(derived, 0);
    EXPECT_TRUE(r.Find("OnlineMyCarController")->IsA<MyCarController>());
    EXPECT_TRUE(r.Find("CapsuleCollider")->IsA<Collider>()) << "a base's base";
}

// A base registered after the class would lend it nothing.
TEST(ComponentRegistry, ABaseMustBeRegisteredFirst) {
    ComponentRegistry r;
    // The inner parentheses keep the comma between the template arguments from splitting the
    // macro's arguments. Lamp is not in this new registry, hence the throw.
    EXPECT_THROW((r.Register<BlinkingLamp, Lamp>("BlinkingLamp")), std::logic_error);
}

TEST(ComponentRegistry, ARegisteredBaseLendsFieldsAndOperations) {
    auto engine = test::MakeEngine();
    ComponentRegistry& r = engine->registry();
    r.Register<Lamp>("Lamp");
    r.Register<BlinkingLamp, Lamp>("BlinkingLamp");
    const ComponentRegistry::Entry* e = r.Find("BlinkingLamp");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsA<Lamp>());
    EXPECT_FALSE(r.Find("Lamp")->IsA<BlinkingLamp>());
    EXPECT_EQ(r.Find("Lamp")->FindOperation("Blink"), nullptr);

    GameObject* go = engine->CreateGameObject("Lamp");
    auto* lamp = go->AddComponent<BlinkingLamp>();
    BindContext ctx;
    ctx.engine = engine.get();
    // level is bound by Lamp and period by BlinkingLamp, so one Bind call on the derived entry has
    // to fill both.
    e->Bind(*lamp, nlohmann::json{{"level", 5}, {"period", 0.5}}, ctx);
    EXPECT_EQ(lamp->level, 5);
    EXPECT_FLOAT_EQ(lamp->period, 0.5f);

    // prepare checks the argument and returns a callable, which is then run on the lamp. Null
    // stands for no argument, and On reaches BlinkOn, so the log opens with blink-on and not
    // lamp-on.
    for (const char* op : {"On", "Blink"}) e->FindOperation(op)->prepare(nullptr, ctx)(*lamp);
    // Dim is lent by Lamp and takes 2 from the bound level of 5, leaving 3.
    e->FindOperation("Dim")->prepare(2, ctx)(*lamp);
    EXPECT_EQ(lamp->log, "blink-on blink ");
    EXPECT_EQ(lamp->level, 3);
    EXPECT_EQ(r.EntryOf(*lamp), e);
}

TEST(ComponentRegistry, OperationsCheckTheirArgumentBeforeTheCall) {
    auto engine = test::MakeEngine();
    engine->registry().Register<Lamp>("Lamp");
    const ComponentRegistry::Entry* e = engine->registry().Find("Lamp");
    BindContext ctx;
    ctx.engine = engine.get();
    struct Case {
        const char* op;
        nlohmann::json arg;
        const char* error;
    } cases[] = {
        {"On", 1, "takes no argument"},
        {"Dim", nullptr, "needs an argument"},
        {"Dim", "two", "expected an integer, got a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        try {
            // The prepared call is not run: the error has to come from prepare itself, before the
            // component is touched.
            e->FindOperation(c.op)->prepare(c.arg, ctx);
            ADD_FAILURE() << "accepted";
        } catch (const BindError& err) {
            EXPECT_NE(std::string(err.what()).find(c.error), std::string::npos) << err.what();
        }
    }
}

}  // namespace
}  // namespace rh
