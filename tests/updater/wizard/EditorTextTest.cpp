// What the wizard's text editors are given: ordinary texts whole, an unbroken
// run beyond its bound cut to its start and "..." with the rest of the text
// kept, and a text beyond its own bound cut there, counted in characters.

#include "support/JuceGTest.h"
#include "wizard/EditorText.h"
#include "wizard/UpdateWizard.h"

namespace
{
// A named pair of input text and expected editor text, held as juce::String so the bounds count
// characters, not UTF-8 bytes.
struct CutCase
{
    const char* name;
    juce::String text;
    juce::String shown;
};

void PrintTo (const CutCase& c, std::ostream* os)    { *os << c.name; }

juce::String utf8 (const char* text)                  { return juce::String::fromUTF8 (text); }
juce::String times (const juce::String& piece, int count)    { return juce::String::repeatedString (piece, count); }
juce::String xs (int count)                            { return times ("x", count); }

// The expected results are derived from these two bounds, so the cases hold for whatever values
// EditorText sets.
constexpr int run = EditorText::longestRun;
constexpr int text = EditorText::longestShown;

const juce::String sentence ("Hold the Tap footswitch while you connect the cable. ");   // 53 characters

/** Sentences, a line break after every fourth, exactly count characters long. */
juce::String sentences (int count)
{
    // Four sentences make a 212-character block: three of 53, one trimmed to 52 and a newline.
    // count / 212 + 1 blocks give at least count characters, and substring cuts to exactly count;
    // for count 300, two blocks of 424 are made and the first 300 kept.
    return times (sentence + sentence + sentence + sentence.trimEnd() + "\n", count / 212 + 1).substring (0, count);
}

std::vector<CutCase> cutCases()
{
    const auto euro = utf8 ("\xe2\x82\xac");
    const auto ideograph = utf8 ("\xe6\x9b\xb4");

    // In RunOneBeyond only the run is cut: "..." follows its first longestRun characters and the
    // words after it stay.
    return {
        { "Empty", {}, {} },
        { "Message", UpdateWizard::identificationFailureMessage, UpdateWizard::identificationFailureMessage },
        { "SentencesWellBeyondTwoThousand", sentences (20000), sentences (20000) },

        { "RunAtItsBound", xs (run), xs (run) },
        { "RunOneBeyond", xs (run + 1) + " and then words", xs (run) + "... and then words" },
        { "AMegabyteRun", xs (1 << 20), xs (run) + "..." },
        { "EveryLongRunIsCut", "a " + xs (run + 1) + " b " + xs (5 * run) + "\nc", "a " + xs (run) + "... b " + xs (run) + "...\nc" },
        { "PunctuationDoesNotEndARun", "file:///" + times ("a/b-c.", run), "file:///" + times ("a/b-c.", run).substring (0, run - 8) + "..." },

        { "TextAtItsBound", sentences (text), sentences (text) },
        { "TextOneBeyond", sentences (text + 1), sentences (text) + "..." },
        { "AMegabyteOfSentences", sentences (1 << 20), sentences (text) + "..." },
        { "TextOfCutRunsIsCutAtItsBound", times (xs (run + 1) + " ", 1000),
          times (xs (run) + "... ", text / (run + 1)) + xs (text % (run + 1)) + "..." },

        { "WideCharactersInARunAtItsBound", times (euro, run), times (euro, run) },
        { "WideCharactersInARunBeyond", times (euro, run + 1), times (euro, run) + "..." },
        { "WideCharactersInATextAtItsBound", times (ideograph + " ", text / 2), times (ideograph + " ", text / 2) },
        { "WideCharactersInATextBeyond", times (ideograph + " ", text), times (ideograph + " ", text / 2) + "..." },
    };
}

class EditorTextCut : public testing::TestWithParam<CutCase> {};

/** Each kind of whitespace that the editor breaks a line at. */
class EditorTextRunEnd : public testing::TestWithParam<const char*> {};

// Maps the parameter index to a readable name; the order must match the values in the
// instantiation below.
std::string whitespaceName (const testing::TestParamInfo<const char*>& info)
{
    static const char* const names[] = { "Space", "Tab", "LineFeed", "Return", "ReturnLineFeed", "VerticalTab", "FormFeed" };
    return names[info.index];
}
} // namespace

TEST_P (EditorTextCut, KeepsOrdinaryTextsAndCutsLongRunsAndLongTexts)
{
    const auto shown = EditorText::shown (GetParam().text);
    // The lengths are compared first so a mismatch shows two numbers; the text check then prints
    // only the first 200 shown characters, not texts that may be a megabyte long.
    EXPECT_EQ (GetParam().shown.length(), shown.length());
    EXPECT_TRUE (GetParam().shown == shown) << shown.substring (0, 200);
}

INSTANTIATE_TEST_SUITE_P (, EditorTextCut, testing::ValuesIn (cutCases()),
                          [] (const testing::TestParamInfo<CutCase>& info) { return std::string (info.param.name); });

TEST_P (EditorTextRunEnd, EndsARun)
{
    const juce::String space (GetParam());
    // Guards the case itself: JUCE must see each parameter as starting with whitespace, so the
    // checks below test EditorText and not the input.
    ASSERT_TRUE (space.getCharPointer().isWhitespace());

    // Two runs at exactly the bound stay whole, so the whitespace ended the first one; one more
    // character on each side cuts both.
    EXPECT_JSTR (xs (run) + space + xs (run), EditorText::shown (xs (run) + space + xs (run)));
    EXPECT_JSTR (xs (run) + "..." + space + xs (run) + "...", EditorText::shown (xs (run + 1) + space + xs (run + 1)));
}

INSTANTIATE_TEST_SUITE_P (, EditorTextRunEnd, testing::Values (" ", "\t", "\n", "\r", "\r\n", "\v", "\f"), whitespaceName);
