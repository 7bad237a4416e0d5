// Our own OpenGL function loader: a fixed table of the layer's entry points,
// filled from the platform's address query after each context creation.
#include "render/gl_functions.h"

#include <cstring>

#include "platform/gl/gl_context.h"

namespace glfn {
#define GL_DEFINE_POINTER(type, name) type name = nullptr;
GL_FUNCTIONS(GL_DEFINE_POINTER)
#undef GL_DEFINE_POINTER
}  // namespace glfn

const char* gl_load_functions() {
  const char* missing = nullptr;
#define GL_LOAD_POINTER(type, name)                                   \
  glfn::name = reinterpret_cast<type>(gl_proc_address(#name));        \
  if (!glfn::name && !missing) missing = #name;
  GL_FUNCTIONS(GL_LOAD_POINTER)
#undef GL_LOAD_POINTER
  return missing;
}

bool gl_has_extension(const char* name) {
  if (!glGetIntegerv || !glGetStringi) return false;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; i++) {
    const char* ext = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, (GLuint)i));
    if (ext && strcmp(ext, name) == 0) return true;
  }
  return false;
}
