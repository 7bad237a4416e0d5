/*
 * Builds the launcher's GUI tree and handles its commands. `buildLauncherTree` lays out a root of
 * fixed layout units holding labels and buttons. Each button gets three state children that share
 * one text, which `setButtonText` keeps in step by looking them up by name.
 * `refreshLauncherLabels` copies the current `appSettings()` into the three toggle texts.
 * `LauncherHandler` flips a setting and refreshes the labels, or runs one of the injected actions.
 */
#include "launcherScreen.h"

#include "misc/log.h"

namespace {

// Colours are 32-bit ARGB values, the pixel format of the screen buffer.
constexpr uint32_t ROOT_BACKGROUND = 0xFF101010;
constexpr uint32_t TITLE_COLOUR = 0xFFFFFFFF;
constexpr uint32_t MAKER_COLOUR = 0xFF808080;

// The three looks of a button: borders light at the top and left, dark at
// the right and bottom; the pressed look is moved one scaled pixel.
struct ButtonLook {
  const char* name;
  uint32_t borderTopLeft, borderBottomRight, background, text;
  bool offset;
};
// Every button gets one child per entry, in this order; `setButtonText` finds the children by
// these names.
constexpr ButtonLook BUTTON_LOOKS[3] = {
    {".normal", 0xFF505050, 0xFF1E1E1E, 0xFF323232, 0xFFC8C8C8, false},
    {".over", 0xFF828282, 0xFF464646, 0xFF646464, 0xFFFFFFFF, false},
    {".pressed", 0xFF828282, 0xFF464646, 0xFF646464, 0xFFFFFFFF, true},
};

// Top and bottom margins are taken as given, left and right are automatic; callers pass
// `guiAuto()` for one of the vertical pair (the title lines for the bottom, the maker line for the
// top).
GuiElement* label(GuiElement* root, const char* text, GuiLen marginTop, GuiLen marginBottom, uint32_t colour,
                  uint8_t size) {
  GuiElement* e = new GuiElement;
  e->setText(text);
  e->textColor = colour;
  e->textSize = size;
  e->setMargins(marginTop, guiAuto(), guiAuto(), marginBottom);
  root->addChild(e);
  return e;
}

// A button of automatic size around its three state children of w x h units.
GuiElement* button(GuiElement* root, const char* name, int32_t command, float w, float h, uint8_t textSize,
                   GuiLen top, GuiLen left, GuiLen right, GuiLen bottom, float borderUnits) {
  GuiElement* b = new GuiElement;
  b->setName(name);
  b->command = command;
  b->setMargins(top, left, right, bottom);
  for (const ButtonLook& look : BUTTON_LOOKS) {
    GuiElement* s = new GuiElement;
    s->setName(look.name);
    // Each state child carries the size; the button itself has none set, so it takes its size from
    // its children.
    s->width = guiUnits(w), s->height = guiUnits(h);
    s->setBorders(guiUnits(borderUnits));
    s->setBorderColors(look.borderTopLeft, look.borderBottomRight);
    s->bgColor = look.background;
    s->textColor = look.text;
    s->textSize = textSize;
    // The pressed look moves by one border width on both axes, so it shifts by the same scaled
    // pixel as the border's thickness.
    if (look.offset) s->xOffset = s->yOffset = guiUnits(borderUnits);
    b->addChild(s);
  }
  // Behaviours are attached by name, so they must already be registered; `main` calls
  // `registerStandardBehaviours` before it builds the tree.
  b->addBehaviour("solidBox");
  b->addBehaviour("button");
  root->addChild(b);
  return b;
}

// A missing button, or a missing state child, is skipped without any message.
void setButtonText(GuiElement* root, const char* name, const char* text) {
  GuiElement* b = root->findChild(name);
  if (!b) return;
  for (const ButtonLook& look : BUTTON_LOOKS)
    if (GuiElement* s = b->findChild(look.name)) s->setText(text);
}

}  // namespace

const char* fullscreenLabel(bool fullscreen) { return fullscreen ? "Fullscreen" : "In window"; }
const char* antiAliasingLabel(bool on) { return on ? "Anti-aliasing: on" : "Anti-aliasing: off"; }
const char* vsyncLabel(bool on) { return on ? "VSync: on" : "VSync: off"; }

GuiElement* buildLauncherTree(int rendererUnit) {
  // One border unit is exactly one pixel times the screen's scale.
  const float b = 1.0f / (float)(rendererUnit > 0 ? rendererUnit : 1);
  const GuiLen a = guiAuto();

  GuiElement* root = new GuiElement;
  root->setName("root");
  root->width = guiUnits(LAUNCHER_REF_WIDTH), root->height = guiUnits(LAUNCHER_REF_HEIGHT);
  root->setMargins(a, a, a, a);
  root->bgColor = ROOT_BACKGROUND;

  label(root, LAUNCHER_PRODUCT_NAME, guiUnits(1), a, TITLE_COLOUR, 4);
  label(root, LAUNCHER_VERSION_LINE, guiUnits(5), a, TITLE_COLOUR, 1);
  // The toggles share one size (25 x 3 units) and differ only in their top margins of 9, 12.5 and
  // 16.5 units.
  button(root, LAUNCHER_FULLSCREEN_NAME, LAUNCHER_TOGGLE_FULLSCREEN, 25, 3, 2, guiUnits(9), a, a, a, b);
  button(root, LAUNCHER_ANTI_ALIASING_NAME, LAUNCHER_TOGGLE_ANTI_ALIASING, 25, 3, 2, guiUnits(12.5f), a, a, a, b);
  button(root, LAUNCHER_VSYNC_NAME, LAUNCHER_TOGGLE_VSYNC, 25, 3, 2, guiUnits(16.5f), a, a, a, b);
  label(root, LAUNCHER_MAKER_LINE, a, guiUnits(0.5f), MAKER_COLOUR, 1);
  // The bottom row all uses a bottom margin of 2. Start has a right margin of 1, Quit a left
  // margin of 1, and Visit site automatic side margins.
  button(root, LAUNCHER_START_NAME, LAUNCHER_START, 11, 5, 3, a, a, guiUnits(1), guiUnits(2), b);
  button(root, LAUNCHER_QUIT_NAME, LAUNCHER_QUIT, 11, 5, 3, a, guiUnits(1), a, guiUnits(2), b);
  button(root, LAUNCHER_VISIT_SITE_NAME, LAUNCHER_VISIT_SITE, 13, 5, 2, a, a, a, guiUnits(2), b);
  // The fixed texts are set here, after the buttons exist; the toggles get theirs from
  // `refreshLauncherLabels` below.
  setButtonText(root, LAUNCHER_START_NAME, "Start");
  setButtonText(root, LAUNCHER_QUIT_NAME, "Quit");
  setButtonText(root, LAUNCHER_VISIT_SITE_NAME, "Visit site");
  refreshLauncherLabels(root);
  return root;
}

void refreshLauncherLabels(GuiElement* root) {
  // Called once at build time and again after every toggle, so the labels always show the settings
  // as they stand now.
  const AppSettings& s = appSettings();
  setButtonText(root, LAUNCHER_FULLSCREEN_NAME, fullscreenLabel(s.fullscreenRequested));
  setButtonText(root, LAUNCHER_ANTI_ALIASING_NAME, antiAliasingLabel(s.antiAliasing));
  setButtonText(root, LAUNCHER_VSYNC_NAME, vsyncLabel(s.vsync));
  logLine("labels: %s, %s, %s", fullscreenLabel(s.fullscreenRequested), antiAliasingLabel(s.antiAliasing),
          vsyncLabel(s.vsync));
}

int LauncherHandler::handleEvent(GuiEvent* event, GuiElement* element, int) {
  if (event->type != GUI_EV_COMMAND) return GUI_NOT_HANDLED;
  AppSettings& s = appSettings();
  // Walks to the top of the tree so that `refreshLauncherLabels` can find the toggles by name from
  // whichever element this call was given.
  GuiElement* root = element;
  while (root->parent) root = root->parent;
  switch (static_cast<GuiCommandEvent*>(event)->command) {
    case LAUNCHER_START:
      // Each action is optional; an unset one does nothing. In the real launcher, Start and Quit
      // end the program and do not return here.
      if (actions.start) actions.start();
      break;
    case LAUNCHER_QUIT:
      if (actions.quit) actions.quit();
      break;
    case LAUNCHER_VISIT_SITE:
      if (actions.visitSite) actions.visitSite();
      break;
    case LAUNCHER_TOGGLE_FULLSCREEN:
      s.fullscreenRequested = !s.fullscreenRequested;
      refreshLauncherLabels(root);
      break;
    case LAUNCHER_TOGGLE_ANTI_ALIASING:
      s.antiAliasing = !s.antiAliasing;
      refreshLauncherLabels(root);
      break;
    case LAUNCHER_TOGGLE_VSYNC:
      s.vsync = !s.vsync;
      refreshLauncherLabels(root);
      break;
    default:
      break;
  }
  // Every command event is reported as handled, including unknown commands; other event types were
  // already refused above.
  return GUI_HANDLED;
}
