// The render layer's GL function loader against a made-up driver: which
// entry points it asks for, and what it reports when one is missing.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/gl/gl_context.h"
#include "render/gl_functions.h"

namespace {

std::set<std::string> g_missing;  // names the made-up driver lacks
std::set<std::string> g_asked;

void anyEntryPoint() {}

}  // namespace

// The platform's address query, replaced for this test program.
GlProc gl_proc_address(const char* name) {
  g_asked.insert(name);
  return g_missing.count(name) ? nullptr : anyEntryPoint;
}

TEST(GlLoader, LoadsEveryEntryPointTheLayerCalls) {
  g_missing.clear();
  g_asked.clear();
  EXPECT_EQ(gl_load_functions(), nullptr);
  EXPECT_TRUE(g_asked.count("glCreateFramebuffers"));
  EXPECT_TRUE(g_asked.count("glClipControl"));
  EXPECT_TRUE(g_asked.count("glGetStringi"));
  EXPECT_NE(glfn::glCreateFramebuffers, nullptr);
}

TEST(GlLoader, NamesTheFirstMissingEntryPoint) {
  struct Case {
    const char* what;
    std::set<std::string> missing;
    const char* reported;
  };
  const Case cases[] = {
      {"one missing", {"glFenceSync"}, "glFenceSync"},
      {"first in the table order", {"glViewport", "glBindSampler"}, "glBindSampler"},
      {"a GL 1.1 function", {"glGetString"}, "glGetString"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_missing = c.missing;
    const char* reported = gl_load_functions();
    ASSERT_NE(reported, nullptr);
    EXPECT_STREQ(reported, c.reported);
  }
  // A later load on a complete driver clears the report.
  g_missing.clear();
  EXPECT_EQ(gl_load_functions(), nullptr);
}
