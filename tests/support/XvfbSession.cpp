/*
 * Starts a private Xvfb server for the window tests and connects to it. The constructor forks the
 * server with -displayfd pointing at a pipe, reads the display number the server writes there,
 * exports it as DISPLAY, opens its own connection and creates window-manager atoms on it. Any step
 * that fails leaves a message in failure and stops. The destructor closes that connection first,
 * then stops and reaps the server. captureScreen reads the root window through the same
 * connection.
 */
#include "support/XvfbSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
::Display* asDisplay (void* d)   { return static_cast<::Display*> (d); }

/** Reads what the server writes to its -displayfd pipe: the display number and a newline. */
juce::String readDisplayNumber (int fd, int timeoutMs)
{
    juce::String number;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= end)
            return {};

        pollfd p { fd, POLLIN, 0 };

        // A timeout or an interrupted poll goes round again; the check above ends the loop once
        // the time is up.
        if (poll (&p, 1, (int) (end - now)) <= 0)
            continue;

        char c = 0;
        const auto n = read (fd, &c, 1);

        if (n <= 0)
            return {};   // the server ended before it was ready

        if (c == '\n')
            return number;

        number += juce::String::charToString ((juce::juce_wchar) c);
    }
}
} // namespace

XvfbSession::XvfbSession (const juce::StringArray& extraArguments)
{
    start (extraArguments);
}

XvfbSession::~XvfbSession()
{
    if (display != nullptr)
        XCloseDisplay (asDisplay (display));

    if (serverPid > 0)
    {
        kill (serverPid, SIGTERM);
        waitpid (serverPid, nullptr, 0);
    }
}

void XvfbSession::start (const juce::StringArray& extraArguments)
{
    int fds[2];

    if (pipe (fds) != 0)
    {
        failure = "cannot make a pipe";
        return;
    }

    // -displayfd makes Xvfb choose a free display and write its number to the pipe's write end,
    // which the child inherits across exec.
    std::vector<std::string> arguments { "Xvfb", "-displayfd", std::to_string (fds[1]), "-screen", "0", "800x600x24",
                                         "-nolisten", "tcp", "-noreset" };

    for (auto& extra : extraArguments)
        arguments.push_back (extra.toStdString());

    std::vector<char*> argv;

    for (auto& a : arguments)
        argv.push_back (a.data());

    argv.push_back (nullptr);
    const auto testPid = getpid();
    serverPid = fork();

    if (serverPid == 0)
    {
        // A test that crashes must not leave its server behind.
        prctl (PR_SET_PDEATHSIG, SIGTERM);

        // If the test process died before prctl took effect, the child already has another parent
        // and no signal would ever come, so it quits.
        if (getppid() != testPid)
            _exit (1);

        close (fds[0]);
        const int devNull = open ("/dev/null", O_RDWR);
        dup2 (devNull, STDOUT_FILENO);
        dup2 (devNull, STDERR_FILENO);
        execvp ("Xvfb", argv.data());
        // Reached only when exec fails; the pipe then closes with nothing written, and the
        // parent's read sees end of file.
        _exit (127);
    }

    // The parent must drop its write end, or a server that dies early would leave the read waiting
    // out the full ten seconds.
    close (fds[1]);

    // A failed fork leaves serverPid negative, so the destructor kills nothing.
    if (serverPid < 0)
    {
        close (fds[0]);
        failure = "cannot start Xvfb";
        return;
    }

    const auto number = readDisplayNumber (fds[0], 10000);
    close (fds[0]);

    if (number.isEmpty())
    {
        failure = "Xvfb did not come up (is the xvfb package installed?)";
        return;
    }

    displayName = ":" + number;
    // JUCE and child processes such as xdotool find the server through DISPLAY.
    setenv ("DISPLAY", displayName.toRawUTF8(), 1);
    display = XOpenDisplay (displayName.toRawUTF8());

    if (display == nullptr)
    {
        failure = "cannot connect to " + displayName;
        return;
    }

    createWindowManagerAtoms();
}

void XvfbSession::createWindowManagerAtoms()
{
    // JUCE looks these up only if they exist, and without a window manager
    // they do not: JUCE then sets a property named by atom 0, and the X error
    // that follows ends the process.
    const char* const names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL",
                                  "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN",
                                  "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS",
                                  "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_CLOSE" };

    for (auto* name : names)
        XInternAtom (asDisplay (display), name, False);

    // XSync waits until the server has made the atoms, so they exist before JUCE connects.
    XSync (asDisplay (display), False);
}

juce::Image XvfbSession::captureScreen() const
{
    if (display == nullptr)
        return {};

    auto* d = asDisplay (display);
    XSync (d, False);

    const auto root = DefaultRootWindow (d);
    XWindowAttributes attributes {};
    XGetWindowAttributes (d, root, &attributes);

    auto* xImage = XGetImage (d, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                              AllPlanes, ZPixmap);

    if (xImage == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < attributes.height; ++y)
    {
        for (int x = 0; x < attributes.width; ++x)
        {
            // Each channel is masked and shifted by a fixed amount, giving red from bits 16 to 23,
            // green from 8 to 15 and blue from 0 to 7.
            const auto p = XGetPixel (xImage, x, y);
            pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & xImage->red_mask) >> 16),
                                                       (juce::uint8) ((p & xImage->green_mask) >> 8),
                                                       (juce::uint8) (p & xImage->blue_mask)));
        }
    }

    XDestroyImage (xImage);
    return image;
}
