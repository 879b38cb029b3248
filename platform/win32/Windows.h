#pragma once
// platform/win32: <windows.h> for code that also calls the core's interfaces. The Unicode
// macros of a few Win32 functions carry the names of interface members; without them the calls
// to those members would be renamed to their ...W forms.
#include <windows.h>

#undef GetModuleFileName
#undef GetProfileInt
#undef GetProfileSection
#undef ReplaceFile
#undef WriteProfileString
