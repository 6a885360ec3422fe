// Reaching out of the process: the user's URL opener and the network check.

#include "Platforms/Linux/LinuxFunctions.h"

#include "core/debug/ConsoleBase.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

// The process's own environment, handed unchanged to the started opener.
extern char** environ;

bool Linux_SpawnURLOpener(const char* url)
{
    if (!url)
        return false;
    // posix_spawnp takes writable argument strings, so the program name is copied into an array.
    // The URL goes in as the single argument, never parsed by a shell.
    char program[] = "xdg-open";
    char* argv[] = {program, const_cast<char*>(url), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for the program and answers an error number instead of setting
    // errno. That is why `error` itself goes to strerror.
    const int error = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
    if (error != 0) {
        ConsoleBase::Log(0) << "OpenURL: unable to start xdg-open: " << strerror(error) << "\n";
        return false;
    }
    // The opener may live as long as the browser it starts: collect it without waiting here.
    std::thread([pid] {
        int status = 0;
        // Retries only on EINTR. Success, or any other failure, ends the detached thread.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool Linux_ProbeTcp(const char* host, const char* port, int timeoutMs)
{
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (!host || !port || getaddrinfo(host, port, &hints, &found) != 0)
        return false;
    bool connected = false;
    // Tries each resolved address in turn, IPv4 or IPv6 alike, until one connects. Every socket is
    // closed whether it connected or not.
    for (addrinfo* address = found; address && !connected; address = address->ai_next) {
        const int fd =
            socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0)
            continue;
        if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
            connected = true;
        } else if (errno == EINPROGRESS) {
            pollfd wait = {fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof(error);
            connected = poll(&wait, 1, timeoutMs) == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
                        error == 0;
        }
        close(fd);
    }
    freeaddrinfo(found);
    return connected;
}
