// Helpers of the settings tests: the host's side of the command interface (host strings made
// for each call and disposed after it, results read and disposed as the host owns them), and
// settings texts built from property lists.
#ifndef MACKIE_TESTS_SETTINGS_SUPPORT_H
#define MACKIE_TESTS_SETTINGS_SUPPORT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Rig.h"
#include "hostsim/Text.h"
#include "vekcore/PropList.h"

namespace settingstest {

using vekcore::proplist::PropList;

// The identity request a unit gets whenever its output port is opened.
inline const mackietest::Bytes kIdentityRequest{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};

// A string argument the host passes: text, or no string at all (a null pointer).
using Arg = std::optional<std::u16string>;

struct Answer {
    OrvexErr result = errNone;
    std::u16string text;
};

struct AssignmentAnswer {
    OrvexErr result = errNone;
    std::optional<std::u16string> context;   // set when the plug-in made a context string
    std::optional<std::u16string> command;   // set when the plug-in made a command string
};

// Everything the host reaches through "ORVEXSDK ControlSurface Command Suite" for the rig's
// surface.
class CommandKeys {
public:
    explicit CommandKeys(mackietest::Rig& rig);

    OrvexErr Count(std::uint32_t& count) const;
    std::uint32_t Count() const;
    Answer Id(std::uint32_t index) const;
    Answer Name(const Arg& id) const;
    OrvexErr Set(const Arg& id, const Arg& context, const Arg& command) const;
    // askContext false passes a null context out argument.
    AssignmentAnswer Get(const Arg& id, bool askContext = true) const;

private:
    OrvexString Make(const Arg& text) const;
    void Dispose(OrvexString string) const;
    std::optional<std::u16string> Take(OrvexString string) const;

    mackietest::Rig& rig;
};

// The settings text of a property list, as the host stores it.
std::u16string Text(const PropList& settings);
// The property list of a settings text; an empty list (and a test failure) when it does not read.
PropList Parse(const std::u16string& text);

// One unit list: its ports and, unless absent, its "devtype".
PropList UnitList(const mackietest::EmulatedUnit& unit, std::optional<std::int32_t> devtype);
// "PortConfiguration" with "devcnt" = count and the given "devN" lists.
PropList PortConfiguration(std::int32_t count, const std::vector<std::pair<std::string, PropList>>& units);
// Settings holding these two lists; a list left empty is left out.
PropList Settings(const PropList& ports, const PropList& assignments = PropList());

// UTF-8 for failure messages.
inline std::string U8(const std::u16string& text) { return hostsim::Utf8(text); }
std::string Describe(const AssignmentAnswer& answer);

// How many of the messages are the identity request.
std::size_t IdentityRequests(const std::vector<mackietest::Bytes>& messages);

} // namespace settingstest

#endif
