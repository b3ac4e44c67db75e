// What a master and an extender put on their cables, in any order and form: short messages
// (mostly with a status byte, sometimes any three bytes as a driver may pack them), system
// exclusive whole, cut short or with the units' header, interleaved with update ticks, host
// changes, suspends, reconfigurations and message pumps.
#include "FuzzRig.h"

using mackiefuzz::Bytes;
using mackiefuzz::FuzzRig;
using mackiefuzz::Input;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzRig& rig = FuzzRig::Get();
    Input in(data, size);
    const OrvexInstanceData instance = rig.BeginInput().instance;
    bool chainChanged = false;
    for (int step = 0; step < 160 && !in.Empty(); ++step) {
        const std::uint8_t op = in.Byte();
        const std::size_t unit = (op & 1) ? FuzzRig::kExtender : FuzzRig::kMaster;
        switch ((op >> 1) % 8) {
            case 0:
            case 1: {
                // Units send on channel 1: notes (keys), controllers (V-pots, jog), pitch bend
                // (faders); the rest of the status range now and then.
                static const std::uint8_t statuses[] = {0x90, 0x90, 0xB0, 0xE0, 0xE8, 0x80, 0xD0, 0xF8};
                const std::uint8_t status = (op & 0x80) ? static_cast<std::uint8_t>(in.Byte() | 0x80)
                                                        : statuses[(op >> 4) & 7];
                const std::uint8_t d1 = in.Byte() & 0x7F;
                const std::uint8_t d2 = in.Byte() & 0x7F;
                rig.DeliverShort(unit, status, d1, d2);
                break;
            }
            case 2: {
                const std::uint8_t b0 = in.Byte();
                const std::uint8_t b1 = in.Byte();
                rig.DeliverShort(unit, b0, b1, in.Byte());
                break;
            }
            case 3:
            case 4: {
                // System exclusive: with the units' header (connection messages, replies) or
                // any; F7 at the end unless it was cut short.
                static const std::uint8_t models[] = {0x14, 0x15, 0x10, 0x11};
                const Bytes header{0xF0, 0x00, 0x00, 0x66, models[(op >> 4) & 3]};
                Bytes message(header.begin(), header.begin() + ((op >> 1) % 8 == 4 ? 5 : 1));
                for (std::uint8_t b : in.Some(40)) message.push_back(b & 0x7F);
                if ((op & 0x80) == 0) message.push_back(0xF7);
                rig.DeliverSysex(unit, message);
                break;
            }
            case 5:
                for (int t = 0; t <= (op >> 4) % 4; ++t) rig.Tick();
                break;
            case 6: {
                const std::uint8_t kind = in.Byte();
                rig.HostChange(kind, in.U32());
                break;
            }
            case 7:
                switch ((op >> 4) % 4) {
                    case 0:
                        rig.Plugin().Suspend(instance);
                        rig.Tick();
                        rig.Plugin().Resume(instance);
                        break;
                    case 1:
                        rig.Plugin().SetSettingsText(instance, rig.ChainText());   // the same chain again
                        chainChanged = true;
                        break;
                    default:
                        rig.Pump();
                        break;
                }
                break;
        }
        rig.SendReplies();
    }
    rig.EndInput(chainChanged);
    return 0;
}
