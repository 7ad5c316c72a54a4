#pragma once

#include <QColor>
#include <QPalette>

#include "runtime/forms/colour.h"

namespace runtime::forms::qt {

// The colour to paint with under Qt. A standard colour is the palette's
// colour for standard_role, the role the control itself would paint with; a
// desktop colour is the palette's colour for the matching role (colour.h).
QColor resolve(const Colour& colour, const QPalette& desktop, QPalette::ColorRole standard_role);

// Qt's colours and the plain ones, both ways; Qt's alpha is dropped.
Rgb rgb_of(const QColor& colour);
QColor qcolor_of(Rgb colour);

}  // namespace runtime::forms::qt
