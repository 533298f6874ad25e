/*
 * Fetches the shared platform service pointer, demanding that it be set.
 */
#include "runtime/platform/platform.h"

#include "runtime/base/services.h"

namespace rt {

Platform& platform() { return detail::require(detail::services().platform, "the platform services"); }

}  // namespace rt
