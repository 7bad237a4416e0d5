// The box-model layout of GUI elements.
//
// Every element is placed in its parent's content box independently of its
// siblings: margin, border, padding and size per side, each a GuiLen.
// Automatic margins and paddings share the free space of an axis, which
// centres an element (both margins automatic) or pushes it to the far edge
// (only the leading one). Lengths in units grow with the screen's integer
// scale factor.
#pragma once
#include "gui/gui.h"

// The unit and reference when no screen is given: 8-pixel units in 640 x 480.
constexpr float GUI_DEFAULT_UNIT = 8;
constexpr float GUI_DEFAULT_REF_WIDTH = 640;
constexpr float GUI_DEFAULT_REF_HEIGHT = 480;

// A length in pixels; automatic gives 0. Unknown modes are assertion failures.
float resolveGuiLen(const GuiLen& len, float unit, float refWidth, float refHeight);

// The content size of an element with its children: its own (the screen's
// contentSize; 0 without a screen), grown to the largest child's measure.
void contentSize(GuiElement* element, GuiScreen* screen, float* width, float* height);
// The preferred outer size, margins included.
void measure(GuiElement* element, GuiScreen* screen, float* width, float* height);

// One axis of the box: [0] margin start, [1] padding start, [2] size,
// [3] padding end, [4] margin end. The solver fixes automatic margins and
// paddings to pixel lengths when free space is left.
constexpr int GUI_AXIS_TERMS = 5;
struct GuiAxisSolve {
  GuiLen terms[GUI_AXIS_TERMS];
  float borderStart = 0, borderEnd = 0;  // fixed pixels
};
// Returns the extent along the axis (at least the sum of the terms).
float solveGuiAxis(GuiAxisSolve& axis, float available, float unit, float refWidth, float refHeight);

// Computes the rectangles of the element and of its subtree.
void layout(GuiElement* element, GuiScreen* screen);
