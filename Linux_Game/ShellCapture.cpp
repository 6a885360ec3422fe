#include "ShellCapture.h"

#include "core/debug/TimeStamp.h"
#include "resources/files/ReplacementFile.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool ShellWritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb, std::string& error)
{
    if (width <= 0 || height <= 0 || rgb.size() < size_t(width) * size_t(height) * 3) {
        error = "no pixels";
        return false;
    }
    // Written through a temporary of its own beside the shot, renamed over it once whole: never
    // through what lies at a name a link or a FIFO could be planted at. libpng writes to a stream
    // on the temporary.
    ReplacementFile replacement;
    if (!replacement.Open(String(path.c_str()))) {
        error = std::strerror(replacement.GetErrorNumber());
        return false;
    }
    FILE* file = replacement.OpenStream();
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        error = "libpng failed";
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgb.data() + size_t(y) * size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!replacement.Commit()) {
        error = std::strerror(replacement.GetErrorNumber());
        return false;
    }
    return true;
}

void ShellFinishDrawing() { glFinish(); }

bool ShellReadBackBuffer(int width, int height, std::vector<uint8_t>& rgb, unsigned int framebuffer)
{
    if (width <= 0 || height <= 0)
        return false;
    typedef void(APIENTRY * BindFramebuffer)(GLenum, GLuint);
    static const BindFramebuffer bindFramebuffer =
        reinterpret_cast<BindFramebuffer>(SDL_GL_GetProcAddress("glBindFramebuffer"));
    if (framebuffer != 0 && !bindFramebuffer)
        return false;
    GLint readFramebuffer = 0, readBuffer = 0, packAlignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    if (bindFramebuffer && GLuint(readFramebuffer) != framebuffer)
        bindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadBuffer(framebuffer != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const size_t row = size_t(width) * 3;
    std::vector<uint8_t> bottomFirst(row * size_t(height));
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomFirst.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    if (bindFramebuffer && GLuint(readFramebuffer) != framebuffer)
        bindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(readFramebuffer));
    glReadBuffer(GLenum(readBuffer));
    rgb.resize(bottomFirst.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(rgb.data() + size_t(y) * row, bottomFirst.data() + size_t(height - 1 - y) * row, row);
    return true;
}

// --- output files --------------------------------------------------------------------------------

bool ShellMakeFolder(const std::string& path)
{
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || (path[i] == '/' && i > 0)) {
            partial = path.substr(0, i);
            if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

bool ShellPrepareSoundFile(const std::string& path, std::string& error)
{
    auto fail = [&error](int code) {
        error = std::strerror(code);
        return false;
    };
    // A name ending in a slash is a folder's: nothing is made for it.
    if (!path.empty() && path.back() == '/')
        return fail(EISDIR);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    if (!ShellMakeFolder(folder))
        return fail(errno);
    // The capture writes a temporary beside the file and renames it into place at the run's end: a
    // folder of that name would refuse the rename (a link to one would not: the rename replaces
    // the link).
    struct stat status;
    if (lstat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return fail(EISDIR);
    } else if (errno != ENOENT) {
        return fail(errno);
    }
    // A folder that takes no new file (one the player may not write, or /proc, which root's access
    // check passes) would refuse the temporary: a trial file of a name no one else has, made and
    // removed again, tells. What lies at the capture's own names is left to it.
    std::string trial = folder + "/.sound-capture.XXXXXX";
    const int file = mkostemp(trial.data(), O_CLOEXEC);
    if (file < 0)
        return fail(errno);
    close(file);
    unlink(trial.c_str());
    return true;
}

// --- the transcript ------------------------------------------------------------------------------

bool ShellTranscript::Start(const std::string& path, const std::string& earlier)
{
    if (mFile >= 0)
        return true;
    mFile = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (mFile < 0)
        return false;
    if (write(mFile, earlier.data(), earlier.size()) != ssize_t(earlier.size())) {
        close(mFile);
        mFile = -1;
        return false;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        close(mFile);
        mFile = -1;
        return false;
    }
    std::fflush(stderr);
    mOldStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    dup2(ends[1], STDERR_FILENO);
    close(ends[1]);
    mReadEnd = ends[0];
    mThread = std::thread(&ShellTranscript::Pump, this);
    return true;
}

void ShellTranscript::Pump()
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(mReadEnd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(mOldStderr, buffer + done, size_t(got - done));
            if (put <= 0)
                break;
            done += put;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(mFile, buffer + done, size_t(got - done));
            if (put <= 0)
                break;
            done += put;
        }
    }
}

void ShellTranscript::Stop()
{
    if (mFile < 0)
        return;
    std::fflush(stderr);
    // Putting the old standard error back closes the pipe's last write end: the pump drains and ends.
    dup2(mOldStderr, STDERR_FILENO);
    if (mThread.joinable())
        mThread.join();
    close(mOldStderr);
    close(mReadEnd);
    close(mFile);
    mOldStderr = mReadEnd = mFile = -1;
}

// --- the fixed clock -----------------------------------------------------------------------------

namespace {

const uint64_t kStepNanoseconds = 16666667;
// Not zero: some callers take a zero time for "never stamped".
std::atomic<uint64_t> sNanoseconds{1000000000};
ZqClockSources sSystemSources = {nullptr, nullptr};

uint64_t FixedAbsolute() { return sNanoseconds.load(std::memory_order_relaxed); }
uint64_t FixedMicroseconds() { return sNanoseconds.load(std::memory_order_relaxed) / 1000; }

}  // namespace

void ShellFixedClock::Install() { sSystemSources = ZqSetClockSources({&FixedAbsolute, &FixedMicroseconds}); }

void ShellFixedClock::Advance() { sNanoseconds.fetch_add(kStepNanoseconds, std::memory_order_relaxed); }

void ShellFixedClock::Remove() { ZqSetClockSources(sSystemSources); }

ShellFrameTimes ShellSummarizeFrameTimes(std::vector<double> ms)
{
    ShellFrameTimes times;
    if (ms.empty())
        return times;
    double sum = 0.0;
    for (double t : ms)
        sum += t;
    times.mMeanMs = sum / double(ms.size());
    std::sort(ms.begin(), ms.end());
    const size_t rank = size_t(std::ceil(0.95 * double(ms.size())));
    times.mP95Ms = ms[std::max<size_t>(rank, 1) - 1];
    return times;
}
