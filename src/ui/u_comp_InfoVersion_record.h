#pragma once

#include <QtGlobal>
#include <array>
#include <optional>

// The four parts of the running executable's version record, most significant first, or nothing when it
// has none or it cannot be read. One source file per system (chosen by CMake).
std::optional<std::array<quint16, 4>> ReadVersionRecord();
