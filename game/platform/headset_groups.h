// How the device-setup behaviours group headset types.
#pragma once

#include <cstdint>

namespace headset_groups {

/// The tethered group of the settings, the tethered light and the tethered-only objects: the
/// three desktop models, and 0 (no type reported).
constexpr bool tethered_or_unknown(int32_t type) { return type == 4096 || type == 4097 || type == 4098 || type == 0; }

/// The focus pause acts only on the three desktop models.
constexpr bool desktop_tethered(int32_t type) { return type == 4096 || type == 4097 || type == 4098; }

}  // namespace headset_groups
