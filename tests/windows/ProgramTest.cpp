// Fernwise.exe itself, started as a user starts it, on the private X server
// that the wine runner gives this program: its window, its repaints after
// Next, and where it ends with no reachable catalogue. Pictures of each step
// are saved into the build tree.

#include "app/FernwiseVersion.h"
#include "support/ScreenPictures.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <windows.h>

#include <string>
#include <vector>

namespace
{
constexpr const wchar_t* title = L"Brantel Fernwise";
constexpr int waitMs = 30000;

/** The program's shown top-level window, or null. A window being built may
    carry the title before it is shown, so hidden ones do not count. */
HWND findShownWindow()
{
    HWND found = nullptr;
    EnumWindows ([] (HWND window, LPARAM result) -> BOOL
                 {
                     wchar_t text[64] = {};
                     GetWindowTextW (window, text, 64);

                     if (! IsWindowVisible (window) || std::wstring (text) != title)
                         return TRUE;

                     *reinterpret_cast<HWND*> (result) = window;
                     return FALSE;
                 },
                 reinterpret_cast<LPARAM> (&found));
    return found;
}

/** What the window's client area shows now, read back from the screen. */
juce::Image captureClientArea (HWND window)
{
    RECT client {};
    GetClientRect (window, &client);
    const int width = client.right, height = client.bottom;
    juce::Image picture (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, height), true);

    const HDC windowDc = GetDC (window);
    const HDC memoryDc = CreateCompatibleDC (windowDc);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection (windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

    if (bitmap != nullptr)
    {
        const auto previous = SelectObject (memoryDc, bitmap);
        BitBlt (memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* pixels = static_cast<const juce::uint32*> (bits);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixelAt (x, y, juce::Colour (0xff000000 | pixels[y * width + x]));

        SelectObject (memoryDc, previous);
        DeleteObject (bitmap);
    }

    DeleteDC (memoryDc);
    ReleaseDC (window, windowDc);
    return picture;
}

bool differsIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return true;

    return false;
}

void savePicture (const juce::Image& picture, const juce::String& name)
{
    EXPECT_TRUE (savePng (picture, juce::File (FERNWISE_SNAPSHOT_DIR), name).existsAsFile());
}

/** A left click as the user makes it, at a point of the window's client area. */
void clickAt (HWND window, juce::Point<int> clientPoint)
{
    POINT point { clientPoint.x, clientPoint.y };
    ClientToScreen (window, &point);
    SetCursorPos (point.x, point.y);

    INPUT clicks[2] {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput (2, clicks, sizeof (INPUT));
}

/** The program, ended (by its own handle) if a test leaves it running. */
class Program
{
public:
    explicit Program (const wchar_t* arguments)
    {
        std::wstring commandLine = L"\"" + std::wstring (FERNWISE_PROGRAM) + L"\" " + arguments;
        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        started = CreateProcessW (nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &process) != FALSE;

        if (started)
            CloseHandle (process.hThread);
    }

    ~Program()
    {
        if (! started)
            return;

        if (WaitForSingleObject (process.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess (process.hProcess, 1);

        CloseHandle (process.hProcess);
    }

    bool hasStarted() const    { return started; }

    /** The exit code, or -1 when it is still running after timeoutMs. */
    int waitForExit (int timeoutMs)
    {
        if (WaitForSingleObject (process.hProcess, (DWORD) timeoutMs) != WAIT_OBJECT_0)
            return -1;

        DWORD code = 0;
        GetExitCodeProcess (process.hProcess, &code);
        return (int) code;
    }

private:
    PROCESS_INFORMATION process {};
    bool started = false;
};
} // namespace

TEST (FernwiseExe, ShowsItsWindowRepaintsAfterNextAndEndsUnableToConnect)
{
    Program fernwise (L"--these arguments \"change nothing\"");
    ASSERT_TRUE (fernwise.hasStarted());

    HWND window = nullptr;
    ASSERT_TRUE (waitFor ([&] { return (window = findShownWindow()) != nullptr; }, waitMs))
        << "no window titled Brantel Fernwise";

    RECT client {};
    ASSERT_TRUE (GetClientRect (window, &client));
    EXPECT_EQ (client.right, 402);
    EXPECT_EQ (client.bottom, 300);

    // The wizard's frame colour at its top right, once it has painted itself.
    ASSERT_TRUE (waitFor ([&] { return captureClientArea (window).getPixelAt (396, 2) == juce::Colour (0xff313131); }, waitMs))
        << "the window never painted";
    const auto welcome = captureClientArea (window);
    savePicture (welcome, "WindowsProgram-Welcome");
    EXPECT_EQ (welcome.getPixelAt (200, 200), juce::Colour (0xff404040)) << "the welcome page is not shown";

    const juce::Rectangle<int> caption (16, 4, 184, 32);
    const juce::Rectangle<int> startOver (20, 274, 100, 16);
    EXPECT_FALSE (hasLightPixels (welcome, startOver));

    // Next and Done share their place at the bottom right.
    clickAt (window, { 339, 282 });
    ASSERT_TRUE (waitFor ([&] { return differsIn (captureClientArea (window), welcome, caption); }, waitMs))
        << "the page did not change on screen after Next";
    savePicture (captureClientArea (window), "WindowsProgram-AfterNext");

    // No catalogue can be reached: the results page, with its Start Over
    // button, is where the wizard ends.
    ASSERT_TRUE (waitFor ([&] { return hasLightPixels (captureClientArea (window), startOver); }, waitMs))
        << "the wizard did not end on a results page";
    juce::Thread::sleep (300);
    savePicture (captureClientArea (window), "WindowsProgram-UnableToConnect");

    clickAt (window, { 339, 282 });
    EXPECT_EQ (fernwise.waitForExit (waitMs), 0) << "Done did not quit";
}

namespace
{
juce::String versionString (const std::vector<char>& info, const wchar_t* name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring (L"\\StringFileInfo\\040904b0\\") + name;

    if (! VerQueryValueW (info.data(), path.c_str(), &value, &length) || length == 0)
        return {};

    return juce::String (static_cast<const wchar_t*> (value));
}
} // namespace

TEST (FernwiseExe, CarriesItsVersionResourceAndAnIconGroupOfEightImages)
{
    const DWORD size = GetFileVersionInfoSizeW (FERNWISE_PROGRAM, nullptr);
    ASSERT_GT (size, 0u);
    std::vector<char> info (size);
    ASSERT_TRUE (GetFileVersionInfoW (FERNWISE_PROGRAM, 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    ASSERT_TRUE (VerQueryValueW (info.data(), L"\\", reinterpret_cast<void**> (&fixed), &fixedLength));
    EXPECT_EQ (fixed->dwFileVersionMS, DWORD (MAKELONG (FERNWISE_VERSION_MINOR, FERNWISE_VERSION_MAJOR)));
    EXPECT_EQ (fixed->dwFileVersionLS, DWORD (MAKELONG (0, FERNWISE_VERSION_PATCH)));
    EXPECT_EQ (versionString (info, L"FileVersion"), FERNWISE_FILE_VERSION);
    EXPECT_EQ (versionString (info, L"ProductVersion"), FERNWISE_PRODUCT_VERSION);
    EXPECT_EQ (versionString (info, L"InternalName"), FERNWISE_NAME);
    EXPECT_EQ (versionString (info, L"OriginalFilename"), "Fernwise.exe");
    EXPECT_EQ (versionString (info, L"FileDescription"), "Fernwise Application");
    EXPECT_EQ (versionString (info, L"ProductName"), "Fernwise Application");

    const HMODULE image = LoadLibraryExW (FERNWISE_PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE (image, nullptr);
    int groups = 0;
    EnumResourceNamesW (image, RT_GROUP_ICON, [] (HMODULE, LPCWSTR, LPWSTR, LONG_PTR count) -> BOOL
                        { ++*reinterpret_cast<int*> (count); return TRUE; },
                        reinterpret_cast<LONG_PTR> (&groups));
    EXPECT_EQ (groups, 1);

    // The group's header: reserved, type 1 (icon), then the number of images.
    const HRSRC group = FindResourceW (image, MAKEINTRESOURCEW (1), RT_GROUP_ICON);
    const auto* header = group != nullptr ? static_cast<const WORD*> (LockResource (LoadResource (image, group))) : nullptr;
    ASSERT_NE (header, nullptr) << "no icon group with id 1";
    EXPECT_EQ (header[1], 1);
    EXPECT_EQ (header[2], 8);
    FreeLibrary (image);
}
