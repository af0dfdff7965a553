#pragma once

// Whether this Windows program runs under wine. Windows only.
#include <windows.h>

// Wine's ntdll says what it is through an export no Windows has.
inline bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
