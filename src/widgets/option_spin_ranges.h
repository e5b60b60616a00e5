#pragma once

#include <QDoubleSpinBox>
#include <QSpinBox>

#include "video/option_checks.h"

namespace widgets {

// Gives a processing form's spin boxes the ranges the chain accepts, so both are spelled once.
template <typename Form>
void apply_option_ranges(Form& ui) {
    for (QSpinBox* seconds : {ui.video_start_editor, ui.video_end_editor})
        seconds->setRange(int(video::kCutSecondsRange.lowest), int(video::kCutSecondsRange.highest));
    ui.colorx_editor->setRange(video::kLightRange.lowest, video::kLightRange.highest);
    ui.speedx_editor->setRange(video::kSpeedRange.lowest, video::kSpeedRange.highest);
}

}  // namespace widgets
