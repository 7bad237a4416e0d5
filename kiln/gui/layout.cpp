/*
 * Computes box-model rectangles for a tree of GUI elements in two passes. The measuring pass works
 * bottom-up: contentSize takes the screen's own content size and grows it to each child's measure,
 * sizeOrContent puts that in place of an automatic width or height, and measureAxis sums margins,
 * borders, paddings and size per axis. The layout pass works top-down: each element takes its
 * parent's content rectangle as its reference and solves each axis so that automatic margins and
 * paddings split the free space. It then writes the element's allocation, box and content
 * rectangles before laying out its children in that content rectangle.
 */
#include "gui/layout.h"

#include "misc/log.h"

// Percentages scale the matching reference and units scale the unit: 50 percent of width 640 gives
// 320, and 2 units at unit 8 give 16.
float resolveGuiLen(const GuiLen& len, float unit, float refWidth, float refHeight) {
  switch (len.mode) {
    // Automatic counts as zero here, so solveGuiAxis can total an axis before it hands out the
    // free space.
    case GUI_LEN_AUTO: return 0;
    case GUI_LEN_PIXELS: return len.value;
    case GUI_LEN_UNITS: return len.value * unit;
    case GUI_LEN_PERCENT_W: return len.value / 100 * refWidth;
    case GUI_LEN_PERCENT_H: return len.value / 100 * refHeight;
    default: ASSERT(!"unknown GuiLen mode"); return 0;
  }
}

static float screenUnit(GuiScreen* screen) { return screen ? screen->unit() : GUI_DEFAULT_UNIT; }

void contentSize(GuiElement* e, GuiScreen* screen, float* w, float* h) {
  *w = *h = 0;
  // Only the screen reports the element's own content; without one only the children count.
  if (screen) screen->contentSize(e, w, h);
  // Children overlap in one content box rather than being stacked, so the content is the largest
  // child on each axis, not the sum.
  for (int i = 0; i < e->children.count(); i++) {
    float cw, ch;
    measure(e->children[i], screen, &cw, &ch);
    if (cw > *w) *w = cw;
    if (ch > *h) *h = ch;
  }
}

// The element's width and height, an automatic one replaced by the content
// size in pixels (the element keeps its automatic setting).
static void sizeOrContent(GuiElement* e, GuiScreen* screen, GuiLen* width, GuiLen* height) {
  *width = e->width, *height = e->height;
  // With both lengths fixed, this return skips measuring the whole subtree.
  if (width->mode != GUI_LEN_AUTO && height->mode != GUI_LEN_AUTO) return;
  float cw, ch;
  contentSize(e, screen, &cw, &ch);
  if (width->mode == GUI_LEN_AUTO) *width = guiPixels(cw);
  if (height->mode == GUI_LEN_AUTO) *height = guiPixels(ch);
}

// Sums one axis of the box: pixels, units and fractions of the reference
// (only the percentage mode that belongs to this axis counts).
static float measureAxis(const GuiLen* terms, int count, int percentMode, float unit) {
  float pixels = 0, units = 0, fraction = 0;
  for (int i = 0; i < count; i++) {
    const GuiLen& t = terms[i];
    // A percentage of the other axis adds nothing to this axis.
    if (t.mode == GUI_LEN_PIXELS) pixels += t.value;
    else if (t.mode == GUI_LEN_UNITS) units += t.value;
    else if (t.mode == percentMode) fraction += t.value / 100;
    else if (t.mode != GUI_LEN_AUTO && t.mode != GUI_LEN_PERCENT_W && t.mode != GUI_LEN_PERCENT_H)
      ASSERT(!"unknown GuiLen mode");
  }
  // With 10 pixels, 2 units at unit 8 and 50 percent, fixed is 26 and the result is 52, whose half
  // leaves 26.
  const float fixed = pixels + units * unit;
  // The percentages take their share of the parent: the rest must hold the fixed part.
  return fraction < 1 ? fixed / (1 - fraction) : fixed;
}

void measure(GuiElement* e, GuiScreen* screen, float* w, float* h) {
  GuiLen width, height;
  sizeOrContent(e, screen, &width, &height);
  const float unit = screenUnit(screen);
  // The border enters this sum as an ordinary term, while layout resolves it separately into
  // borderWidth.
  const GuiLen x[7] = {e->margin[GUI_LEFT], e->border[GUI_LEFT], e->padding[GUI_LEFT], width,
                       e->padding[GUI_RIGHT], e->border[GUI_RIGHT], e->margin[GUI_RIGHT]};
  const GuiLen y[7] = {e->margin[GUI_TOP], e->border[GUI_TOP], e->padding[GUI_TOP], height,
                       e->padding[GUI_BOTTOM], e->border[GUI_BOTTOM], e->margin[GUI_BOTTOM]};
  *w = measureAxis(x, 7, GUI_LEN_PERCENT_W, unit);
  *h = measureAxis(y, 7, GUI_LEN_PERCENT_H, unit);
}

float solveGuiAxis(GuiAxisSolve& axis, float available, float unit, float refWidth, float refHeight) {
  float total = axis.borderStart + axis.borderEnd;
  for (const GuiLen& t : axis.terms) total += resolveGuiLen(t, unit, refWidth, refHeight);
  // Without free space, automatic terms stay automatic and the extent may exceed the available
  // space.
  if (total >= available) return total;
  // Only margins and paddings share the free space; the size is never automatic here.
  static const int SHARING[4] = {0, 1, 3, 4};
  int automatic = 0;
  // Index 2, the size, is excluded from the count.
  for (int i : SHARING) automatic += axis.terms[i].mode == GUI_LEN_AUTO;
  if (automatic == 0) return total;
  // With 640 available, 200 used and both margins automatic, each margin gets 220, which centres
  // the box.
  const float share = (available - total) / (float)automatic;
  for (int i : SHARING)
    if (axis.terms[i].mode == GUI_LEN_AUTO) axis.terms[i] = guiPixels(share);
  return available;
}

void layout(GuiElement* e, GuiScreen* screen) {
  GuiRect ref;
  // The parent's contentRect must already be computed, which the parent-first recursion at the end
  // ensures.
  if (e->parent) ref = e->parent->contentRect;
  else if (screen) ref = screen->screenRect();
  else ref.right = GUI_DEFAULT_REF_WIDTH, ref.bottom = GUI_DEFAULT_REF_HEIGHT;
  const float refW = ref.right - ref.left, refH = ref.bottom - ref.top;
  const float unit = screenUnit(screen);

  GuiLen width, height;
  sizeOrContent(e, screen, &width, &height);
  // Borders are resolved first because the solver takes them as fixed pixels and the box rectangle
  // subtracts them.
  for (int s = 0; s < GUI_SIDES; s++) e->borderWidth[s] = resolveGuiLen(e->border[s], unit, refW, refH);

  GuiAxisSolve x;
  x.terms[0] = e->margin[GUI_LEFT], x.terms[1] = e->padding[GUI_LEFT], x.terms[2] = width;
  x.terms[3] = e->padding[GUI_RIGHT], x.terms[4] = e->margin[GUI_RIGHT];
  x.borderStart = e->borderWidth[GUI_LEFT], x.borderEnd = e->borderWidth[GUI_RIGHT];
  GuiAxisSolve y;
  y.terms[0] = e->margin[GUI_TOP], y.terms[1] = e->padding[GUI_TOP], y.terms[2] = height;
  y.terms[3] = e->padding[GUI_BOTTOM], y.terms[4] = e->margin[GUI_BOTTOM];
  y.borderStart = e->borderWidth[GUI_TOP], y.borderEnd = e->borderWidth[GUI_BOTTOM];
  // A negative reference size is treated as 0, so no free space is shared.
  const float extentX = solveGuiAxis(x, refW > 0 ? refW : 0, unit, refW, refH);
  const float extentY = solveGuiAxis(y, refH > 0 ? refH : 0, unit, refW, refH);

  const float dx = resolveGuiLen(e->xOffset, unit, refW, refH);
  const float dy = resolveGuiLen(e->yOffset, unit, refW, refH);
  GuiRect& a = e->allocRect;
  a.left = ref.left + dx;
  a.top = ref.top + dy;
  // The allocation starts at the reference's top-left, shifted by the offset, and spans the solved
  // extent.
  a.right = ref.left + extentX + dx;
  a.bottom = ref.top + extentY + dy;

  // After solving, shared terms hold pixel lengths, and any term still automatic gives 0.
  auto len = [&](const GuiLen& l) { return resolveGuiLen(l, unit, refW, refH); };
  GuiRect& b = e->boxRect;
  b.left = a.left + len(x.terms[0]) + e->borderWidth[GUI_LEFT];
  b.right = a.right - len(x.terms[4]) - e->borderWidth[GUI_RIGHT];
  b.top = a.top + len(y.terms[0]) + e->borderWidth[GUI_TOP];
  b.bottom = a.bottom - len(y.terms[4]) - e->borderWidth[GUI_BOTTOM];
  GuiRect& c = e->contentRect;
  c.left = b.left + len(x.terms[1]);
  c.right = b.right - len(x.terms[3]);
  c.top = b.top + len(y.terms[1]);
  c.bottom = b.bottom - len(y.terms[3]);

  // Children are laid out only after contentRect is set, because each child uses it as its
  // reference.
  for (int i = 0; i < e->children.count(); i++) layout(e->children[i], screen);
}
