// Keeps the video screen's material dark for the first seconds of the tutorial, then lets it
// glow white.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/render/material.h"

/// On start: takes its own renderer's private material and starts EmitBlackToWhite, which sets
/// the emission ("_EmissionColor") black, waits `wfs` (3 s) and sets it white, in one step.
/// Without a renderer it does nothing.
class Video_Player_MaterialBlackEmisison : public rt::Behaviour {
public:
    rt::MaterialRef video_material;  // its renderer's own copy
    rt::Wait wfs{3};                 // the dark period

    void on_start() override;

private:
    rt::Sequence EmitBlackToWhite();
};
