#pragma once
// The program's version number, sent in the User-Agent and shown by "--version".
#include <cstdint>

namespace orbelo {

inline constexpr int32_t kVersaoProg = 9;

}  // namespace orbelo
