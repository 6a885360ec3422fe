/*
 * Holds the one global zqgl table, and fills or checks it entry by entry from the ZQ_GL_FUNCTIONS
 * list, so a failed lookup leaves only that entry null.
 */
#include "render/device/ZqGL.h"

ZqGLFunctions zqgl;

bool ZqGLLoad(void* (*getProc)(const char* name))
{
    if (!getProc)
        return false;
    bool all = true;
// Loading goes on after a failure; all just stays false.
#define ZQ_GL_LOAD(name)                                                                                               \
    zqgl.name = reinterpret_cast<decltype(zqgl.name)>(getProc("gl" #name));                                            \
    all = all && zqgl.name;
    ZQ_GL_FUNCTIONS(ZQ_GL_LOAD)
#undef ZQ_GL_LOAD
    return all;
}

bool ZqGLLoaded()
{
    bool all = true;
#define ZQ_GL_TEST(name) all = all && zqgl.name;
    ZQ_GL_FUNCTIONS(ZQ_GL_TEST)
#undef ZQ_GL_TEST
    return all;
}
