// Settings text as a host hands back whatever it stored: SetSettings, GetSettings, a surface
// created from it, GetSettings again. A text that reads gives a text that reads again to the
// same settings; a refused text changes nothing.
#include "FuzzRig.h"

#include <string>

using mackiefuzz::Fail;
using mackiefuzz::FuzzRig;

namespace {

std::string Narrow(const std::u16string& text) {
    std::string narrow;
    for (char16_t c : text.substr(0, 300)) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

// The written text must read again, to itself.
void ExpectStable(FuzzRig& rig, OrvexInstanceData instance, const std::u16string& written, const char* when) {
    if (rig.Plugin().SetSettingsText(instance, written) != errNone)
        Fail(std::string("settings written ") + when + " do not read again: " + Narrow(written));
    const hostsim::StringResult again = rig.Plugin().GetSettingsText(instance);
    if (again.result != errNone || again.text != written)
        Fail(std::string("settings written ") + when + " read to other settings: " + Narrow(written) + " / " +
             Narrow(again.text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzRig& rig = FuzzRig::Get();
    // Stored settings may give a port any unit type; the unit then ignores what is not for it.
    rig.ExpectModelMismatch(true);
    // The first byte chooses how the rest becomes text: one byte per code unit (the texts of
    // the seed corpus), or two.
    std::u16string text;
    if (size > 0 && (data[0] & 1)) {
        for (std::size_t i = 1; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    } else {
        for (std::size_t i = 1; i < size; ++i) text.push_back(static_cast<char16_t>(data[i]));
    }
    const OrvexInstanceData instance = rig.NewInstance();
    const std::u16string before = rig.Plugin().GetSettingsText(instance).text;
    const OrvexErr result = rig.Plugin().SetSettingsText(instance, text);
    const hostsim::StringResult after = rig.Plugin().GetSettingsText(instance);
    if (after.result != errNone) Fail("GetSettings failed");
    if (result != errNone) {
        if (after.text != before) Fail("a refused text changed the settings");
    } else {
        ExpectStable(rig, instance, after.text, "after SetSettings");
        // The settings drive a surface (their units may be the virtual devices), and come back
        // with what the running surface adds.
        if (rig.Plugin().CreateSurface(instance).result != errNone) Fail("CreateSurface failed");
        rig.Pump();
        rig.Tick();
        const hostsim::StringResult running = rig.Plugin().GetSettingsText(instance);
        if (running.result != errNone) Fail("GetSettings failed with a surface");
        ExpectStable(rig, instance, running.text, "with a surface");
    }
    rig.EndRun(instance);
    return 0;
}
