#pragma once
// OpenGL without a driver, for the targets whose readers hand what they read to OpenGL (textures,
// mesh buffers): every entry of the renderer's table does nothing and answers zero, except that
// objects get names, buffers keep their bytes in memory (so mapping one gives memory to write
// into), and a request for more than kMaxBufferBytes fails with GL_OUT_OF_MEMORY, as a driver
// would. Install() fills the table once; Reset() forgets every buffer between inputs.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <type_traits>
#include <vector>

#include "render/device/ZqGL.h"

namespace zqfuzz::nullgl {

constexpr GLsizeiptr kMaxBufferBytes = GLsizeiptr(256) << 20;

struct State {
    GLuint mNextName = 1;
    GLenum mError = GL_NO_ERROR;
    std::map<GLuint, std::vector<uint8_t>> mBuffers;
    std::map<GLenum, GLuint> mBound;  // buffer target -> name
};

inline State& Get()
{
    static State state;
    return state;
}

// The answer of every entry without one of its own: nothing done, zero returned.
template <class F>
struct Quiet;
template <class R, class... A>
struct Quiet<R (*)(A...)> {
    static R Call(A...)
    {
        if constexpr (!std::is_void_v<R>)
            return R();
    }
};

inline void Names(GLsizei count, GLuint* names)
{
    for (GLsizei i = 0; names && i < count; ++i)
        names[i] = Get().mNextName++;
}

inline std::vector<uint8_t>* Bound(GLenum target)
{
    auto bound = Get().mBound.find(target);
    if (bound == Get().mBound.end())
        return nullptr;
    auto buffer = Get().mBuffers.find(bound->second);
    return buffer == Get().mBuffers.end() ? nullptr : &buffer->second;
}

inline void Install()
{
#define ZQ_NULL_GL(name) zqgl.name = &Quiet<decltype(zqgl.name)>::Call;
    ZQ_GL_FUNCTIONS(ZQ_NULL_GL)
#undef ZQ_NULL_GL
    zqgl.GenTextures = &Names;
    zqgl.GenBuffers = &Names;
    zqgl.GenFramebuffers = &Names;
    zqgl.GenRenderbuffers = &Names;
    zqgl.GenProgramsARB = &Names;
    zqgl.GetError = []() -> GLenum {
        const GLenum error = Get().mError;
        Get().mError = GL_NO_ERROR;
        return error;
    };
    zqgl.GetIntegerv = [](GLenum name, GLint* values) {
        if (values)
            *values = name == GL_MAX_TEXTURE_SIZE ? 16384 : 0;
    };
    zqgl.GetTexLevelParameteriv = [](GLenum, GLint, GLenum, GLint* values) {
        if (values)
            *values = 0;
    };
    zqgl.CheckFramebufferStatus = [](GLenum) -> GLenum { return GL_FRAMEBUFFER_COMPLETE; };
    zqgl.GetString = [](GLenum) -> const GLubyte* { return reinterpret_cast<const GLubyte*>(""); };
    zqgl.BindBuffer = [](GLenum target, GLuint name) {
        Get().mBound[target] = name;
        if (name)
            Get().mBuffers[name];
    };
    zqgl.DeleteBuffers = [](GLsizei count, const GLuint* names) {
        for (GLsizei i = 0; names && i < count; ++i)
            Get().mBuffers.erase(names[i]);
    };
    zqgl.BufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum) {
        std::vector<uint8_t>* buffer = Bound(target);
        if (!buffer || size < 0 || size > kMaxBufferBytes) {
            Get().mError = buffer && size >= 0 ? GL_OUT_OF_MEMORY : GL_INVALID_VALUE;
            return;
        }
        buffer->assign(size_t(size), 0);
        if (data && size > 0)
            std::memcpy(buffer->data(), data, size_t(size));
    };
    zqgl.MapBuffer = [](GLenum target, GLenum) -> void* {
        std::vector<uint8_t>* buffer = Bound(target);
        return buffer && !buffer->empty() ? buffer->data() : nullptr;
    };
    zqgl.UnmapBuffer = [](GLenum) -> GLboolean { return GL_TRUE; };
}

inline void Reset()
{
    Get().mBuffers.clear();
    Get().mBound.clear();
    Get().mError = GL_NO_ERROR;
}

}  // namespace zqfuzz::nullgl
