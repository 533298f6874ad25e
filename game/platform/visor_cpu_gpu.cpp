/*
 * On start, hands the two levels filled in from the scene to the VR runtime as they stand, CPU
 * first.
 */
#include "game/platform/visor_cpu_gpu.h"

#include "runtime/scene/type_registry.h"
#include "runtime/vr/vr.h"

void Visor_CPU_GPU::on_start() {
    rt::vr().set_cpu_level(cpu_level);
    rt::vr().set_gpu_level(gpu_level);
}

namespace {
const rt::Registration<Visor_CPU_GPU> registration("Visor_CPU_GPU", [](auto& t) {
    t.field("cpu_level", &Visor_CPU_GPU::cpu_level);
    t.field("gpu_level", &Visor_CPU_GPU::gpu_level);
});
}
