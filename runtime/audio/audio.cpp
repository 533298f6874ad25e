#include "runtime/audio/audio.h"

#include "runtime/base/services.h"

namespace rt {

Audio& audio() { return detail::require(detail::services().audio, "the audio"); }

}  // namespace rt
