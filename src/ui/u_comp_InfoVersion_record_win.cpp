/*
 * Finds the running executable's path, loads its version resource and takes four numbers from the
 * fixed part.
 */
#include "ui/u_comp_InfoVersion_record.h"

#include <vector>
#include <windows.h>

std::optional<std::array<quint16, 4>> ReadVersionRecord()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return std::nullopt;
        // A length equal to the buffer size means the path was cut, so the buffer doubles, from
        // 260 to 520 and on.
        if (length < path.size())
            break;
        path.resize(path.size() * 2);
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.data(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<char> record(size);
    if (!GetFileVersionInfoW(path.data(), 0, size, record.data()))
        return std::nullopt;
    void *value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(record.data(), L"\\", &value, &length) || length < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    // The product version, not the file version.
    const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    // Each DWORD packs two parts, high word first: 0x00010002 gives 1, then 2. The numbers are
    // copied because fixed points into record.
    return std::array<quint16, 4>{
        quint16(HIWORD(fixed->dwProductVersionMS)), quint16(LOWORD(fixed->dwProductVersionMS)),
        quint16(HIWORD(fixed->dwProductVersionLS)), quint16(LOWORD(fixed->dwProductVersionLS))};
}
