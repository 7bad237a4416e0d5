// The spell selection screen of game mode. Two labels at the top right name
// the spells bound to the left and right mouse buttons; while Ctrl is held a
// panel along the bottom edge shows the spell grid as buttons, the cursor is
// free and no spell is cast. Clicking a button with the right mouse button
// binds its spell to the right button, with any other button to the left.
#pragma once
#include "gui/gui.h"

constexpr int SPELL_COMMAND_BASE = 100;  // a cell's command: base + cell index
constexpr int SPELL_UI_REF_WIDTH = 50;   // reference size in units
constexpr int SPELL_UI_REF_HEIGHT = 30;

// State children of the labels and the cells: text and fill colours.
constexpr uint32_t SPELL_UI_NORMAL_TEXT = 0x66000000, SPELL_UI_NORMAL_FILL = 0x66777777;
constexpr uint32_t SPELL_UI_OVER_TEXT = 0xaa000000, SPELL_UI_OVER_FILL = 0xaa999999;
constexpr uint32_t SPELL_UI_PRESSED_TEXT = 0xaaffffff, SPELL_UI_PRESSED_FILL = 0xaa666666;

// Binds the spell of a clicked cell; listens for command events only.
class SpellUiHandler : public GuiEventHandler {
 public:
  SpellUiHandler() : GuiEventHandler(GUI_EV_COMMAND) {}
  int handleEvent(GuiEvent* event, GuiElement* element, int routing) override;
  void attach(GuiElement*) override {}
  void detach(GuiElement*) override {}
};

// Builds the element tree and the screen (after the spell grid is set up).
void initSpellUi();
// Every rendered frame in game mode with the mouse over the active window:
// reads Ctrl now, shows or hides the panel, handles the pending input and
// sets the cursor flag. True while Ctrl is down (no mouse look then); false
// while no screen exists.
bool updateSpellUiFrame();
// Every step in game mode: the labels from the player's slots, then the
// pending input.
void updateSpellUiLabels();
// After the scene, in game mode; hidden elements are not drawn.
void drawSpellUi();
// After a device reset: new scale and layout.
void resizeSpellUi();
// With the world: destroys the screen and its tree.
void shutdownSpellUi();

// Points the world's and the frame's hooks at this screen.
void linkSpellUi();

// What the screen draws with: the font's renderer unless a test gives its
// own (before initSpellUi; null restores the font's).
void setSpellUiRenderer(IGuiRenderer* renderer);
GuiScreen* spellUiScreen();  // null while no screen exists
// The labels (0 left, 1 right), the panel and the cells (row by row).
GuiElement* spellUiLabel(int slot);
GuiElement* spellUiPanel();
GuiElement* spellUiCell(int index);
