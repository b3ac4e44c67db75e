/* kernel32 resource functions: the resources a library file carries, found through its module
 * handle. Included by <windows.h>; implemented by the mackie_win32 shared library over the
 * section ".rsrc" that the build puts into a library (see host/vekui/cmake/EmbedResources.cmake). */
#ifndef MACKIE_WIN32STUB_RESOURCES_H
#define MACKIE_WIN32STUB_RESOURCES_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Win32StubResource* HRSRC;
typedef HANDLE HGLOBAL;

#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

/* Names and types are strings compared without regard to ASCII case; "#123" or
 * MAKEINTRESOURCEW(123) names the integer identifier 123. A null module is the program. */
WIN32STUB_API HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
/* The resource's bytes inside the loaded module: valid while the module stays loaded. */
WIN32STUB_API HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource);
WIN32STUB_API LPVOID WINAPI LockResource(HGLOBAL data);
WIN32STUB_API DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource);

#ifdef __cplusplus
}
#endif

#endif
