#pragma once

namespace rt {

/// Registers the engine's own component types; the engine calls it, and it runs once.
void register_builtin_types();

}  // namespace rt
