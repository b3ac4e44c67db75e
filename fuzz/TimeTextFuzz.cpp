// The host's time text in every display format (and any format number): whatever the text,
// the master's ten digits get only what its display can show.
#include "FuzzRig.h"

#include "orvexsdk/ControlSurfaceSuites.h"

using mackiefuzz::Fail;
using mackiefuzz::FuzzRig;
using mackiefuzz::Input;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzRig& rig = FuzzRig::Get();
    Input in(data, size);
    const hostsim::SurfaceInterfaces surface = rig.BeginInput().surface;
    const OrvexControlSurfaceTransportSuite1* transport = rig.Plugin().TransportSuite();
    if (transport == nullptr || surface.transport == nullptr) Fail("no transport interface");
    for (int round = 0; round < 8 && !in.Empty(); ++round) {
        const std::uint32_t fuzzedFormat = in.U32();
        const bool noString = (fuzzedFormat & 0x100) != 0 && (fuzzedFormat & 0xFF) == 0;
        const std::u16string text = in.Text(48);
        for (std::uint32_t format : {0u, 1u, 2u, 3u, 4u, 5u, fuzzedFormat}) {
            OrvexString string = noString ? nullptr : rig.Host().MakeString(text);
            transport->SetTimeDisplay(surface.transport, format, noString ? nullptr : &string);
            if (string != nullptr) rig.Host().Strings().Dispose(string);
            rig.Tick();
        }
    }
    rig.EndInput(false);
    return 0;
}
