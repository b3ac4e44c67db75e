// The C tables of every suite the simulated host offers, and the registry through which their
// static functions find their Host (see Host.h, "Contexts").
#ifndef HOSTSIM_SRC_HOSTSUITES_H
#define HOSTSIM_SRC_HOSTSUITES_H

#include "hostsim/Host.h"
#include "orvexsdk/BasicSuite.h"
#include "orvexsdk/ControlSurfaceHostSuites.h"
#include "orvexsdk/StringSuite.h"
#include "orvexsdk/SuitesSuite.h"

namespace hostsim {

class HostSuites {
public:
    // Makes `host` the current Host and registers its reference and handles; throws
    // std::logic_error when another Host is current.
    static void Register(Host& host);
    static void Unregister(Host& host);

    static const OrvexBasicSuite& BasicTable();
    static const OrvexStringSuite1& StringTable();
    static const OrvexSuitesSuite2& SuitesTable();
    static const OrvexControlSurfaceHostSuite1& HostTable();
    static const OrvexControlSurfaceHostTransportSuite1& TransportTable();
    static const OrvexControlSurfaceHostMixerSuite1& MixerTable();
    static const OrvexControlSurfaceHostCommandSuite1& CommandTable();

    // The operations (public so the tables, built in the .cpp, can name them).
    struct Ops;
};

} // namespace hostsim

#endif
