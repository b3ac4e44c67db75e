// The plug-in's names for the protocol's numbers (keys and LEDs, status bytes, controllers,
// system-exclusive commands, model bytes), as every test area uses them:
// `using namespace mackietest::names;`.
#ifndef MACKIE_TESTS_PROTOCOLNAMES_H
#define MACKIE_TESTS_PROTOCOLNAMES_H

#include "MackieNotes.h"

namespace mackietest::names {

namespace note = mackiecontroller::protocol::note;
namespace status = mackiecontroller::protocol::status;
namespace cc = mackiecontroller::protocol::cc;
namespace sysex = mackiecontroller::protocol::sysex;
using mackiecontroller::kModelLogicControl;
using mackiecontroller::kModelLogicControlXT;
using mackiecontroller::kModelMackieControl;
using mackiecontroller::kModelMackieControlXT;
using mackiecontroller::protocol::kMeterOnLcd;
using mackiecontroller::protocol::kMeterPeakHold;
using mackiecontroller::protocol::kMeterSignalLed;
using mackiecontroller::protocol::kSysexEnd;
using mackiecontroller::protocol::kSysexStart;
using mackiecontroller::protocol::StripNote;

} // namespace mackietest::names

#endif
