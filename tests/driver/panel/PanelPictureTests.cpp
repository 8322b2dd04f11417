// What the user sees of the panel: the banner across its top as the library
// carries it, and every control inside the dialog. The picture of the dialog
// is kept beside the test program (ControlPanel.bmp) to look at.

#include "driver/panel/PanelTest.h"

#include "driver/support/TestPaths.h"

#include <fstream>
#include <vector>

namespace
{
    // A 32-bit top-down picture.
    struct Picture
    {
        LONG width = 0;
        LONG height = 0;
        std::vector<DWORD> pixels;

        DWORD At(LONG x, LONG y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
    };

    BITMAPINFO TopDownInfo(LONG width, LONG height)
    {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        return info;
    }

    Picture ReadBitmap(HDC dc, HBITMAP bitmap, LONG width, LONG height)
    {
        Picture picture;
        picture.width = width;
        picture.height = height;
        picture.pixels.resize(static_cast<size_t>(width) * height);
        BITMAPINFO info = TopDownInfo(width, height);
        EXPECT_EQ(GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), picture.pixels.data(), &info, DIB_RGB_COLORS),
                  height);
        return picture;
    }

    // The whole window, frame included, as it is on the screen now.
    Picture CaptureWindow(HWND window)
    {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        RECT bounds = {};
        GetWindowRect(window, &bounds);
        const LONG width = bounds.right - bounds.left;
        const LONG height = bounds.bottom - bounds.top;
        const HDC windowDc = GetWindowDC(window);
        const HDC memoryDc = CreateCompatibleDC(windowDc);
        const HBITMAP bitmap = CreateCompatibleBitmap(windowDc, width, height);
        const HGDIOBJ old = SelectObject(memoryDc, bitmap);
        BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
        SelectObject(memoryDc, old);
        Picture picture = ReadBitmap(memoryDc, bitmap, width, height);
        DeleteObject(bitmap);
        DeleteDC(memoryDc);
        ReleaseDC(window, windowDc);
        return picture;
    }

    Picture LoadBanner()
    {
        const HBITMAP banner = static_cast<HBITMAP>(
            LoadImageW(SimHost().module, MAKEINTRESOURCEW(112), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        if (banner == nullptr)
            return {};
        BITMAP size = {};
        GetObjectW(banner, sizeof(size), &size);
        const HDC screen = GetDC(nullptr);
        Picture picture = ReadBitmap(screen, banner, size.bmWidth, size.bmHeight);
        ReleaseDC(nullptr, screen);
        DeleteObject(banner);
        return picture;
    }

    void SaveBitmap(const Picture& picture, const std::filesystem::path& path)
    {
        BITMAPINFO info = TopDownInfo(picture.width, picture.height);
        // GDI leaves the fourth byte zero; viewers would take it for transparency.
        std::vector<DWORD> opaque(picture.pixels);
        for (DWORD& pixel : opaque)
            pixel |= 0xFF000000;
        const DWORD imageSize = static_cast<DWORD>(opaque.size() * sizeof(DWORD));
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
        file.bfSize = file.bfOffBits + imageSize;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&file), sizeof(file));
        out.write(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(info.bmiHeader));
        out.write(reinterpret_cast<const char*>(opaque.data()), imageSize);
    }

    // Where a child's client area lies in the picture of its whole window.
    POINT OffsetInWindow(HWND window, HWND child)
    {
        RECT windowBounds = {};
        GetWindowRect(window, &windowBounds);
        POINT origin = {0, 0};
        ClientToScreen(child, &origin);
        return {origin.x - windowBounds.left, origin.y - windowBounds.top};
    }

    BOOL CALLBACK CollectChild(HWND child, LPARAM children)
    {
        reinterpret_cast<std::vector<HWND>*>(children)->push_back(child);
        return TRUE;
    }

    using ControlPanelPicture = PanelTest;
}

TEST_F(ControlPanelPicture, BannerAcrossTheTopAndEveryControlInside)
{
    const Picture banner = LoadBanner();
    ASSERT_EQ(banner.width, 400);
    ASSERT_EQ(banner.height, 83);
    CreateDriver();
    ASSERT_EQ(host->init(nullptr), ASIOTrue);
    RunPanel({[&](const PanelDialog& dialog) {
        const Picture shown = CaptureWindow(dialog.Window());
        SaveBitmap(shown, ProgramDirectory() / "ControlPanel.bmp");

        // The banner shows at its own size, in the top left corner of the
        // dialog's client area, pixel for pixel.
        const HWND bannerControl = dialog.Item(kBannerId);
        RECT bannerBounds = {};
        GetClientRect(bannerControl, &bannerBounds);
        EXPECT_EQ(bannerBounds.right, 400);
        EXPECT_EQ(bannerBounds.bottom, 83);
        const POINT at = OffsetInWindow(dialog.Window(), bannerControl);
        const POINT client = OffsetInWindow(dialog.Window(), dialog.Window());
        EXPECT_EQ(at.x, client.x);
        EXPECT_EQ(at.y, client.y);
        long differing = 0;
        for (LONG y = 0; y < banner.height && at.y + y < shown.height; y += 3)
        {
            for (LONG x = 0; x < banner.width && at.x + x < shown.width; x += 3)
            {
                if (shown.At(at.x + x, at.y + y) != banner.At(x, y))
                    ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << "pixels of the banner are not shown as the library carries them";

        // Every control lies inside the dialog. Whether each text fits its
        // control depends on the system's dialog font; the picture shows it.
        RECT dialogClient = {};
        GetClientRect(dialog.Window(), &dialogClient);
        std::vector<HWND> children;
        EnumChildWindows(dialog.Window(), &CollectChild, reinterpret_cast<LPARAM>(&children));
        EXPECT_EQ(children.size(), 12u);
        for (HWND child : children)
        {
            RECT bounds = {};
            GetWindowRect(child, &bounds);
            MapWindowPoints(nullptr, dialog.Window(), reinterpret_cast<POINT*>(&bounds), 2);
            EXPECT_GE(bounds.left, 0);
            EXPECT_GE(bounds.top, 0);
            EXPECT_LE(bounds.right, dialogClient.right) << "control " << GetDlgCtrlID(child) << " sticks out";
            EXPECT_LE(bounds.bottom, dialogClient.bottom) << "control " << GetDlgCtrlID(child) << " sticks out";
        }
        dialog.Click(IDCANCEL);
    }});
}
