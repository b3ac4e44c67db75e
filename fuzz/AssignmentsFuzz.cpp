// The assignable keys through the command interface: any button id, context and command text
// (or none), read back, carried through the settings text, and run from the unit's key, all
// agreeing with a model of the assignments kept here.
#include "FuzzRig.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "orvexsdk/ControlSurfaceSuites.h"

using mackiefuzz::Fail;
using mackiefuzz::FuzzRig;
using mackiefuzz::Input;

namespace {

struct Assigned {
    std::u16string context;
    std::u16string command;
    bool operator==(const Assigned&) const = default;
};

// Code units as hex, for failure messages.
std::string Show(const std::u16string& text) {
    std::string out = "[";
    char unit[8];
    for (char16_t c : text) {
        std::snprintf(unit, sizeof unit, c < 0x80 && c >= 0x20 ? "%c" : "\\u%04X", static_cast<unsigned>(c));
        out += unit;
    }
    return out + "]";
}

// Known finding, left to the engine's owners: the settings text is UTF-8, so a code unit of a
// surrogate pair that has no partner (text no host should send, but nothing refuses it) comes
// back from the settings text as U+FFFD. The model expects that change instead of failing on it.
std::u16string ThroughSettingsText(const std::u16string& text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out += c;
            out += text[++i];
        } else {
            out += (c >= 0xD800 && c <= 0xDFFF) ? u'\uFFFD' : c;
        }
    }
    return out;
}

std::u16string UpToZero(const std::u16string& text) { return text.substr(0, text.find(u'\0')); }

// A button id names a key when it is decimal digits (any leading zeros) up to its first zero,
// of a value that fits 32 bits and is one of the listed keys.
std::optional<std::uint32_t> KeyOf(const std::u16string& id, const std::set<std::uint32_t>& keys) {
    const std::u16string digits = UpToZero(id);
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - u'0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    const auto key = static_cast<std::uint32_t>(value);
    if (keys.count(key) == 0) return std::nullopt;
    return key;
}

std::u16string Decimal(std::uint32_t value) {
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

class Keys {
public:
    Keys(FuzzRig& rig, const hostsim::SurfaceInterfaces& surface)
        : rig(rig), handle(surface.command), suite(rig.Plugin().CommandSuite()) {
        if (suite == nullptr || handle == nullptr) Fail("no command interface");
        std::uint32_t count = 0;
        if (suite->GetButtonCount(handle, &count) != errNone || count == 0) Fail("no assignable keys");
        for (std::uint32_t i = 0; i < count; ++i) {
            OrvexString id = nullptr;
            if (suite->GetButtonId(handle, i, &id) != errNone) Fail("GetButtonId failed");
            const std::u16string text = Take(id);
            std::uint32_t value = 0;
            for (char16_t c : text) {
                if (c < u'0' || c > u'9') Fail("a listed button id is not decimal");
                value = value * 10 + static_cast<std::uint32_t>(c - u'0');
            }
            keys.insert(value);
            order.push_back(value);
        }
        for (std::uint32_t key : keys) {
            if (const std::optional<Assigned> got = Get(Decimal(key))) model[key] = *got;
        }
    }

    std::optional<Assigned> Get(const std::u16string& id) {
        OrvexString idString = rig.Host().MakeString(id);
        OrvexString context = nullptr;
        OrvexString command = nullptr;
        const OrvexErr err = suite->GetAssignment(handle, &idString, &context, &command);
        rig.Host().Strings().Dispose(idString);
        if (err != errNone) {
            if (context != nullptr || command != nullptr) Fail("a failed GetAssignment handed out a string");
            return std::nullopt;
        }
        return Assigned{Take(context), Take(command)};
    }

    void Set(const std::u16string& id, const std::optional<std::u16string>& context,
             const std::optional<std::u16string>& command) {
        OrvexString idString = rig.Host().MakeString(id);
        OrvexString contextString = context ? rig.Host().MakeString(*context) : nullptr;
        OrvexString commandString = command ? rig.Host().MakeString(*command) : nullptr;
        const OrvexErr err = suite->SetAssignment(handle, &idString, &contextString, &commandString);
        for (OrvexString s : {idString, contextString, commandString})
            if (s != nullptr) rig.Host().Strings().Dispose(s);
        const std::optional<std::uint32_t> key = KeyOf(id, keys);
        if (!key) {
            if (err != errBadParameter) Fail("SetAssignment of an id that names no key answered " + std::to_string(err));
            return;
        }
        if (err != errNone) Fail("SetAssignment of a key failed: " + std::to_string(err));
        const std::u16string commandText = command ? UpToZero(*command) : std::u16string();
        if (commandText.empty())
            model.erase(*key);
        else
            model[*key] = Assigned{context ? UpToZero(*context) : std::u16string(), commandText};
    }

    // Every key reads back as the model says.
    void Check(const char* when) {
        for (std::uint32_t key : keys) {
            const std::optional<Assigned> got = Get(Decimal(key));
            const auto it = model.find(key);
            const bool agrees = it == model.end() ? !got.has_value() : (got && *got == it->second);
            if (!agrees) {
                Fail(std::string("key ") + std::to_string(key) + " disagrees with the model " + when + ": reads " +
                     (got ? Show(got->context) + " " + Show(got->command) : "unassigned") + ", model " +
                     (it != model.end() ? Show(it->second.context) + " " + Show(it->second.command) : "unassigned"));
            }
        }
    }

    // A press of the key on the unit runs exactly the modelled command, or none.
    void Press(std::uint32_t key) {
        rig.Session().ClearCommandsRun();
        rig.DeliverShort(FuzzRig::kMaster, 0x90, static_cast<std::uint8_t>(key & 0x7F), 0x7F);
        rig.DeliverShort(FuzzRig::kMaster, 0x90, static_cast<std::uint8_t>(key & 0x7F), 0x00);
        const auto runs = rig.Session().CommandsRun();
        const auto it = model.find(key);
        if (it == model.end()) {
            if (!runs.empty()) Fail("an unassigned key ran a command");
        } else if (runs.size() != 1 || runs[0].context != it->second.context || runs[0].commandId != it->second.command) {
            Fail("key " + std::to_string(key) + " ran other than its assignment");
        }
    }

    std::uint32_t KeyAt(std::size_t index) const { return order[index % order.size()]; }

    // What the settings text keeps of the assignments.
    void WentThroughSettingsText() {
        for (auto& [key, assigned] : model) {
            assigned.context = ThroughSettingsText(assigned.context);
            assigned.command = ThroughSettingsText(assigned.command);
        }
    }

private:
    std::u16string Take(OrvexString string) {
        if (string == nullptr) return {};
        std::u16string text = rig.Host().ReadString(string);
        rig.Host().Strings().Dispose(string);
        return text;
    }

    FuzzRig& rig;
    OrvexCommandHandle handle;
    const OrvexControlSurfaceCommandSuite1* suite;
    std::set<std::uint32_t> keys;
    std::vector<std::uint32_t> order;
    std::map<std::uint32_t, Assigned> model;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzRig& rig = FuzzRig::Get();
    Input in(data, size);
    const FuzzRig::Running& running = rig.BeginInput();
    const OrvexInstanceData instance = running.instance;
    const hostsim::SurfaceInterfaces surface = running.surface;
    Keys keys(rig, surface);
    int roundTrips = 0;
    for (int step = 0; step < 48 && !in.Empty(); ++step) {
        const std::uint8_t op = in.Byte();
        switch (op % 6) {
            case 0:
            case 1:
            case 2: {
                // The id of a listed key most of the time, any text otherwise.
                std::u16string id = (op & 0x80) ? in.Text(12) : Decimal(keys.KeyAt(in.Byte()));
                if (op & 0x40) id = std::u16string(1, u'0') + id;   // a leading zero still names the key
                std::optional<std::u16string> context;
                std::optional<std::u16string> command;
                if ((op & 0x08) == 0) context = in.Text(24);
                if ((op & 0x10) == 0) command = in.Text(24);
                keys.Set(id, context, command);
                break;
            }
            case 3:
                keys.Check("after changes");
                break;
            case 4: {
                // Through the settings text and back, as a host saving and reopening does (which
                // reconnects the chain: twice per input is enough).
                if (++roundTrips > 2) break;
                const hostsim::StringResult text = rig.Plugin().GetSettingsText(instance);
                if (text.result != errNone) Fail("GetSettings failed");
                if (rig.Plugin().SetSettingsText(instance, text.text) != errNone) Fail("written settings refused");
                keys.WentThroughSettingsText();
                keys.Check("after the settings text went round");
                break;
            }
            case 5:
                keys.Press(keys.KeyAt(in.Byte()));
                break;
        }
    }
    keys.Check("at the end");
    rig.EndInput(false);
    return 0;
}
