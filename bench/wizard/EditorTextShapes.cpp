/*
 * Builds the bench's text shapes. Each maker turns a UTF-8 byte limit into whole repeated pieces:
 * sentences, unbroken Latin or CJK runs, or whitespace alone. The list is built once and returned
 * by reference.
 */
#include "EditorTextShapes.h"

#include "wizard/EditorText.h"

namespace
{

/** The piece repeated as often as it fits whole into maxBytes. */
juce::String repeated (const juce::String& piece, size_t maxBytes)
{
    const auto pieceBytes = piece.getNumBytesAsUTF8();
    // Integer division rounds down, so the text never passes maxBytes. A one-byte tab with 2000
    // gives 2000 tabs. A piece larger than maxBytes gives zero copies, an empty string.
    return juce::String::repeatedString (piece, (int) (maxBytes / pieceBytes));
}

const juce::String cjk = juce::String::fromUTF8 ("\xe5\x9b\xba\xe4\xbb\xb6\xe6\x9b\xb4\xe6\x96\xb0");   // four ideographs

juce::String run (const juce::String& piece, int length)
{
    // Length counts characters, not bytes. A 4-character piece with length 10 is repeated 10 / 4 +
    // 1 = 3 times, 12 characters, then cut to 10.
    return juce::String::repeatedString (piece, length / piece.length() + 1).substring (0, length);
}

juce::String words (size_t maxBytes)
{
    const juce::String sentence ("Hold the Tap footswitch while you connect the USB cable, and let it go "
                                 "once the display shows UPD. ");
    return repeated (sentence + sentence + sentence + sentence + "\n", maxBytes);
}

juce::String oneRun (size_t maxBytes)         { return repeated ("x", maxBytes); }
juce::String runsAtTheBound (size_t maxBytes) { return repeated (run ("x", EditorText::longestRun) + " ", maxBytes); }
juce::String runsBeyond (size_t maxBytes)     { return repeated (run ("x", EditorText::longestRun + 1) + " ", maxBytes); }
juce::String cjkRun (size_t maxBytes)         { return repeated (cjk, maxBytes); }
juce::String cjkRunsAtTheBound (size_t maxBytes) { return repeated (run (cjk, EditorText::longestRun) + " ", maxBytes); }
juce::String spaces (size_t maxBytes)         { return repeated (" ", maxBytes); }
juce::String tabs (size_t maxBytes)           { return repeated ("\t", maxBytes); }
juce::String lineBreaks (size_t maxBytes)     { return repeated ("\n", maxBytes); }

} // namespace

const std::vector<EditorTextShape>& editorTextShapes()
{
    // Function-local static, built on the first call.
    static const std::vector<EditorTextShape> shapes {
        { "words", words },
        { "one run", oneRun },
        { "runs at the run bound", runsAtTheBound },
        { "runs one beyond it", runsBeyond },
        { "one CJK run", cjkRun },
        { "CJK runs at the bound", cjkRunsAtTheBound },
        { "spaces", spaces },
        { "tabs", tabs },
        { "line breaks", lineBreaks },
    };
    return shapes;
}
