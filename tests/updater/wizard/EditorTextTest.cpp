// What the wizard's text editors are given: texts up to the bound whole,
// longer ones cut at the bound, counted in characters, and ended with "...".

#include "support/JuceGTest.h"
#include "wizard/EditorText.h"
#include "wizard/UpdateWizard.h"

namespace
{
struct CutCase
{
    const char* name;
    juce::String text;
    juce::String shown;
};

void PrintTo (const CutCase& c, std::ostream* os)    { *os << c.name; }

juce::String times (const char* piece, int count)    { return juce::String::repeatedString (juce::String::fromUTF8 (piece), count); }

constexpr int bound = EditorText::longestShown;

std::vector<CutCase> cutCases()
{
    return {
        { "Empty", {}, {} },
        { "Message", UpdateWizard::identificationFailureMessage, UpdateWizard::identificationFailureMessage },
        { "AtTheBound", times ("x", bound), times ("x", bound) },
        { "OneBeyond", times ("x", bound + 1), times ("x", bound) + "..." },
        { "AMegabyte", times ("x", 1 << 20), times ("x", bound) + "..." },
        { "WordsBeyond", times ("ab ", bound), times ("ab ", bound / 3) + "ab..." },
        { "WideCharactersAtTheBound", times ("\xc3\xa9", bound), times ("\xc3\xa9", bound) },
        { "WideCharactersBeyond", times ("\xe2\x82\xac", bound + 1), times ("\xe2\x82\xac", bound) + "..." },
    };
}

class EditorTextCut : public testing::TestWithParam<CutCase> {};
} // namespace

TEST_P (EditorTextCut, KeepsTextsUpToTheBoundAndCutsLongerOnes)
{
    EXPECT_JSTR (GetParam().shown, EditorText::shown (GetParam().text));
}

INSTANTIATE_TEST_SUITE_P (, EditorTextCut, testing::ValuesIn (cutCases()),
                          [] (const testing::TestParamInfo<CutCase>& info) { return std::string (info.param.name); });
