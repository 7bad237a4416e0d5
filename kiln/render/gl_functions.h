// The OpenGL entry points of the render layer, loaded by our own small loader
// from whatever context the platform's GL context code made current.
//
// Only the functions listed here exist for the layer: a new GL call means a
// new line in GL_FUNCTIONS. The pointers live in namespace glfn, so their
// names never collide with the driver library's own exported functions; the
// render layer calls them by their usual names through the using-directive.
#pragma once
#if defined(_WIN32) && !defined(APIENTRY)
// Without this the Khronos header pulls in <windows.h> for one calling
// convention keyword (which x86-64 ignores anyway).
#define APIENTRY __stdcall
#endif
#include <GL/glcorearb.h>

// Extension values the layer uses that the core header does not carry.
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGB_S3TC_DXT1_EXT 0x83F0
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif
#ifndef GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX
#define GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX 0x9049
#endif
#ifndef GL_TEXTURE_FREE_MEMORY_ATI
#define GL_TEXTURE_FREE_MEMORY_ATI 0x87FC
#endif

// X(pointer type, name) for every entry point the render layer calls.
#define GL_FUNCTIONS(X) \
  X(PFNGLATTACHSHADERPROC, glAttachShader) \
  X(PFNGLBEGINQUERYPROC, glBeginQuery) \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer) \
  X(PFNGLBINDSAMPLERPROC, glBindSampler) \
  X(PFNGLBINDTEXTUREUNITPROC, glBindTextureUnit) \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray) \
  X(PFNGLBLENDFUNCPROC, glBlendFunc) \
  X(PFNGLBLITNAMEDFRAMEBUFFERPROC, glBlitNamedFramebuffer) \
  X(PFNGLCHECKNAMEDFRAMEBUFFERSTATUSPROC, glCheckNamedFramebufferStatus) \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFIPROC, glClearNamedFramebufferfi) \
  X(PFNGLCLEARNAMEDFRAMEBUFFERFVPROC, glClearNamedFramebufferfv) \
  X(PFNGLCLEARTEXIMAGEPROC, glClearTexImage) \
  X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync) \
  X(PFNGLCLIPCONTROLPROC, glClipControl) \
  X(PFNGLCOLORMASKPROC, glColorMask) \
  X(PFNGLCOMPILESHADERPROC, glCompileShader) \
  X(PFNGLCOMPRESSEDTEXTURESUBIMAGE2DPROC, glCompressedTextureSubImage2D) \
  X(PFNGLCOPYIMAGESUBDATAPROC, glCopyImageSubData) \
  X(PFNGLCREATEBUFFERSPROC, glCreateBuffers) \
  X(PFNGLCREATEFRAMEBUFFERSPROC, glCreateFramebuffers) \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram) \
  X(PFNGLCREATEQUERIESPROC, glCreateQueries) \
  X(PFNGLCREATERENDERBUFFERSPROC, glCreateRenderbuffers) \
  X(PFNGLCREATESAMPLERSPROC, glCreateSamplers) \
  X(PFNGLCREATESHADERPROC, glCreateShader) \
  X(PFNGLCREATETEXTURESPROC, glCreateTextures) \
  X(PFNGLCREATEVERTEXARRAYSPROC, glCreateVertexArrays) \
  X(PFNGLCULLFACEPROC, glCullFace) \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers) \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers) \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram) \
  X(PFNGLDELETEQUERIESPROC, glDeleteQueries) \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers) \
  X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers) \
  X(PFNGLDELETESHADERPROC, glDeleteShader) \
  X(PFNGLDELETESYNCPROC, glDeleteSync) \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures) \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays) \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc) \
  X(PFNGLDEPTHMASKPROC, glDepthMask) \
  X(PFNGLDISABLEPROC, glDisable) \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays) \
  X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex) \
  X(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC, glDrawElementsInstancedBaseVertex) \
  X(PFNGLENABLEPROC, glEnable) \
  X(PFNGLENABLEVERTEXARRAYATTRIBPROC, glEnableVertexArrayAttrib) \
  X(PFNGLENDQUERYPROC, glEndQuery) \
  X(PFNGLFENCESYNCPROC, glFenceSync) \
  X(PFNGLFINISHPROC, glFinish) \
  X(PFNGLFRONTFACEPROC, glFrontFace) \
  X(PFNGLGENQUERIESPROC, glGenQueries) \
  X(PFNGLGETBOOLEANVPROC, glGetBooleanv) \
  X(PFNGLGETERRORPROC, glGetError) \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv) \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog) \
  X(PFNGLGETPROGRAMRESOURCEINDEXPROC, glGetProgramResourceIndex) \
  X(PFNGLGETPROGRAMRESOURCEIVPROC, glGetProgramResourceiv) \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv) \
  X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v) \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog) \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv) \
  X(PFNGLGETSTRINGPROC, glGetString) \
  X(PFNGLGETSTRINGIPROC, glGetStringi) \
  X(PFNGLGETTEXTUREIMAGEPROC, glGetTextureImage) \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation) \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram) \
  X(PFNGLMAPNAMEDBUFFERRANGEPROC, glMapNamedBufferRange) \
  X(PFNGLMULTIDRAWELEMENTSBASEVERTEXPROC, glMultiDrawElementsBaseVertex) \
  X(PFNGLNAMEDBUFFERDATAPROC, glNamedBufferData) \
  X(PFNGLNAMEDBUFFERSTORAGEPROC, glNamedBufferStorage) \
  X(PFNGLNAMEDFRAMEBUFFERDRAWBUFFERSPROC, glNamedFramebufferDrawBuffers) \
  X(PFNGLNAMEDFRAMEBUFFERRENDERBUFFERPROC, glNamedFramebufferRenderbuffer) \
  X(PFNGLNAMEDFRAMEBUFFERTEXTUREPROC, glNamedFramebufferTexture) \
  X(PFNGLNAMEDRENDERBUFFERSTORAGEPROC, glNamedRenderbufferStorage) \
  X(PFNGLPOLYGONMODEPROC, glPolygonMode) \
  X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri) \
  X(PFNGLSHADERSOURCEPROC, glShaderSource) \
  X(PFNGLSTENCILMASKPROC, glStencilMask) \
  X(PFNGLTEXTUREPARAMETERIVPROC, glTextureParameteriv) \
  X(PFNGLTEXTURESTORAGE2DPROC, glTextureStorage2D) \
  X(PFNGLTEXTURESUBIMAGE2DPROC, glTextureSubImage2D) \
  X(PFNGLUNIFORM2FPROC, glUniform2f) \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv) \
  X(PFNGLUNMAPNAMEDBUFFERPROC, glUnmapNamedBuffer) \
  X(PFNGLUSEPROGRAMPROC, glUseProgram) \
  X(PFNGLVERTEXARRAYATTRIBBINDINGPROC, glVertexArrayAttribBinding) \
  X(PFNGLVERTEXARRAYATTRIBFORMATPROC, glVertexArrayAttribFormat) \
  X(PFNGLVERTEXARRAYBINDINGDIVISORPROC, glVertexArrayBindingDivisor) \
  X(PFNGLVERTEXARRAYELEMENTBUFFERPROC, glVertexArrayElementBuffer) \
  X(PFNGLVERTEXARRAYVERTEXBUFFERPROC, glVertexArrayVertexBuffer) \
  X(PFNGLVIEWPORTPROC, glViewport)

namespace glfn {
#define GL_DECLARE_POINTER(type, name) extern type name;
GL_FUNCTIONS(GL_DECLARE_POINTER)
#undef GL_DECLARE_POINTER
}  // namespace glfn
using namespace glfn;

// Loads every entry point of the current context. Returns nullptr when all
// were found, else the name of the first one the driver does not offer.
const char* gl_load_functions();
// Whether the current context offers the extension (the indexed
// extension list of a core context).
bool gl_has_extension(const char* name);
