// The launcher's settings screen: the GUI tree with its three toggles and
// its Start, Quit and Visit site buttons, and the handler of their commands.
// Plain GUI code: the program (main.cpp) supplies what Start, Quit and Visit
// site do to the outside world, so the screen runs in tests without a window.
#pragma once
#include <cstdint>

#include "app/settings.h"
#include "gui/gui.h"

constexpr const char* LAUNCHER_TITLE = "Valdrune Launcher";
constexpr const char* LAUNCHER_WINDOW_CLASS = "ValdruneLauncherWindow";
constexpr int LAUNCHER_CLIENT_WIDTH = 640;
constexpr int LAUNCHER_CLIENT_HEIGHT = 480;
constexpr int LAUNCHER_REF_WIDTH = 40;  // layout units: the root's size
constexpr int LAUNCHER_REF_HEIGHT = 30;
constexpr const char* LAUNCHER_FONT_FILE = "font.tga";
// The game program beside the launcher.
#ifdef _WIN32
constexpr const char* LAUNCHER_GAME_PROGRAM = "game.exe";
#else
constexpr const char* LAUNCHER_GAME_PROGRAM = "game";
#endif
constexpr const char* LAUNCHER_SITE_URL = "https://tollwick-studio.example/valdrune/";
constexpr const char* LAUNCHER_MAKER_LINE = "(c) 2026 Tollwick Studio. A procedural terrain tech demo.";
constexpr const char* LAUNCHER_PRODUCT_NAME = "Valdrune";
constexpr const char* LAUNCHER_VERSION_LINE = "Version 0.02 Tech DEMO";

enum LauncherCommand : int32_t {
  LAUNCHER_START = 1,
  LAUNCHER_QUIT = 2,
  LAUNCHER_VISIT_SITE = 3,
  LAUNCHER_TOGGLE_FULLSCREEN = 4,
  LAUNCHER_TOGGLE_ANTI_ALIASING = 5,
  LAUNCHER_TOGGLE_VSYNC = 6,
};

// Element names of the toggles and buttons (for lookups and tests).
constexpr const char* LAUNCHER_FULLSCREEN_NAME = "fullscreen";
constexpr const char* LAUNCHER_ANTI_ALIASING_NAME = "antiAliasing";
constexpr const char* LAUNCHER_VSYNC_NAME = "vsync";
constexpr const char* LAUNCHER_START_NAME = "start";
constexpr const char* LAUNCHER_QUIT_NAME = "quit";
constexpr const char* LAUNCHER_VISIT_SITE_NAME = "visitSite";

// What Start, Quit and Visit site do outside the screen. Start and Quit end
// the program in the real launcher; unset entries do nothing.
struct LauncherActions {
  void (*start)() = nullptr;
  void (*quit)() = nullptr;
  void (*visitSite)() = nullptr;
};

// Receives the command events that bubble up to the root: the toggles change
// the settings (appSettings()) and their labels, the buttons run the actions.
class LauncherHandler : public GuiEventHandler {
 public:
  explicit LauncherHandler(const LauncherActions& a) : GuiEventHandler(GUI_EV_COMMAND), actions(a) {}
  int handleEvent(GuiEvent* event, GuiElement* element, int routing) override;
  void attach(GuiElement*) override {}
  void detach(GuiElement*) override {}

  LauncherActions actions;
};

// Builds the whole tree; borders are one pixel times the screen's scale for
// a renderer of the given unit. The labels follow the current settings.
GuiElement* buildLauncherTree(int rendererUnit);
// Sets the three toggles' labels from appSettings() and logs them.
void refreshLauncherLabels(GuiElement* root);
// The label texts of the settings.
const char* fullscreenLabel(bool fullscreen);
const char* antiAliasingLabel(bool on);
const char* vsyncLabel(bool on);
