/*
 * The list below is expanded in three places: in this header into the members of ZqGLFunctions,
 * and in ZqGL.cpp into the lookup and into the check. Adding one name to ZQ_GL_FUNCTIONS therefore
 * adds the member, its loading and its test together. GL_GLEXT_PROTOTYPES is defined before the
 * headers so that extension functions are declared too, which decltype(&glName) needs to name
 * their types. Until ZqGLLoad has run, every entry is null and no call through zqgl may be made.
 */
#pragma once
// The OpenGL entry points the renderer calls, as one table of function pointers loaded from the
// current context (zqgl.Enable(GL_BLEND) and so on). Every OpenGL call of the renderer goes
// through the table, so a test can put a counting pass-through in front of the real functions.
// Only the renderer's sources and tests include this header: it brings the OpenGL headers.
//
// ZQ_GL_FUNCTIONS(X) lists the entries by name without the "gl" prefix; the type of each is the
// type of the OpenGL function of that name.

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

// A name may go here only if the included GL headers declare gl plus that name, or the member
// declaration will not compile. Every entry counts toward the result of ZqGLLoad and ZqGLLoaded,
// whichever part of the renderer uses it, so one name the driver does not provide makes both
// report false while the other entries still load.
#define ZQ_GL_FUNCTIONS(X)                                                                                             \
    X(Enable)                                                                                                          \
    X(Disable)                                                                                                         \
    X(DepthFunc)                                                                                                       \
    X(DepthMask)                                                                                                       \
    X(BlendEquation)                                                                                                   \
    X(BlendFunc)                                                                                                       \
    X(ColorMask)                                                                                                       \
    X(PolygonOffset)                                                                                                   \
    X(CullFace)                                                                                                        \
    X(FrontFace)                                                                                                       \
    X(AlphaFunc)                                                                                                       \
    X(BlendColor)                                                                                                      \
    X(Viewport)                                                                                                        \
    X(Scissor)                                                                                                         \
    X(DepthRange)                                                                                                      \
    X(ClearColor)                                                                                                      \
    X(ClearDepth)                                                                                                      \
    X(Clear)                                                                                                           \
    X(ClipControl)                                                                                                     \
    X(GetError)                                                                                                        \
    X(GetString)                                                                                                       \
    X(GetIntegerv)                                                                                                     \
    X(GetProgramivARB)                                                                                                 \
    X(GenProgramsARB)                                                                                                  \
    X(DeleteProgramsARB)                                                                                               \
    X(BindProgramARB)                                                                                                  \
    X(ProgramStringARB)                                                                                                \
    X(ProgramEnvParameters4fvEXT)                                                                                      \
    X(ProgramEnvParameter4fvARB)                                                                                       \
    X(VertexAttrib1fv)                                                                                                 \
    X(VertexAttrib2fv)                                                                                                 \
    X(VertexAttrib3fv)                                                                                                 \
    X(VertexAttrib4fv)                                                                                                 \
    X(CreateShader)                                                                                                    \
    X(ShaderSource)                                                                                                    \
    X(CompileShader)                                                                                                   \
    X(GetShaderiv)                                                                                                     \
    X(GetShaderInfoLog)                                                                                                \
    X(DeleteShader)                                                                                                    \
    X(CreateProgram)                                                                                                   \
    X(AttachShader)                                                                                                    \
    X(DetachShader)                                                                                                    \
    X(LinkProgram)                                                                                                     \
    X(ValidateProgram)                                                                                                 \
    X(GetProgramiv)                                                                                                    \
    X(GetProgramInfoLog)                                                                                               \
    X(DeleteProgram)                                                                                                   \
    X(UseProgram)                                                                                                      \
    X(GetUniformLocation)                                                                                              \
    X(GetAttribLocation)                                                                                               \
    X(Uniform1f)                                                                                                       \
    X(Uniform1i)                                                                                                       \
    X(Uniform4fv)                                                                                                      \
    X(MatrixMode)                                                                                                      \
    X(LoadMatrixf)                                                                                                     \
    X(LoadIdentity)                                                                                                    \
    X(TexEnvi)                                                                                                         \
    X(TexEnvfv)                                                                                                        \
    X(Lightfv)                                                                                                         \
    X(Lightf)                                                                                                          \
    X(LightModelfv)                                                                                                    \
    X(Color4f)                                                                                                         \
    X(Color4fv)                                                                                                        \
    X(Normal3f)                                                                                                        \
    X(ColorMaterial)                                                                                                   \
    X(Materialfv)                                                                                                      \
    X(Materialf)                                                                                                       \
    X(Flush)                                                                                                           \
    X(Finish)                                                                                                          \
    X(GenBuffers)                                                                                                      \
    X(DeleteBuffers)                                                                                                   \
    X(BindBuffer)                                                                                                      \
    X(BufferData)                                                                                                      \
    X(MapBuffer)                                                                                                       \
    X(UnmapBuffer)                                                                                                     \
    X(VertexAttribPointer)                                                                                             \
    X(EnableVertexAttribArray)                                                                                         \
    X(DisableVertexAttribArray)                                                                                        \
    X(VertexPointer)                                                                                                   \
    X(TexCoordPointer)                                                                                                 \
    X(ColorPointer)                                                                                                    \
    X(NormalPointer)                                                                                                   \
    X(EnableClientState)                                                                                               \
    X(DisableClientState)                                                                                              \
    X(ClientActiveTexture)                                                                                             \
    X(ActiveTexture)                                                                                                   \
    X(BindTexture)                                                                                                     \
    X(GenTextures)                                                                                                     \
    X(DeleteTextures)                                                                                                  \
    X(TexImage2D)                                                                                                      \
    X(TexSubImage2D)                                                                                                   \
    X(CompressedTexImage2D)                                                                                            \
    X(TexParameteri)                                                                                                   \
    X(TexParameterf)                                                                                                   \
    X(TexParameterfv)                                                                                                  \
    X(GetTexImage)                                                                                                     \
    X(GetTexParameteriv)                                                                                               \
    X(GetTexParameterfv)                                                                                               \
    X(GetTexLevelParameteriv)                                                                                          \
    X(IsEnabled)                                                                                                       \
    X(IsTexture)                                                                                                       \
    X(IsBuffer)                                                                                                        \
    X(PixelStorei)                                                                                                     \
    X(ReadPixels)                                                                                                      \
    X(DrawArrays)                                                                                                      \
    X(DrawRangeElements)                                                                                               \
    X(GenFramebuffers)                                                                                                 \
    X(DeleteFramebuffers)                                                                                              \
    X(BindFramebuffer)                                                                                                 \
    X(FramebufferTexture2D)                                                                                            \
    X(FramebufferRenderbuffer)                                                                                         \
    X(GetFramebufferAttachmentParameteriv)                                                                             \
    X(CheckFramebufferStatus)                                                                                          \
    X(GenRenderbuffers)                                                                                                \
    X(DeleteRenderbuffers)                                                                                             \
    X(BindRenderbuffer)                                                                                                \
    X(RenderbufferStorage)

// Each member has the exact pointer type of the OpenGL function of its name, so a call through
// zqgl is checked for argument types as a direct call would be. Every member starts null, and each
// is set only by ZqGLLoad or by code that writes the table directly.
struct ZqGLFunctions {
// decltype does not evaluate its operand, so naming &glEnable here takes no address and makes no
// link-time reference to the library symbol; it only needs the prototype to be declared.
#define ZQ_GL_MEMBER(name) decltype(&gl##name) name = nullptr;
    ZQ_GL_FUNCTIONS(ZQ_GL_MEMBER)
#undef ZQ_GL_MEMBER
};

// There is a single table, defined in ZqGL.cpp and shared by every caller, so replacing one entry,
// as a counting pass-through would, changes that call for the whole renderer at once.
extern ZqGLFunctions zqgl;

// Fills every entry through getProc ("glEnable" ...). True when each was found; entries not found
// are left null. Needs a current context.
bool ZqGLLoad(void* (*getProc)(const char* name));
// Whether every entry is set.
bool ZqGLLoaded();

// Enables or disables a capability by the flag.
inline void zqglSetEnabled(GLenum capability, bool enabled)
{
    // Goes through the table, so Enable and Disable must be loaded. It issues the call every time,
    // even when the capability is already in the requested state.
    if (enabled)
        zqgl.Enable(capability);
    else
        zqgl.Disable(capability);
}
