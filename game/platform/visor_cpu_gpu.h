// Requests the CPU and GPU performance levels set in the scene when its scene starts.
#pragma once

#include <cstdint>

#include "runtime/object/behaviour.h"

class Visor_CPU_GPU : public rt::Behaviour {
public:
    int32_t cpu_level = 0;
    int32_t gpu_level = 0;

    void on_start() override;
};
