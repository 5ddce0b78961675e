/*
 * Checks the packet format from both ends: messages from Filled are encoded and decoded again for
 * each type that has a schema, then cut short and lengthened to see the decoder refuse them.
 * EventWith and StateWith write packets field by field with WireWriter, which gives the decoder
 * bad values to judge. The last tests hold Encode to the decoder's limits and check that a
 * rotation off unit length is normalized on the way in. The tests share no state; their list of
 * types comes from NetMessage::Schema by way of AllTypes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "platform/net/NetMessage.h"
#include "platform/net/WireLimits.h"
#include "platform/net/WireWriter.h"

namespace rh {
namespace {

// Every number differs from the others, so a field decoded into another's place shows.
NetMessage Filled(MsgType type) {
    // All fields are set whatever the type, since the schema decides which of them a type carries.
    // A new field needs a value here, or its round trip would only compare defaults.
    NetMessage m;
    m.type = type;
    m.actor = 2;
    m.viewId = 200001;
    m.number = 7;
    m.master = 1;
    m.scene = 3;
    m.code = 6;
    m.target = NetTarget::All;
    m.flags = NetMessage::kFlagOpen | NetMessage::kFlagCreated;
    m.name = "ChangeColor";
    m.version = "1";
    m.path = "Cars/Online/3";
    m.reason = "no open room";
    m.address = "10.0.0.7:27850";
    m.webAddress = "10.0.0.7:27852";
    m.ticket = "0123456789abcdef0123456789abcdef";
    // A negative number and the largest 32-bit one with a string between them: a lost sign, a
    // narrowed integer or a misread string length would change the decoded list.
    m.payload = {std::int32_t{-5}, std::string("Driver"), std::int32_t{INT32_MAX}};
    m.actors = {1, 2};
    m.state.time = 12345;
    m.state.position = {1.5f, -2.0f, 300.25f};
    // The dot product check in the round trip needs a rotation of length one, and the decoder
    // refuses rotations too far from it.
    m.state.rotation = glm::normalize(glm::quat(0.9f, 0.1f, 0.3f, 0.0f));
    m.state.velocity = {0.0f, 1.0f, 20.0f};
    m.state.angularVelocity = {0.5f, 0.0f, -0.5f};
    return m;
}

std::vector<MsgType> AllTypes() {
    std::vector<MsgType> types;
    // The type is one byte on the wire, so 0 to 255 covers each possible value. A type counts as
    // known when Schema has an entry for it, so a new one joins the tests without being listed.
    for (int t = 0; t < 256; ++t) {
        if (NetMessage::Schema(static_cast<MsgType>(t))) types.push_back(static_cast<MsgType>(t));
    }
    return types;
}

TEST(WireFormat, EveryTypeRoundTripsTheFieldsItCarries) {
    // Adding or removing a type must change this number too. It also keeps the loop below from
    // passing with nothing checked if Schema knew no types.
    ASSERT_EQ(AllTypes().size(), 33u);
    for (MsgType type : AllTypes()) {
        SCOPED_TRACE(NetMessage::TypeName(type));
        const NetMessage sent = Filled(type);
        const auto bytes = sent.Encode();
        // An empty result is how Encode reports a refusal.
        ASSERT_FALSE(bytes.empty());
        std::string error;
        const auto got = NetMessage::Decode(bytes.data(), bytes.size(), &error);
        ASSERT_TRUE(got) << error;
        EXPECT_EQ(got->type, type);
        const auto schema = NetMessage::Schema(type);
        // Fields outside the type's schema are not compared, because the packet does not carry
        // them.
        for (NetField f : *schema) {
            switch (f) {
                case NetField::Actor:
                    EXPECT_EQ(got->actor, 2);
                    break;
                case NetField::ViewId:
                    EXPECT_EQ(got->viewId, 200001);
                    break;
                case NetField::Number:
                    EXPECT_EQ(got->number, 7);
                    break;
                case NetField::Master:
                    EXPECT_EQ(got->master, 1);
                    break;
                case NetField::Scene:
                    EXPECT_EQ(got->scene, 3);
                    break;
                case NetField::Code:
                    EXPECT_EQ(got->code, 6);
                    break;
                case NetField::Target:
                    EXPECT_EQ(got->target, NetTarget::All);
                    break;
                case NetField::Flags:
                    EXPECT_EQ(got->flags, sent.flags);
                    break;
                case NetField::Name:
                    EXPECT_EQ(got->name, "ChangeColor");
                    break;
                case NetField::Version:
                    EXPECT_EQ(got->version, "1");
                    break;
                case NetField::Path:
                    EXPECT_EQ(got->path, "Cars/Online/3");
                    break;
                case NetField::Reason:
                    EXPECT_EQ(got->reason, "no open room");
                    break;
                case NetField::Address:
                    EXPECT_EQ(got->address, "10.0.0.7:27850");
                    break;
                case NetField::WebAddress:
                    EXPECT_EQ(got->webAddress, "10.0.0.7:27852");
                    break;
                case NetField::Ticket:
                    EXPECT_EQ(got->ticket, sent.ticket);
                    break;
                case NetField::Payload:
                    EXPECT_EQ(got->payload, sent.payload);
                    break;
                case NetField::Actors:
                    EXPECT_EQ(got->actors, sent.actors);
                    break;
                case NetField::Time:
                    EXPECT_EQ(got->state.time, 12345);
                    break;
                case NetField::Position:
                    EXPECT_EQ(got->state.position, sent.state.position);
                    break;
                case NetField::Velocity:
                    EXPECT_EQ(got->state.velocity, sent.state.velocity);
                    break;
                case NetField::AngularVelocity:
                    EXPECT_EQ(got->state.angularVelocity, sent.state.angularVelocity);
                    break;
                case NetField::Rotation:
                    // Decoding normalizes the rotation, so its components may differ in the last
                    // bits. For two unit quaternions the dot product is 1 only when they are
                    // equal.
                    EXPECT_NEAR(glm::dot(got->state.rotation, sent.state.rotation), 1.0f, 1e-6f);
                    break;
            }
        }
    }
}

TEST(WireFormat, EveryTruncationAndAnyTrailingByteIsRejected) {
    for (MsgType type : AllTypes()) {
        SCOPED_TRACE(NetMessage::TypeName(type));
        auto bytes = Filled(type).Encode();
        // Stops one byte short of the full packet: a 4-byte packet is tried at 0, 1, 2 and 3
        // bytes. This holds only while no type has an optional tail.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            EXPECT_FALSE(NetMessage::Decode(bytes.data(), n)) << "prefix of " << n << " bytes";
        }
        // The packet is complete before this byte, so the error must name the extra byte and not
        // some field.
        bytes.push_back(0);
        std::string error;
        EXPECT_FALSE(NetMessage::Decode(bytes.data(), bytes.size(), &error));
        EXPECT_NE(error.find("trailing bytes"), std::string::npos) << error;
    }
}

// Builds a RaiseEvent or State packet by hand, so fields can hold what Encode would refuse.
std::vector<std::uint8_t> EventWith(const std::function<void(WireWriter&)>& payload) {
    // The fixed head is valid, so a refusal comes from what the callback writes: a count byte,
    // then for each value a tag byte and its data.
    WireWriter w;
    w.U8(static_cast<std::uint8_t>(MsgType::RaiseEvent));
    w.U8(1);  // code
    w.U8(0);  // others
    payload(w);
    return w.Take();
}

// Writes a whole State packet: the type byte, two integers and 13 floats, 1 + 8 + 52 = 61 bytes.
// With a valid position and rotation it decodes, so a refusal is due to the arguments.
std::vector<std::uint8_t> StateWith(float x, glm::quat q) {
    WireWriter w;
    w.U8(static_cast<std::uint8_t>(MsgType::State));
    w.I32(100001);
    w.I32(0);
    w.F32(x), w.F32(0), w.F32(0);
    // The wire order is x, y, z, w, while the glm::quat constructor used by the callers takes w
    // first.
    w.F32(q.x), w.F32(q.y), w.F32(q.z), w.F32(q.w);
    for (int i = 0; i < 6; ++i) w.F32(0);
    return w.Take();
}

TEST(WireFormat, MistypedOversizedAndOutOfRangeFieldsAreRejectedWithTheReason) {
    const glm::quat unit(1, 0, 0, 0);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    };
    const std::string tooLong(WireLimits::kMaxStringBytes + 1, 'x');
    // Each reason is a part of the error text that must appear. The oversized packet is only
    // filler bytes, so its size has to be judged before its content.
    const std::vector<Case> cases = {
        {"empty", {}, "empty packet"},
        {"unknown type", {200}, "unknown message type"},
        {"unknown payload tag", EventWith([](WireWriter& w) { w.U8(1), w.U8(9), w.I32(0); }),
         "unknown payload tag"},
        {"too many values", EventWith([](WireWriter& w) {
             // The count is one over the limit, and the loop's <= writes that many values too. The
             // packet is complete, so it cannot be refused as truncated instead.
             w.U8(WireLimits::kMaxPayloadValues + 1);
             for (std::size_t i = 0; i <= WireLimits::kMaxPayloadValues; ++i) w.U8(1), w.I32(0);
         }),
         "too many payload values"},
        {"string too long", EventWith([&](WireWriter& w) { w.U8(1), w.U8(2), w.String(tooLong); }),
         "string too long"},
        {"string shorter than its length",
         EventWith([](WireWriter& w) { w.U8(1), w.U8(2), w.U16(10), w.U8('a'); }), "truncated"},
        {"unknown target",
         {static_cast<std::uint8_t>(MsgType::RaiseEvent), 1, 2, 0},
         "unknown target"},
        {"unknown flags",
         {static_cast<std::uint8_t>(MsgType::SetRoomFlags), 0x80},
         "unknown flag bits"},
        {"NaN position", StateWith(std::numeric_limits<float>::quiet_NaN(), unit),
         "non-finite float"},
        {"infinite position", StateWith(std::numeric_limits<float>::infinity(), unit),
         "non-finite float"},
        {"far position", StateWith(2.0e6f, unit), "vector out of range"},
        {"zero rotation", StateWith(0, glm::quat(0, 0, 0, 0)), "rotation not a unit quaternion"},
        {"oversized packet", std::vector<std::uint8_t>(WireLimits::kMaxPacketBytes + 1, 1),
         "packet too large"},
    };
    for (const Case& c : cases) {
        std::string error;
        // For the empty case data() may be null, so the decoder has to look at the size before it
        // reads a byte.
        EXPECT_FALSE(NetMessage::Decode(c.bytes.data(), c.bytes.size(), &error)) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

TEST(WireFormat, EncodeRefusesWhatTheDecoderWouldReject) {
    NetMessage event;
    event.type = MsgType::RaiseEvent;
    // Fills the payload to exactly the limit, which must still encode; the one value added
    // afterwards tips it over.
    for (std::size_t i = 0; i < WireLimits::kMaxPayloadValues; ++i) event.payload.emplace_back(1);
    EXPECT_FALSE(event.Encode().empty());
    event.payload.emplace_back(1);
    std::string error;
    EXPECT_TRUE(event.Encode(&error).empty());
    EXPECT_NE(error.find("too many payload values"), std::string::npos);

    NetMessage rpc;
    rpc.type = MsgType::Rpc;
    // Names have their own limit, and one byte more is enough. No error string is passed here, so
    // the empty result alone shows the refusal.
    rpc.name = std::string(WireLimits::kMaxNameBytes + 1, 'n');
    EXPECT_TRUE(rpc.Encode().empty());

    NetMessage state;
    state.type = MsgType::State;
    state.state.velocity.x = std::nanf("");
    EXPECT_TRUE(state.Encode().empty());
}

TEST(WireFormat, DecodedRotationsAreUnitLength) {
    // Length 1.2 is within what the decoder accepts, unlike the zero rotation above, and is scaled
    // back: w goes from 1.2 to 1.
    const auto bytes = StateWith(0, glm::quat(1.2f, 0, 0, 0));
    const auto m = NetMessage::Decode(bytes.data(), bytes.size());
    ASSERT_TRUE(m);
    EXPECT_NEAR(glm::length(m->state.rotation), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace rh
