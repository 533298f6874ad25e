// Colours its object's image; the scene binds the operations to events of its own.
#pragma once

#include "runtime/object/behaviour.h"
#include "runtime/render/canvas.h"

class UI_ImageColorChange : public rt::Behaviour {
public:
    /// Found on start on its own object; the operations do nothing without one.
    rt::Ref<rt::Image> ui_image;

    void on_start() override;

    void TurnImage_White();
    void TurnImage_Grey();
    void TurnImage_Black();
};
