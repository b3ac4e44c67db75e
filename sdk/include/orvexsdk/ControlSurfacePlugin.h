/* The plug-in's side of loading: EntryPoint, the five module functions it hands back, and
 * "ORVEXSDK ControlSurfacePlugin Suite" version 1, through which the host creates and drives
 * one surface per plug-in instance. */
#ifndef ORVEXSDK_CONTROLSURFACEPLUGIN_H
#define ORVEXSDK_CONTROLSURFACEPLUGIN_H

#include "orvexsdk/BasicSuite.h"
#include "orvexsdk/StringSuite.h"
#include "orvexsdk/SuitesSuite.h"

#ifdef __cplusplus
extern "C" {
#endif

#define kOrvexControlSurfacePluginSuite "ORVEXSDK ControlSurfacePlugin Suite"
#define kOrvexControlSurfacePluginSuiteVersion 1

/* Per-instance data of the plug-in; opaque to the host. */
typedef struct OrvexInstanceDataOpaque* OrvexInstanceData;
/* Handle of a surface's ControlSurfaceBase interface (see ControlSurfaceSuites.h). */
typedef void* OrvexControlSurfaceRef;

/* The table EntryPoint fills. All run on the host's calling thread. */
typedef struct OrvexPluginFunctions {
    OrvexErr (*PluginStartup)(void);                                /* 0: registers the plug-in's suites */
    OrvexErr (*PluginShutdown)(void);                               /* 1: always errNone */
    OrvexErr (*NewInstanceData)(OrvexInstanceData* outInstance);    /* 2: caller owns the instance */
    OrvexErr (*DisposeInstanceData)(OrvexInstanceData instance);    /* 3: null is fine */
    OrvexErr (*GetSuiteList)(OrvexSuiteList* outList);              /* 4: null before start-up */
} OrvexPluginFunctions;

/* The one exported function. `basicSuite` must outlive the library; the two reserved
 * arguments are unused. On errNone *outFunctions is filled. */
typedef OrvexErr (*OrvexEntryPointFunction)(const OrvexBasicSuite* basicSuite, void* reserved1, void* reserved2,
                                            uint32_t hostKind, OrvexPluginFunctions* outFunctions);
#define kOrvexEntryPointName "EntryPoint"

typedef struct OrvexControlSurfacePluginSuite1 {
    /* 0. Create and start the instance's surface. *outSurface is its ControlSurfaceBase
     * handle, valid until DisposeSurface or DisposeInstanceData. */
    OrvexErr (*CreateSurface)(OrvexInstanceData instance, void* hostReference, OrvexControlSurfaceRef* outSurface);
    /* 1. Disconnect and destroy the surface, if any. */
    OrvexErr (*DisposeSurface)(OrvexInstanceData instance);
    /* 2, 3. New host strings owned by the host. The instance argument is not used. */
    OrvexErr (*GetIdentifier)(OrvexInstanceData instance, OrvexString* outIdentifier);
    OrvexErr (*GetDisplayName)(OrvexInstanceData instance, OrvexString* outName);
    /* 4. The settings as text, a new host string owned by the host. */
    OrvexErr (*GetSettings)(OrvexInstanceData instance, OrvexString* outSettings);
    /* 5. Load settings text; the string stays the host's. */
    OrvexErr (*SetSettings)(OrvexInstanceData instance, OrvexString* settings);
    /* 6. Always true. */
    OrvexErr (*HasConfigurationDialog)(OrvexInstanceData instance, OrvexBool* outHasDialog);
    /* 7. [UI thread] Run the configuration dialog modally over `parentWindow`;
     * *outConfirmed tells whether the user pressed OK. */
    OrvexErr (*RunConfigurationDialog)(OrvexInstanceData instance, void* parentWindow, OrvexBool* outConfirmed);
    /* 8, 9. Darken the units / send everything again. */
    OrvexErr (*SuspendSurface)(OrvexInstanceData instance);
    OrvexErr (*ResumeSurface)(OrvexInstanceData instance);
} OrvexControlSurfacePluginSuite1;

#ifdef __cplusplus
}
#endif

#endif
