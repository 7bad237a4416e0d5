// The spell selection screen: one GUI screen per world over a fixed element
// tree (root, two labels, the panel with ten cells), drawn through the
// font's GUI renderer.
#include "spellUi.h"

#include <cstdio>

#include "app/input.h"
#include "gameFrame.h"
#include "gameInput.h"
#include "gameState.h"
#include "testTrace.h"
#include "guiRender/kilnGuiRenderer.h"
#include "misc/log.h"
#include "player.h"
#include "spells.h"

namespace {

// A cell's left margin is column times this, so column 3 starts at 60 %.
constexpr float CELL_WIDTH_PERCENT = 20;  // five columns fill the width
// Row r's top margin inside the panel is r * 3 units, so the two rows take 6 units.
constexpr float ROW_HEIGHT_UNITS = 3;
constexpr float LABEL_WIDTH_PERCENT = 20;
constexpr float STATE_TEXT_INSET_UNITS = -0.125f;  // nudges the centred text down and right

// The pointers all lead into the tree that the screen owns. shutdownSpellUi resets the whole
// struct, so a null screen means no tree exists.
struct SpellUiState {
  GuiScreen* screen = nullptr;
  GuiElement* labels[2] = {};
  // The label texts are set on these children, not on the labels themselves.
  GuiElement* labelTexts[2] = {};  // the labels' ".normal" children
  GuiElement* panel = nullptr;
  GuiElement* cells[SPELL_GRID_CELLS] = {};
};
SpellUiState g_ui;

KilnGuiRenderer g_fontRenderer;
// Read only when initSpellUi creates a screen, so a new renderer takes effect at the next init.
IGuiRenderer* g_renderer = &g_fontRenderer;
// Outlives every screen: shutdownSpellUi does not delete it, and each new root gets this same
// object.
SpellUiHandler g_handler;  // one for the whole run

struct StateStyle {
  const char* name;
  uint32_t text, fill;
};
constexpr StateStyle NORMAL = {".normal", SPELL_UI_NORMAL_TEXT, SPELL_UI_NORMAL_FILL};
constexpr StateStyle OVER = {".over", SPELL_UI_OVER_TEXT, SPELL_UI_OVER_FILL};
constexpr StateStyle PRESSED = {".pressed", SPELL_UI_PRESSED_TEXT, SPELL_UI_PRESSED_FILL};

// A null parent leaves the element unattached, as the root needs.
GuiElement* newElement(GuiElement* parent, const char* name) {
  GuiElement* e = new GuiElement();
  e->setName(name);
  if (parent) parent->addChild(e);
  return e;
}

// A state child filling its owner, its text centred and inset a little.
GuiElement* addState(GuiElement* owner, const StateStyle& style, const char* text) {
  GuiElement* s = newElement(owner, style.name);
  s->width = guiPercentW(100);
  s->height = guiPercentH(100);
  // Zero margins make the state child cover its owner exactly.
  s->setMargins(guiUnits(0), guiUnits(0), guiUnits(0), guiUnits(0));
  s->setPaddings(guiPixels(0), guiPixels(0), guiUnits(STATE_TEXT_INSET_UNITS), guiUnits(STATE_TEXT_INSET_UNITS));
  s->hAlign = 0;
  s->vAlign = 0;
  s->textColor = style.text;
  s->bgColor = style.fill;
  s->setText(text);
  return s;
}

// The label of one mouse button, sized to a fifth of the width at the top;
// the right margin places it (20 % from the right edge, or at the edge).
GuiElement* addLabel(GuiElement* root, const char* name, GuiLen rightMargin) {
  GuiElement* label = newElement(root, name);
  label->width = guiPercentW(LABEL_WIDTH_PERCENT);
  label->height = guiUnits(ROW_HEIGHT_UNITS);
  label->setMargins(guiPixels(0), guiAuto(), rightMargin, guiAuto());
  // Command 0 lies below SPELL_COMMAND_BASE, so the handler swallows anything a label sends
  // without binding a spell.
  label->command = 0;
  return label;
}

// An empty grid cell or an empty button slot shows as empty text.
const char* spellName(const Spell* spell) { return spell ? spell->name : ""; }

void buildTree(GuiElement* root) {
  root->width = guiPercentW(100);
  root->height = guiPercentH(100);
  root->setMargins(guiUnits(0), guiUnits(0), guiUnits(0), guiUnits(0));
  root->setPaddings(guiUnits(0), guiUnits(0), guiUnits(0), guiUnits(0));

  g_ui.labels[0] = addLabel(root, "leftSpell", guiPercentW(LABEL_WIDTH_PERCENT));
  g_ui.labels[1] = addLabel(root, "rightSpell", guiPixels(0));
  // Labels get only a normal state; their text stays empty until updateSpellUiLabels fills it.
  for (int slot = 0; slot < 2; slot++) g_ui.labelTexts[slot] = addState(g_ui.labels[slot], NORMAL, "");

  GuiElement* panel = g_ui.panel = newElement(root, "spellPanel");
  panel->width = guiPercentW(100);
  panel->height = guiAuto();
  panel->setMargins(guiAuto(), guiPixels(0), guiPixels(0), guiPixels(0));
  panel->setPaddings(guiUnits(0), guiUnits(0), guiUnits(0), guiUnits(0));

  for (int row = 0; row < SPELL_GRID_ROWS; row++) {
    for (int column = 0; column < SPELL_GRID_COLUMNS; column++) {
      // For example, row 1, column 2 gives index 7.
      const int index = row * SPELL_GRID_COLUMNS + column;
      char name[GUI_NAME_SIZE];
      // Gives spellCell0 to spellCell9; snprintf cuts the name to fit GUI_NAME_SIZE.
      snprintf(name, sizeof name, "spellCell%d", index);
      GuiElement* cell = g_ui.cells[index] = newElement(panel, name);
      cell->width = guiPercentW(CELL_WIDTH_PERCENT);
      cell->height = guiUnits(ROW_HEIGHT_UNITS);
      // For cell 7 (row 1, column 2) the margins are 3 units and 40 %.
      cell->setMargins(guiUnits(row * ROW_HEIGHT_UNITS), guiPercentW(column * CELL_WIDTH_PERCENT), guiAuto(),
                       guiAuto());
      // Cell 7 sends command 107, and handleEvent subtracts the base to get back to cell 7.
      cell->command = SPELL_COMMAND_BASE + index;
      const char* text = spellName(spellGrid[index]);
      // The three states share the name read at build time, so later grid changes show only after
      // the tree is rebuilt.
      addState(cell, NORMAL, text);
      addState(cell, OVER, text);
      addState(cell, PRESSED, text);
      // After the state children: the button finds them when it attaches.
      cell->addBehaviour("solidBox");
      cell->addBehaviour("button");
    }
  }
}

}  // namespace

int SpellUiHandler::handleEvent(GuiEvent* event, GuiElement*, int) {
  // Events that are not commands are left for other handlers.
  if (!(event->type & GUI_EV_COMMAND)) return GUI_NOT_HANDLED;
  const GuiCommandEvent* command = static_cast<GuiCommandEvent*>(event);
  const int index = command->command - SPELL_COMMAND_BASE;
  // Commands outside 100..109 (for example a label's 0) are consumed without effect.
  if (command->command < SPELL_COMMAND_BASE || index >= SPELL_GRID_CELLS) return GUI_HANDLED;
  Spell* spell = spellGrid[index];
  // An empty cell, or no current player, also consumes the click without binding anything.
  if (!spell || !currentPlayer) return GUI_HANDLED;
  // A click with the right mouse button fills slot 1; any other value fills slot 0.
  const int slot = command->value == VK_RBUTTON ? 1 : 0;
  currentPlayer->setSpell(slot, spell);
  testTrace("bound '%s' to the %s button", spell->name, slot == 1 ? "right" : "left");
  return GUI_HANDLED;
}

void initSpellUi() {
  // Tears down any earlier screen first, so calling init again replaces the tree instead of
  // leaking it.
  shutdownSpellUi();
  GuiElement* root = new GuiElement();
  root->setName("root");
  buildTree(root);
  // The screen is laid out against a reference size of 50 by 30 units.
  g_ui.screen = new GuiScreen(g_renderer, root, SPELL_UI_REF_WIDTH, SPELL_UI_REF_HEIGHT);
  root->addHandler(&g_handler);
}

bool updateSpellUiFrame() {
  if (!g_ui.screen) return false;
  const bool ctrl = gameKeyDownNow(VK_CONTROL);
  spellUiCtrlHeld = ctrl;
  // The trace fires only when the state changes. For example, the panel is hidden and Ctrl goes
  // down: hidden == ctrl is true, so "shown" is traced once.
  if (g_ui.panel->isHidden() == ctrl) testTrace(ctrl ? "spell panel shown" : "spell panel hidden");
  g_ui.panel->setHidden(!ctrl);
  // Input is handled after this frame's panel visibility has been set.
  g_ui.screen->processInput();
  setCursorHidden(!ctrl);
  return ctrl;
}

void updateSpellUiLabels() {
  if (!g_ui.screen) return;
  const Player* player = currentPlayer;
  g_ui.labelTexts[0]->setText(spellName(player ? player->leftSpell : nullptr));
  g_ui.labelTexts[1]->setText(spellName(player ? player->rightSpell : nullptr));
  // Input is handled once per step here as well as once per rendered frame.
  g_ui.screen->processInput();
}

void drawSpellUi() {
  if (g_ui.screen) g_ui.screen->draw();
}

void resizeSpellUi() {
  if (g_ui.screen) g_ui.screen->relayout();
}

void shutdownSpellUi() {
  delete g_ui.screen;  // with the tree; the shared handler stays
  // Clearing every pointer makes all entry points see no screen and return early. On the first
  // init, deleting null does nothing.
  g_ui = SpellUiState{};
}

void linkSpellUi() {
  gameHooks.registerGuiBehaviours = registerStandardBehaviours;
  gameHooks.initSpellUi = initSpellUi;
  gameHooks.shutdownSpellUi = shutdownSpellUi;
  gameHooks.updateSpellUiLabels = updateSpellUiLabels;
  frameHooks.spellUiVisible = updateSpellUiFrame;
  frameHooks.drawSpellUi = drawSpellUi;
  frameHooks.layoutSpellUi = resizeSpellUi;
}

// Null restores the font renderer.
void setSpellUiRenderer(IGuiRenderer* renderer) { g_renderer = renderer ? renderer : &g_fontRenderer; }

GuiScreen* spellUiScreen() { return g_ui.screen; }
// Any slot other than 0 or 1 gives null, as does an out-of-range index for the cells.
GuiElement* spellUiLabel(int slot) { return slot == 0 || slot == 1 ? g_ui.labels[slot] : nullptr; }
GuiElement* spellUiPanel() { return g_ui.panel; }
GuiElement* spellUiCell(int index) { return index >= 0 && index < SPELL_GRID_CELLS ? g_ui.cells[index] : nullptr; }
