// The control panel's dialog template and banner as the shipped library
// carries them: what the system's dialog manager builds the panel from.

#include "driver/dll/LoadedDriver.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Used with FindResourceExW so the tests read the U.S. English copy of each resource.
    const WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

    // A name in a dialog template: a string, or an ordinal behind 0xFFFF.
    struct NameOrOrdinal
    {
        std::wstring text;
        // Nonzero means an ordinal. Zero with empty text stands for an absent name, stored as a
        // single zero WORD.
        WORD ordinal = 0;

        bool operator==(const NameOrOrdinal& other) const
        {
            // Ordinals must match exactly; text is compared without regard to case.
            return ordinal == other.ordinal && _wcsicmp(text.c_str(), other.text.c_str()) == 0;
        }
    };

    NameOrOrdinal Text(const wchar_t* text)
    {
        return {text, 0};
    }

    NameOrOrdinal Ordinal(WORD ordinal)
    {
        return {L"", ordinal};
    }

    std::ostream& operator<<(std::ostream& out, const NameOrOrdinal& name)
    {
        if (name.ordinal != 0)
            return out << "#" << name.ordinal;
        std::string narrow;
        // Each wide character is cut to its low byte, enough to print the ASCII names these tests
        // use.
        for (wchar_t c : name.text)
            narrow += static_cast<char>(c);
        return out << '"' << narrow << '"';
    }

    // Reads an extended dialog template field by field, keeping the
    // alignment the format asks for.
    class TemplateReader
    {
    public:
        // The reader does not own data, which must outlive it.
        TemplateReader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}

        template <typename T>
        T Read()
        {
            T value = {};
            if (m_offset + sizeof(T) > m_size)
            {
                // A read past the end yields a zeroed value and marks the overrun without moving
                // the offset.
                m_overrun = true;
                return value;
            }
            // memcpy, because fields in the resource may not be aligned for T.
            std::memcpy(&value, m_data + m_offset, sizeof(T));
            m_offset += sizeof(T);
            return value;
        }

        NameOrOrdinal ReadName()
        {
            NameOrOrdinal name;
            WORD first = Read<WORD>();
            // 0xFFFF marks an ordinal in the WORD that follows; a leading 0 is an empty name.
            if (first == 0xFFFF)
            {
                name.ordinal = Read<WORD>();
                return name;
            }
            // Otherwise WORDs are characters up to the 0 terminator: OK is read as 'O', 'K', 0,
            // three WORDs in all.
            while (first != 0 && !m_overrun)
            {
                name.text += static_cast<wchar_t>(first);
                first = Read<WORD>();
            }
            return name;
        }

        // Rounds the offset up to a multiple: offset 37 with 4 gives (37 + 3) / 4 * 4 = 40, and 40
        // stays 40.
        void AlignTo(size_t bytes) { m_offset = (m_offset + bytes - 1) / bytes * bytes; }
        // Not bounds-checked here; Overrun reports an offset beyond the end.
        void Skip(size_t bytes) { m_offset += bytes; }
        bool Overrun() const { return m_overrun || m_offset > m_size; }

    private:
        const BYTE* m_data;
        size_t m_size;
        size_t m_offset = 0;
        bool m_overrun = false;
    };

    // Fields in the order a control's entry stores them in an extended dialog template.
    struct DialogItem
    {
        DWORD helpId;
        DWORD exStyle;
        DWORD style;
        short x, y, cx, cy;
        DWORD id;
        NameOrOrdinal windowClass;
        NameOrOrdinal text;
        WORD extraBytes;
    };

    // The template header, followed by its controls in template order.
    struct DialogTemplate
    {
        WORD version;
        WORD signature;
        DWORD helpId;
        DWORD exStyle;
        DWORD style;
        short x, y, cx, cy;
        NameOrOrdinal menu;
        NameOrOrdinal windowClass;
        NameOrOrdinal caption;
        WORD pointSize;
        WORD weight;
        BYTE italic;
        BYTE charset;
        NameOrOrdinal typeface;
        std::vector<DialogItem> items;
    };

    bool Parse(const BYTE* data, size_t size, DialogTemplate* dialog)
    {
        TemplateReader reader(data, size);
        dialog->version = reader.Read<WORD>();
        dialog->signature = reader.Read<WORD>();
        dialog->helpId = reader.Read<DWORD>();
        dialog->exStyle = reader.Read<DWORD>();
        dialog->style = reader.Read<DWORD>();
        // The control count sits between style and position in the header, and Parse uses it to
        // know how many items to read.
        const WORD count = reader.Read<WORD>();
        dialog->x = reader.Read<short>();
        dialog->y = reader.Read<short>();
        dialog->cx = reader.Read<short>();
        dialog->cy = reader.Read<short>();
        dialog->menu = reader.ReadName();
        dialog->windowClass = reader.ReadName();
        dialog->caption = reader.ReadName();
        // The font fields are read unconditionally; the template tested here carries DS_SETFONT,
        // which is when the format includes them.
        dialog->pointSize = reader.Read<WORD>();
        dialog->weight = reader.Read<WORD>();
        dialog->italic = reader.Read<BYTE>();
        dialog->charset = reader.Read<BYTE>();
        dialog->typeface = reader.ReadName();
        for (WORD i = 0; i < count && !reader.Overrun(); ++i)
        {
            // Each control's entry starts on a DWORD boundary, whatever length the previous names
            // had.
            reader.AlignTo(4);
            DialogItem item = {};
            item.helpId = reader.Read<DWORD>();
            item.exStyle = reader.Read<DWORD>();
            item.style = reader.Read<DWORD>();
            item.x = reader.Read<short>();
            item.y = reader.Read<short>();
            item.cx = reader.Read<short>();
            item.cy = reader.Read<short>();
            item.id = reader.Read<DWORD>();
            item.windowClass = reader.ReadName();
            item.text = reader.ReadName();
            item.extraBytes = reader.Read<WORD>();
            // Creation data is skipped by the length stored in front of it.
            reader.Skip(item.extraBytes);
            dialog->items.push_back(item);
        }
        // Succeeds only if nothing ran past the end and every counted control was read.
        return !reader.Overrun() && dialog->items.size() == count;
    }

    std::vector<BYTE> ResourceBytes(WORD type, WORD name)
    {
        const HMODULE module = Driver().module;
        const HRSRC resource = FindResourceExW(module, MAKEINTRESOURCEW(type), MAKEINTRESOURCEW(name), kUsEnglish);
        // A missing resource gives an empty vector, which the tests report as absent.
        if (resource == nullptr)
            return {};
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
        // The bytes are copied out of the module's resource data.
        return std::vector<BYTE>(data, data + SizeofResource(module, resource));
    }

    // Ordinals for the predefined button and static window classes in dialog templates.
    const NameOrOrdinal kButton = Ordinal(0x0080);
    const NameOrOrdinal kStatic = Ordinal(0x0082);
    constexpr DWORD kShown = WS_CHILD | WS_VISIBLE;
    // The control ID -1 as an extended template stores it, for controls with no ID of their own.
    constexpr DWORD kNoId = 0xFFFFFFFF;

    struct ExpectedItem
    {
        DWORD id;
        NameOrOrdinal windowClass;
        NameOrOrdinal text;
        DWORD style;
        DWORD exStyle;
        short x, y, cx, cy;
    };

    // Compared index by index with the template's controls, so order matters. Positions and sizes
    // are in dialog units. The last control shows bitmap 112, the banner checked below.
    const ExpectedItem kItems[] = {
        {kNoId, kStatic, Text(L"Audio Buffering"), kShown | WS_GROUP | SS_LEFTNOWORDWRAP, WS_EX_TRANSPARENT, 41, 59,
         50, 8},
        {kNoId, kStatic, Text(L"Low Latency"), kShown | WS_GROUP | SS_LEFT, 0, 13, 77, 41, 8},
        {kNoId, kStatic, Text(L"High Stability"), kShown | WS_GROUP | SS_LEFT, 0, 80, 77, 42, 8},
        {1001, Text(L"msctls_trackbar32"), Text(L""), kShown | WS_TABSTOP | TBS_AUTOTICKS | TBS_HORZ, 0, 8, 86, 119,
         20},
        {1003, kStatic, Text(L"[nn.nnms]"), kShown | WS_GROUP | SS_LEFT, 0, 49, 107, 40, 8},
        {kNoId, kStatic, Text(L"Build Info:"), kShown | WS_GROUP | SS_LEFT, 0, 155, 59, 34, 8},
        {1023, kStatic, Text(L"Static"), kShown | WS_GROUP | SS_LEFT, 0, 192, 59, 63, 8},
        {kNoId, kStatic, Text(L"Sample Rate:"), kShown | WS_GROUP | SS_LEFT, 0, 155, 77, 43, 8},
        {1005, kStatic, Text(L"Static"), kShown | WS_GROUP | SS_LEFT, 0, 202, 77, 19, 8},
        {IDOK, kButton, Text(L"&OK"), kShown | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 150, 118, 50, 14},
        {IDCANCEL, kButton, Text(L"&Cancel"), kShown | WS_TABSTOP | BS_PUSHBUTTON, 0, 206, 118, 50, 14},
        {1002, kStatic, Ordinal(112), kShown | SS_BITMAP, 0, 0, 0, 267, 51},
    };
}

TEST(ControlPanelResources, DialogIsTheExtendedTemplateInUsEnglish)
{
    ASSERT_TRUE(Driver().IsComplete());
    // Dialog resource 101.
    const std::vector<BYTE> bytes = ResourceBytes(5 /* RT_DIALOG */, 101);
    ASSERT_FALSE(bytes.empty()) << "no U.S. English dialog 101";
    DialogTemplate dialog;
    ASSERT_TRUE(Parse(bytes.data(), bytes.size(), &dialog)) << "the template is cut short";

    EXPECT_EQ(dialog.version, 1);
    EXPECT_EQ(dialog.signature, 0xFFFF);
    EXPECT_EQ(dialog.helpId, 0u);
    EXPECT_EQ(dialog.exStyle, DWORD(WS_EX_TOPMOST));
    EXPECT_EQ(dialog.style, DWORD(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND | DS_CENTER |
                                  DS_SETFONT | DS_FIXEDSYS));
    EXPECT_EQ(dialog.x, 0);
    EXPECT_EQ(dialog.y, 0);
    EXPECT_EQ(dialog.cx, 268);
    EXPECT_EQ(dialog.cy, 141);
    EXPECT_EQ(dialog.menu, Text(L""));
    EXPECT_EQ(dialog.windowClass, Text(L""));
    EXPECT_EQ(dialog.caption, Text(L" "));
    EXPECT_EQ(dialog.pointSize, 8);
    EXPECT_EQ(dialog.weight, 400);
    EXPECT_EQ(dialog.italic, 0);
    EXPECT_EQ(dialog.charset, 1);
    EXPECT_EQ(dialog.typeface, Text(L"MS Shell Dlg"));

    ASSERT_EQ(dialog.items.size(), std::size(kItems));
    for (size_t i = 0; i < dialog.items.size(); ++i)
    {
        // Numbers controls from 1 in failure messages.
        SCOPED_TRACE("control " + std::to_string(i + 1));
        const DialogItem& item = dialog.items[i];
        const ExpectedItem& expected = kItems[i];
        EXPECT_EQ(item.id, expected.id);
        EXPECT_EQ(item.windowClass, expected.windowClass);
        EXPECT_EQ(item.text, expected.text);
        EXPECT_EQ(item.style, expected.style);
        EXPECT_EQ(item.exStyle, expected.exStyle);
        EXPECT_EQ(item.helpId, 0u);
        EXPECT_EQ(item.x, expected.x);
        EXPECT_EQ(item.y, expected.y);
        EXPECT_EQ(item.cx, expected.cx);
        EXPECT_EQ(item.cy, expected.cy);
        EXPECT_EQ(item.extraBytes, 0);
    }
}

TEST(ControlPanelResources, BannerIsAnUncompressed24BitBitmapOf400By83)
{
    ASSERT_TRUE(Driver().IsComplete());
    const std::vector<BYTE> bytes = ResourceBytes(2 /* RT_BITMAP */, 112);
    // Bitmap resource 112 is stored without a file header, so the data starts with the info
    // header.
    ASSERT_GE(bytes.size(), sizeof(BITMAPINFOHEADER)) << "no U.S. English bitmap 112";
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes.data(), sizeof(header));

    EXPECT_EQ(header.biSize, sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(header.biWidth, 400);
    EXPECT_EQ(header.biHeight, 83) << "bottom-up rows";
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biCompression, DWORD(BI_RGB));
    EXPECT_EQ(header.biXPelsPerMeter, 2834);
    EXPECT_EQ(header.biYPelsPerMeter, 2834);
    // With 24 bits per pixel and no colours used, no colour table follows the header, so pixel
    // rows start right after it.
    EXPECT_EQ(header.biClrUsed, 0u);
    // Rows of 1200 bytes need no padding.
    EXPECT_EQ(bytes.size(), sizeof(BITMAPINFOHEADER) + 400u * 3u * 83u);

    // A picture, not a blank: more than a handful of distinct colours.
    std::vector<DWORD> colours;
    // Samples every 97th pixel, a step of 291 bytes, giving about 343 samples over the 400 by 83
    // pixels; it stops early at 64 distinct colours.
    for (size_t i = sizeof(BITMAPINFOHEADER); i + 3 <= bytes.size() && colours.size() < 64; i += 3 * 97)
    {
        // Packs the blue, green and red bytes of a pixel into one value, blue in the low byte.
        const DWORD colour = bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16);
        if (std::find(colours.begin(), colours.end(), colour) == colours.end())
            colours.push_back(colour);
    }
    // At least 16 distinct colours among the samples rule out a blank or near-blank image.
    EXPECT_GE(colours.size(), 16u);
}
