/*
 * Builds small element trees on the heap with named(), then checks element methods, event routing,
 * hit testing, button input and drawing against what they record. LogHandler writes each delivery
 * and each attach or detach into the shared g_log, so every test clears it before the calls it
 * checks. The ButtonScreen fixture swaps in a fake key query and back-buffer size, builds a root
 * with a panel and a button, and feeds mouse messages through the screen's input queue one at a
 * time. Behaviours live in a process-wide registry, so tests register the standard set before
 * asking for one by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/windowProc.h"
#include "gui/gui.h"
#include "gui/layout.h"
#include "platform/windowMessage.h"
#include "recordingRenderer.h"

// The element tree, event routing, hit testing, the button behaviour driven
// through a screen's input queue, and drawing, all without a window.
namespace {

// Adding to a parent at creation is what links the tree; the tests delete only the top element of
// each tree they build.
GuiElement* named(const char* name, GuiElement* parent = nullptr) {
  GuiElement* e = new GuiElement;
  e->setName(name);
  if (parent) parent->addChild(e);
  return e;
}

// Each name is followed by a space, so children a and b give "a b " and a childless element gives
// "".
std::string childNames(GuiElement* e) {
  std::string s;
  for (GuiElement* c : e->children) s += std::string(c->name) + " ";
  return s;
}

// Records each delivery as "name:mode" and answers from a per-element table.
std::vector<std::string> g_log;
// The default mask has every bit set, so the handler is asked for every kind of event; attach and
// detach are logged too, which is why the routing test filters them out.
class LogHandler : public GuiEventHandler {
 public:
  explicit LogHandler(int answer, uint32_t mask = ~0u) : GuiEventHandler(mask), result(answer) {}
  // The routing mode is logged as a number, so a bubble delivery to a1 reads "a1:1".
  int handleEvent(GuiEvent*, GuiElement* e, int routing) override {
    g_log.push_back(std::string(e->name) + ":" + std::to_string(routing));
    return result;
  }
  void attach(GuiElement* e) override { g_log.push_back(std::string("attach ") + e->name); }
  void detach(GuiElement* e) override { g_log.push_back(std::string("detach ") + e->name); }
  int result;
};

TEST(GuiElement, FindChildSearchesPreOrderAndIsCaseSensitive) {
  GuiElement* root = named("root");
  GuiElement* a = named("a", root);
  GuiElement* deep = named("x", a);
  GuiElement* later = named("x", root);  // same name, later in pre-order
  named(".normal", root);
  EXPECT_EQ(root->findChild("root"), root);
  // Pre-order search goes down into a before moving on to root's later children, so the x under a
  // is found first.
  EXPECT_EQ(root->findChild("x"), deep);
  // The search includes the element it starts from.
  EXPECT_EQ(later->findChild("x"), later);
  EXPECT_NE(root->findChild(".normal"), nullptr);
  EXPECT_EQ(root->findChild(".Normal"), nullptr);
  // An empty name and a null name both match nothing, even though every element here has a name.
  EXPECT_EQ(root->findChild(""), nullptr);
  EXPECT_EQ(root->findChild(nullptr), nullptr);
  delete root;
}

TEST(GuiElement, AddChildPositionsAndReparenting) {
  GuiElement* root = named("root");
  named("a", root);
  named("b", root);
  root->addChild(named("c"), 0);
  root->addChild(named("d"), -2);   // before the last
  root->addChild(named("e"), 99);   // clamped: appended
  root->addChild(named("f"), -99);  // clamped: first
  // Traced: a b, then c at 0 gives c a b, d at -2 gives c a d b, e at 99 gives c a d b e, and f at
  // -99 gives f c a d b e.
  EXPECT_EQ(childNames(root), "f c a d b e ");

  GuiElement* other = named("other");
  GuiElement* moved = root->findChild("a");
  // Adding an element that already has a parent takes it out of its old parent's children.
  other->addChild(moved);
  EXPECT_EQ(moved->parent, other);
  EXPECT_EQ(childNames(root), "f c d b e ");
  EXPECT_EQ(childNames(other), "a ");
  delete other;
  delete root;
}

TEST(GuiElement, HandlersKeepTheInterestMaskAndDestructionDetachesInReverse) {
  g_log.clear();
  GuiElement* root = named("root");
  GuiElement* child = named("child", root);
  LogHandler first(0, GUI_EV_COMMAND), second(0, GUI_EV_KEY);
  child->addHandler(&first);
  child->addHandler(&second);
  child->addHandler(&first);  // twice: only the last copy is removed below
  // The mask is the union of the masks of the handlers attached.
  EXPECT_EQ(child->interestMask, GUI_EV_COMMAND | GUI_EV_KEY);
  child->removeHandler(&second);
  EXPECT_EQ(child->interestMask, (uint32_t)GUI_EV_COMMAND);
  child->removeHandler(&first);
  ASSERT_EQ(child->handlers.count(), 1);
  // One copy of first is still attached, so its bit stays in the mask.
  EXPECT_EQ(child->interestMask, (uint32_t)GUI_EV_COMMAND);
  child->addHandler(&second, 0);

  g_log.clear();
  delete child;  // detaches itself from the root, handlers last first
  EXPECT_EQ(g_log, (std::vector<std::string>{"detach child", "detach child"}));
  EXPECT_TRUE(root->children.empty());
  delete root;
}

// Registering the standard set twice must not add a second entry.
TEST(GuiBehaviours, RegistryIgnoresCaseAndDuplicates) {
  registerStandardBehaviours();
  registerStandardBehaviours();
  EXPECT_EQ(findBehaviour("BUTTON"), guiButtonBehaviour());
  EXPECT_EQ(findBehaviour("solidbox"), guiSolidBoxBehaviour());
  EXPECT_EQ(findBehaviour("slider"), nullptr);

  GuiElement e;
  e.addBehaviour("BUTTON");
  // An unknown name is ignored and adds no handler.
  e.addBehaviour("no such behaviour");
  ASSERT_EQ(e.handlers.count(), 1);
  EXPECT_EQ(e.interestMask, ButtonEventHandler::MASK);

  unregisterBehaviour(guiButtonBehaviour());
  EXPECT_EQ(findBehaviour("button"), nullptr);
  EXPECT_EQ(findBehaviour("solidBox"), guiSolidBoxBehaviour());
  // The registry is shared by every later test in the process, so the button behaviour is put
  // back.
  registerBehaviour(guiButtonBehaviour());
}

// root -> a -> (a1, a2); root -> b. Each element answers with a fixed result.
struct RoutingCase {
  // 0 asks the ancestors, 1 bubbles up, 2 goes to one element only, 3 broadcasts through the
  // subtree.
  int mode;
  const char* start;
  const char* stop;
  const char* answers;  // five digits: root a a1 a2 b
  int expected;
  std::vector<std::string> visited;
};

TEST(GuiRouting, EachModeVisitsTheElementsInItsOrder) {
  const RoutingCase cases[] = {
      // ancestors: outermost first, a non-zero answer returns at once
      {0, "a1", nullptr, "00000", 0, {"root:0", "a:0", "a1:0"}},
      {0, "a1", nullptr, "01000", 1, {"root:0", "a:0"}},
      {0, "a1", "a", "10000", 0, {"a:0", "a1:0"}},  // stop element: its ancestors are not asked
      // bubble: up to the root, the stop element, or the first answer
      {1, "a1", nullptr, "00000", 0, {"a1:1", "a:1", "root:1"}},
      {1, "a1", "a", "00000", 0, {"a1:1", "a:1"}},
      {1, "a2", nullptr, "01000", 1, {"a2:1", "a:1"}},
      // direct
      {2, "a", nullptr, "11111", 1, {"a:2"}},
      // broadcast: pre-order; 2 skips the subtree and the branch answers 0
      {3, "root", nullptr, "00000", 0, {"root:3", "a:3", "a1:3", "a2:3", "b:3"}},
      {3, "root", nullptr, "02000", 0, {"root:3", "a:3", "b:3"}},
      {3, "root", nullptr, "00100", 1, {"root:3", "a:3", "a1:3"}},
      {3, "root", nullptr, "20000", 0, {"root:3"}},
  };
  for (const RoutingCase& c : cases) {
    GuiElement* root = named("root");
    GuiElement* a = named("a", root);
    named("a1", a);
    named("a2", a);
    named("b", root);
    const char* order[5] = {"root", "a", "a1", "a2", "b"};
    std::vector<LogHandler*> handlers;
    for (int i = 0; i < 5; i++) {
      // A digit character becomes its answer, so '2' gives 2.
      handlers.push_back(new LogHandler(c.answers[i] - '0'));
      root->findChild(order[i])->addHandler(handlers.back());
    }
    g_log.clear();
    GuiCommandEvent event;
    // The stop element is looked up only when the case names one.
    const int result = sendEvent(&event, root->findChild(c.start), c.mode, c.stop ? root->findChild(c.stop) : nullptr);
    // Adding handlers logged "attach ..." entries; the prefix test (rfind at 0) drops them so that
    // only deliveries are compared.
    g_log.erase(std::remove_if(g_log.begin(), g_log.end(), [](const std::string& s) { return s.rfind("attach", 0) == 0; }),
                g_log.end());
    EXPECT_EQ(result, c.expected) << "mode " << c.mode << " from " << c.start << " answers " << c.answers;
    EXPECT_EQ(g_log, c.visited) << "mode " << c.mode << " from " << c.start << " answers " << c.answers;
    // Handlers are removed before they are freed, so deleting the tree does not call detach on
    // freed handlers.
    for (int i = 0; i < 5; i++) root->findChild(order[i])->removeHandler(handlers[i]);
    for (LogHandler* h : handlers) delete h;
    delete root;
  }
  // A null event with a null start element returns 0.
  EXPECT_EQ(sendEvent(nullptr, nullptr, GUI_ROUTE_BUBBLE), 0);
}

TEST(GuiRouting, HandlersOnlySeeEventsOfTheirMask) {
  g_log.clear();
  GuiElement e;
  e.setName("e");
  LogHandler keys(1, GUI_EV_KEY), commands(1, GUI_EV_COMMAND);
  e.addHandler(&keys);
  e.addHandler(&commands);
  GuiCommandEvent command;
  g_log.clear();
  // The key handler's mask lacks the command bit, so only the command handler is asked.
  EXPECT_EQ(deliver(&command, &e), 1);
  EXPECT_EQ(g_log.size(), 1u);  // only the command handler was asked
  GuiHittestEvent hit(0, 0);
  // A hit-test event matches neither mask, so nobody is asked and the result is 0.
  EXPECT_EQ(deliver(&hit, &e), 0);
  EXPECT_EQ(g_log.size(), 1u);
  e.removeHandler(&commands);
  e.removeHandler(&keys);
}

// A box at pixel coordinates, given its rectangles directly.
GuiElement* box(const char* name, GuiElement* parent, float left, float top, float right, float bottom,
                float borderWidth = 0) {
  GuiElement* e = named(name, parent);
  e->boxRect = {top, left, right, bottom};
  // Every side gets the same border width.
  for (float& b : e->borderWidth) b = borderWidth;
  return e;
}

TEST(GuiHitTest, SolidBoxesClaimTheirBoxAndBorders) {
  registerStandardBehaviours();
  // With no behaviour, root takes no point itself and only passes the test on to its children.
  GuiElement* root = box("root", nullptr, 0, 0, 640, 480);  // transparent: no hit-test handler
  GuiElement* first = box("first", root, 100, 100, 200, 200, 2);
  GuiElement* second = box("second", root, 150, 150, 300, 300);
  GuiElement* inner = box("inner", first, 120, 120, 140, 140);
  GuiElement* panel = box("panel", root, 400, 0, 640, 100);
  GuiElement* cell = box("cell", panel, 400, 0, 500, 100);
  for (GuiElement* e : {first, second, inner, cell}) e->addBehaviour("solidBox");

  struct Case {
    float x, y;
    GuiElement* expected;
  } cases[] = {
      {98, 98, first},     // on the border, outside the box
      {97.9f, 150, nullptr},
      {201.9f, 150, first},  // right border, exclusive at box right + width
      {202, 120, nullptr},
      {175, 175, first},   // overlapping siblings: the earlier one wins
      {250, 250, second},
      {130, 130, first},   // a parent that claims hides its children
      {450, 50, cell},     // a transparent parent passes the test on
      {10, 10, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hitTest(root, c.x, c.y), c.expected) << c.x << "," << c.y;

  // Taking away the hit-test handler that solidBox added leaves first transparent.
  first->removeHandler(guiHittestHandler());
  EXPECT_EQ(hitTest(root, 130, 130), inner);  // without a handler the parent is transparent
  panel->setHidden(true);
  EXPECT_EQ(hitTest(root, 450, 50), nullptr);  // nothing inside a hidden panel takes the point
  delete root;
}

// ---- a screen with one button -------------------------------------------------------

bool g_held[8];
// Only codes 0 to 7 are read from g_held; any other code reads as not held.
bool fakeKeyDownNow(int code) { return code >= 0 && code < 8 && g_held[code]; }
void fakeBackBuffer(int* w, int* h) { *w = 640, *h = 480; }

class ButtonScreen : public ::testing::Test {
 protected:
  // Sits on the root and records each command that reaches it as (command, value); answering 1
  // ends the routing there.
  struct CommandCatcher : GuiEventHandler {
    CommandCatcher() : GuiEventHandler(GUI_EV_COMMAND) {}
    int handleEvent(GuiEvent* ev, GuiElement*, int) override {
      auto* c = static_cast<GuiCommandEvent*>(ev);
      commands.push_back({c->command, c->value});
      return 1;
    }
    void attach(GuiElement*) override {}
    void detach(GuiElement*) override {}
    std::vector<std::pair<int, int>> commands;
  };

  // Behaviours are registered before build() asks for them by name, and the held keys are cleared
  // so no state carries over from an earlier test.
  void SetUp() override {
    registerStandardBehaviours();
    resetInputState();
    DisplayHooks hooks;
    hooks.backBufferSize = fakeBackBuffer;
    setDisplayHooks(hooks);
    for (bool& h : g_held) h = false;
    setGuiKeyDownNow(fakeKeyDownNow);
  }
  // The hooks go back to their defaults so later tests do not call the fakes.
  void TearDown() override {
    delete screen;
    setGuiKeyDownNow(nullptr);
    setDisplayHooks(DisplayHooks{});
  }

  // A 100 x 40 pixel button at (100, 100) in a 640 x 480 root; states: any of
  // ".normal", ".over", ".pressed".
  void build(std::vector<const char*> states) {
    GuiElement* root = named("root");
    root->width = guiPixels(640), root->height = guiPixels(480);
    panel = named("panel", root);
    panel->width = guiPercentW(100), panel->height = guiPercentH(100);
    button = named("button", panel);
    button->width = guiPixels(100), button->height = guiPixels(40);
    button->margin[GUI_TOP] = guiPixels(100), button->margin[GUI_LEFT] = guiPixels(100);
    button->command = 7;
    for (const char* s : states) {
      GuiElement* state = named(s, button);
      state->width = guiPercentW(100), state->height = guiPercentH(100);
    }
    button->addBehaviour("solidBox");
    button->addBehaviour("button");
    // The catcher is on the root, so it receives what the button sends once that reaches the root.
    root->addHandler(&catcher);
    // The screen is made after the tree is complete, with a reference size of 80 x 60 units.
    screen = new GuiScreen(&renderer, root, 80, 60);
  }

  // Which of the button's state children are shown: "n", "o", "p" or "-".
  std::string shown() {
    std::string s;
    for (const char* name : {".normal", ".over", ".pressed"}) {
      GuiElement* e = button->findChild(name);
      if (e && !e->isHidden()) s += name[1];
    }
    return s.empty() ? "-" : s;
  }

  // The flags copy the held state of buttons 1 and 2 at the moment the message is made.
  WindowMessage at(int x, int y, int key = 0) {
    WindowMessage m;
    m.x = x, m.y = y, m.key = key;
    for (int b = 1; b <= 2; b++)
      if (g_held[b]) m.flags |= b == 1 ? INPUT_LBUTTON : INPUT_RBUTTON;
    return m;
  }
  // The position is kept so that press and release post at the pointer's last place; each helper
  // processes the queue at once, so the screen's state can be checked after every call.
  void move(int x, int y) {
    mx = x, my = y;
    postInputEvent(EV_MOUSE_MOVE, at(x, y));
    screen->processInput();
  }
  // g_held is set before the message is made, so the down message already carries its own button
  // flag; release clears it first for the same reason.
  void press(int b) {
    g_held[b] = true;
    postInputEvent(EV_BUTTON_DOWN, at(mx, my, b));
    screen->processInput();
  }
  void release(int b) {
    g_held[b] = false;
    postInputEvent(EV_BUTTON_UP, at(mx, my, b));
    screen->processInput();
  }

  RecordingRenderer renderer;
  CommandCatcher catcher;
  GuiScreen* screen = nullptr;
  GuiElement* panel = nullptr;
  GuiElement* button = nullptr;
  int mx = 0, my = 0;
};

TEST_F(ButtonScreen, ClickSendsTheCommandWithTheButtonCode) {
  build({".normal", ".over", ".pressed"});
  EXPECT_EQ(shown(), "n");
  move(150, 120);
  EXPECT_EQ(screen->hover, button);
  EXPECT_EQ(shown(), "o");
  press(1);
  EXPECT_EQ(screen->captured, button);
  EXPECT_EQ(shown(), "p");
  release(1);
  EXPECT_EQ(screen->captured, nullptr);
  EXPECT_EQ(shown(), "o");
  press(2);
  release(2);
  // The value is the mouse button that clicked: 1 for left, 2 for right.
  EXPECT_EQ(catcher.commands, (std::vector<std::pair<int, int>>{{7, 1}, {7, 2}}));
  move(10, 10);
  EXPECT_EQ(shown(), "n");
  EXPECT_EQ(screen->hover, nullptr);
}

TEST_F(ButtonScreen, DragOffReleasesWithoutCommandAndDragBackShowsPressed) {
  build({".normal", ".over", ".pressed"});
  move(150, 120);
  press(1);
  move(400, 300);  // off the button while held: still captured, not hovered
  EXPECT_EQ(screen->captured, button);
  EXPECT_EQ(screen->hover, nullptr);
  // Captured but not hovered shows the normal state, not the pressed one.
  EXPECT_EQ(shown(), "n");
  move(160, 130);  // back on it
  EXPECT_EQ(screen->hover, button);
  EXPECT_EQ(shown(), "p");
  move(400, 300);
  release(1);
  EXPECT_EQ(shown(), "n");
  EXPECT_TRUE(catcher.commands.empty());
  EXPECT_EQ(screen->captured, nullptr);
}

TEST_F(ButtonScreen, ReleaseWithTheOtherButtonHeldSendsNothing) {
  build({".normal", ".over", ".pressed"});
  move(150, 120);
  press(1);
  press(2);
  release(1);  // right still held: stays pressed and captured
  EXPECT_EQ(shown(), "p");
  EXPECT_EQ(screen->captured, button);
  EXPECT_TRUE(catcher.commands.empty());
  release(2);
  EXPECT_EQ(catcher.commands, (std::vector<std::pair<int, int>>{{7, 2}}));
}

TEST_F(ButtonScreen, PressOutsideThatMovesInShowsPressed) {
  build({".normal", ".over", ".pressed"});
  move(400, 300);
  // Set directly, with no down message, so the button never captures the pointer.
  g_held[1] = true;
  move(150, 120);  // entered with the button held (no capture: pressed elsewhere)
  EXPECT_EQ(shown(), "p");
  release(1);
  EXPECT_EQ(shown(), "o");
}

TEST_F(ButtonScreen, MissingOverStateLeavesBothHiddenWhileHovered) {
  build({".normal", ".pressed"});
  move(150, 120);
  EXPECT_EQ(shown(), "-");
  press(1);
  EXPECT_EQ(shown(), "p");
  release(1);
  EXPECT_EQ(shown(), "-");
  // Even with no over state, the click still sends its command.
  EXPECT_EQ(catcher.commands.size(), 1u);
}

TEST_F(ButtonScreen, HidingTheParentResetsTheButtonAndStopsIt) {
  build({".normal", ".over", ".pressed"});
  move(150, 120);
  press(1);
  EXPECT_EQ(shown(), "p");
  // Hiding an ancestor drops the button back to normal at once, while the mouse button is still
  // down.
  panel->setHidden(true);
  EXPECT_EQ(shown(), "n");
  release(1);  // a hidden button sends nothing
  EXPECT_TRUE(catcher.commands.empty());
  move(155, 125);
  // A point over the hidden panel hovers nothing.
  EXPECT_EQ(screen->hover, nullptr);
  panel->setHidden(false);
  move(150, 120);
  EXPECT_EQ(shown(), "o");
}

TEST_F(ButtonScreen, WithoutRootRecordsAreDropped) {
  build({".normal"});
  GuiElement* root = screen->root;
  // With no root, the move is dropped; the root is put back so the fixture's TearDown sees the
  // tree again.
  screen->root = nullptr;
  move(150, 120);
  EXPECT_EQ(screen->hover, nullptr);
  screen->root = root;
}

using GuiDeathTest = ButtonScreen;
TEST_F(GuiDeathTest, UnknownInputKindIsAnAssertion) {
  build({".normal"});
  GuiInputEvent event;
  // Kind 9 is not a known input kind; the death test expects exit code 100 and the assertion text,
  // with its parentheses escaped for the regex.
  event.input.kind = 9;
  EXPECT_EXIT(screen->dispatchInput(&event, button), ::testing::ExitedWithCode(100),
              R"(failed ASSERT\(!"unknown input event type"\))");
}

// ---- drawing ----------------------------------------------------------------------

TEST(GuiDraw, BackgroundBordersTextAndChildrenInOrder) {
  RecordingRenderer r;
  GuiElement* root = named("root");
  root->width = guiPixels(100), root->height = guiPixels(50);
  // The tested numbers show top 10 and left 20 come from the first two values.
  root->setMargins(guiPixels(10), guiPixels(20), guiUnits(0), guiUnits(0));
  root->setBorders(guiPixels(2));
  root->border[GUI_RIGHT] = guiPixels(3);
  root->setPaddings(guiPixels(5), guiPixels(5), guiPixels(5), guiPixels(5));
  root->bgColor = 0xFF112233;
  root->setBorderColors(0xFFAAAAAA, 0xFF555555);
  root->borderColor[GUI_LEFT] = 0;  // a zero colour draws no border
  root->setText("hi");
  root->hAlign = -1, root->vAlign = 1;
  root->textSize = 2;
  GuiElement* child = named("child", root);
  child->bgColor = 0xFF00FF00;
  child->width = guiPixels(10), child->height = guiPixels(10);
  GuiElement* hidden = named("hidden", root);
  hidden->bgColor = 0xFFFF0000;
  hidden->setHidden(true);
  named("ghost", hidden)->bgColor = 0xFF0000FF;

  GuiScreen screen(&r, root, 80, 60);  // 640 x 480, unit 8: scale 1
  // Calls made while the screen was built are dropped, so only draw() is counted.
  r.calls.clear();
  screen.draw();
  // Box: left 20 + 2 = 22, top 10 + 2 = 12, 110 x 60 with the paddings.
  ASSERT_EQ(r.calls.size(), 6u);
  auto expectFill = [&](int i, float x0, float y0, float x1, float y1, uint32_t c) {
    const RecordedCall& k = r.calls[i];
    EXPECT_EQ(k.kind, RecordedCall::FILL) << i;
    EXPECT_FLOAT_EQ(k.x0, x0) << i;
    EXPECT_FLOAT_EQ(k.y0, y0) << i;
    EXPECT_FLOAT_EQ(k.x1, x1) << i;
    EXPECT_FLOAT_EQ(k.y1, y1) << i;
    EXPECT_EQ(k.color, c) << i;
  };
  // 22 to 132 is the 100 width plus 5 and 5 padding; 12 to 72 is the 50 height plus 10.
  expectFill(0, 22, 12, 132, 72, 0xFF112233);
  expectFill(1, 20, 10, 132, 12, 0xFFAAAAAA);  // top, with the top-left corner
  expectFill(2, 132, 10, 135, 72, 0xFF555555); // right, with the top-right corner
  // Starts at 22, not 20, because there is no left border to join; 72 to 74 is the 2-pixel bottom
  // border.
  expectFill(3, 22, 72, 135, 74, 0xFF555555);  // bottom, with the bottom-right corner
  const RecordedCall& t = r.calls[4];
  EXPECT_EQ(t.kind, RecordedCall::TEXT);
  EXPECT_EQ(t.text, "hi");
  // 22 plus 5 padding.
  EXPECT_FLOAT_EQ(t.x0, 27);  // content left
  // 72 minus 5 padding; vAlign 1 anchors the text at the bottom.
  EXPECT_FLOAT_EQ(t.y0, 67);  // content bottom
  EXPECT_EQ(t.hAlign, -1);
  EXPECT_EQ(t.vAlign, 1);
  EXPECT_EQ(t.size, 2);
  expectFill(5, 27, 17, 37, 27, 0xFF00FF00);  // the child at the content's top left
}

}  // namespace
