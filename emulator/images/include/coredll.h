/* Calls that the fixture programs import from coredll.dll. */
#ifndef KINGLET_IMAGES_COREDLL_H
#define KINGLET_IMAGES_COREDLL_H

#ifdef BUILDING_COREDLL
/* The core library's own sources define BUILDING_COREDLL, so one set of prototypes serves both
   exporter and importers. */
#define COREDLL_API __declspec(dllexport)
#else
#define COREDLL_API __declspec(dllimport)
#endif

typedef unsigned int DWORD;
/* The sources cast handles to DWORD and back, which keeps all bits only with 32-bit pointers. */
typedef void *HANDLE;

COREDLL_API DWORD WaitForSingleObject(HANDLE object, DWORD timeoutMs);
COREDLL_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE *objects, int waitAll,
                                         DWORD timeoutMs);
COREDLL_API void Sleep(DWORD ms);
COREDLL_API int GetMessageW(DWORD *message, HANDLE window);
COREDLL_API int DispatchMessageW(const DWORD *message);
COREDLL_API void *HeapAlloc(HANDLE heap, DWORD flags, DWORD bytes);
COREDLL_API int HeapFree(HANDLE heap, DWORD flags, void *block);
/* Needs two words: section[0] is the held flag, section[1] the handle to wait on. */
COREDLL_API void EnterCriticalSection(DWORD *section);
COREDLL_API void LeaveCriticalSection(DWORD *section);
COREDLL_API int DeviceIoControl(HANDLE device, DWORD code, void *buffer, DWORD bytes);
COREDLL_API void CoreCacheSync(DWORD value);

#endif
