// The four surface-side suites: routing to the surface, the defaults of what it does not
// implement, and booleans normalised at the boundary.
#include <gtest/gtest.h>

#include "ProtocolNames.h"
#include "Rig.h"

namespace {

using namespace mackietest::names;
using mackietest::Rig;

// With no units added, the surface still hands out all three interfaces, and the ControlSurface
// suite answers its generic queries with fixed defaults.
TEST(SurfaceSuites, InterfacesAreReachedThroughTheControlSurfaceSuite) {
    Rig rig;
    rig.Start();
    const hostsim::SurfaceInterfaces& s = rig.Surface();
    EXPECT_NE(nullptr, s.transport);
    EXPECT_NE(nullptr, s.mixer);
    EXPECT_NE(nullptr, s.command);

    const OrvexControlSurfaceSuite1* suite = rig.Plugin().SurfaceSuite();
    // A non-null sentinel, so the check proves that GetOtherInterface wrote null.
    void* other = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(errNone, suite->GetOtherInterface(s.surface, &other));
    EXPECT_EQ(nullptr, other);
    // The value 7 is a sentinel; the property must be overwritten with 0.
    std::uint32_t property = 7;
    EXPECT_EQ(errNone, suite->GetU32Property(s.surface, &property));
    EXPECT_EQ(0u, property);
    const hostsim::StringResult name = rig.Plugin().SurfaceName(s);
    EXPECT_EQ(errNone, name.result);
    EXPECT_EQ(u"MackieControlSurface", name.text);
    EXPECT_EQ(errNone, suite->UpdateTick(s.surface));
    EXPECT_EQ(errBadParameter, suite->UpdateTick(nullptr)) << "a null handle never reaches a surface";
}

TEST(SurfaceSuites, UnimplementedOperationsAnswerTheirDefaults) {
    Rig rig;
    rig.Start();
    const hostsim::SurfaceInterfaces& s = rig.Surface();
    const OrvexControlSurfaceTransportSuite1* transport = rig.Plugin().TransportSuite();
    // These transport entries are not implemented by the surface and answer errNotImplemented
    // whatever flag they are passed.
    EXPECT_EQ(errNotImplemented, transport->TransportSlot1(s.transport, 1));
    EXPECT_EQ(errNotImplemented, transport->TransportSlot6(s.transport, 1));
    EXPECT_EQ(errNotImplemented, transport->TransportSlot7(s.transport, 0));
    // Mixer entries 8 and 9 always succeed, although the surface has no such operations.
    const OrvexControlSurfaceMixerSuite1* mixer = rig.Plugin().MixerSuite();
    EXPECT_EQ(errNone, mixer->MixerSlot9(s.mixer, 1, 2, 1));
    EXPECT_EQ(errNone, mixer->MixerSlot10(s.mixer, 1, 2, 3, 0.5f));
}

// SetPlaying gets 0x02 rather than 1, and the Play LED must light as it would for any true value;
// 0x00 must turn it off again.
TEST(SurfaceSuites, AnyNonZeroBoolByteIsTrue) {
    Rig rig;
    mackietest::EmulatedUnit& unit = rig.AddUnit(kModelMackieControl);
    rig.Start();
    const OrvexControlSurfaceTransportSuite1* transport = rig.Plugin().TransportSuite();
    EXPECT_EQ(errNone, transport->SetPlaying(rig.Surface().transport, 0x02));
    EXPECT_EQ(mcu::LedState::On, unit.Led(note::kPlay)) << unit.Render();
    EXPECT_EQ(errNone, transport->SetPlaying(rig.Surface().transport, 0x00));
    EXPECT_EQ(mcu::LedState::Off, unit.Led(note::kPlay)) << unit.Render();
}

} // namespace
