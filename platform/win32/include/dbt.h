/* Device broadcast structures and events carried by WM_DEVICECHANGE. */
#ifndef MACKIE_WIN32_DBT_H
#define MACKIE_WIN32_DBT_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DBT_DEVNODES_CHANGED 0x0007
#define DBT_DEVICEARRIVAL 0x8000
#define DBT_DEVICEQUERYREMOVE 0x8001
#define DBT_DEVICEQUERYREMOVEFAILED 0x8002
#define DBT_DEVICEREMOVEPENDING 0x8003
#define DBT_DEVICEREMOVECOMPLETE 0x8004
#define DBT_DEVICETYPESPECIFIC 0x8005
#define DBT_CUSTOMEVENT 0x8006

#define DBT_DEVTYP_OEM 0x00000000
#define DBT_DEVTYP_VOLUME 0x00000002
#define DBT_DEVTYP_PORT 0x00000003
#define DBT_DEVTYP_DEVICEINTERFACE 0x00000005
#define DBT_DEVTYP_HANDLE 0x00000006

typedef struct _DEV_BROADCAST_HDR {
  DWORD dbch_size;
  DWORD dbch_devicetype;
  DWORD dbch_reserved;
} DEV_BROADCAST_HDR, *PDEV_BROADCAST_HDR;

/* dbcc_name is the first code unit of a zero-terminated name; the broadcast that carries
 * it is allocated larger (dbcc_size covers the whole name). */
typedef struct _DEV_BROADCAST_DEVICEINTERFACE_W {
  DWORD dbcc_size;
  DWORD dbcc_devicetype;
  DWORD dbcc_reserved;
  GUID dbcc_classguid;
  WCHAR dbcc_name[1];
} DEV_BROADCAST_DEVICEINTERFACE_W, *PDEV_BROADCAST_DEVICEINTERFACE_W;

#ifdef __cplusplus
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32, "must match 64-bit Windows");
#else
_Static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32, "must match 64-bit Windows");
#endif

#ifdef __cplusplus
}
#endif

#endif
