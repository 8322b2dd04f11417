/*
 * Screens a text before juce::XmlDocument parses it, in one pass and without building a tree.
 * findHazard first refuses any '<!ENTITY' by plain search. It then runs ReaderWalk, which goes
 * through the header and doctype, into the document element and down through its attributes and
 * children, setting a flag for each hazard it meets. Once any flag is set, stopped() turns true
 * and the walk unwinds. findHazard turns the flags into a single message in a fixed order, while
 * measureNesting runs the same walk with no name limit and reports only the deepest level.
 */
#include "catalogue/XmlDocumentScreen.h"
#include "text/StrictUtf8.h"
#include <string_view>
#include <unordered_set>

namespace
{
    using juce::CharPointer_ASCII;
    using juce::CharacterFunctions;
    using juce::juce_wchar;

    /** Walks the text the way juce::XmlDocument (JUCE 7) does, building nothing and
        tracking only how deep it nests and whether it meets one of the reader's
        unsafe cases. Each step mirrors the reader's: where the reader skips, this
        skips the same characters, so both stay at the same place in the text. */
    class ReaderWalk
    {
    public:
        /** nameLimit 0: any number of different names. */
        ReaderWalk (juce::String::CharPointerType text, int depthLimit, int nameLimit = 0)
            : input (text), limit (depthLimit), distinctNameLimit (nameLimit)
        {
        }

        // The walk stops before any element when the text is empty, when a '<?xml' header never
        // closes, or when the doctype is unclosed or holds an internal subset.
        void walkDocument()
        {
            if (input.isEmpty() || ! walkHeader() || ! walkDoctype())
                return;

            // The document element is level 1, and nothing after it is walked.
            walkElement (0);
        }

        // The level of the last element to pass the limit is counted too, so after tooDeep this is
        // limit + 1.
        int deepest = 0;
        // Each flag below marks one hazard, and any of them set makes stopped() true.
        bool tooDeep = false;
        bool cutCharacterReference = false;
        bool invalidCharacterReference = false;
        bool markupEntity = false;
        bool endlessLoop = false;
        bool unterminatedEntity = false;
        bool internalSubset = false;
        bool tooManyNames = false;

    private:
        bool stopped() const noexcept
        {
            return tooDeep || cutCharacterReference || invalidCharacterReference || markupEntity || endlessLoop || unterminatedEntity || internalSubset
                    || tooManyNames;
        }

        /** The reader keeps every element and attribute name in one sorted array
            for the whole program, and each new name moves all that sort after
            it: a document of many different names costs the square of their number. */
        void noteName (juce::String::CharPointerType start, juce::String::CharPointerType end)
        {
            // With no limit no set is kept, so measureNesting pays nothing for names.
            if (distinctNameLimit <= 0)
                return;

            // The length is in bytes of the text's own storage, and the view points into it, so
            // equal names at different places compare equal. Example: <a b='1'><a/></a> notes 'a'
            // twice and 'b' once, leaving two names.
            const auto bytes = (size_t) (end.getAddress() - start.getAddress());

            // Only a name not seen before grows the set, so with the limit of 1024 the 1025th
            // distinct name sets the flag.
            if (names.emplace (start.getAddress(), bytes).second && (int) names.size() > distinctNameLimit)
                tooManyNames = true;
        }

        static bool isIdentifierChar (juce_wchar c) noexcept
        {
            // Below 160, only ASCII letters, digits and _ - : . count, and from 160 on any letter
            // or digit does, so a space, '=', '/' or '>' ends a name.
            if (c < 160)
                return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                         || c == '_' || c == '-' || c == ':' || c == '.';

            return CharacterFunctions::isLetterOrDigit (c);
        }

        static juce::String::CharPointerType findEndOfToken (juce::String::CharPointerType p) noexcept
        {
            while (isIdentifierChar (*p))
                ++p;

            return p;
        }

        juce_wchar readNextChar() noexcept
        {
            auto c = input.getAndAdvance();

            // At the terminating zero, input steps back onto it so every later read sees the end
            // again.
            if (c == 0)
            {
                outOfData = true;
                --input;
            }

            return c;
        }

        bool walkHeader()
        {
            // This skip already passes over comments and any closed '<?...?>', so text still
            // starting '<?xml' here has no '?>' left and the walk ends.
            skipNextWhiteSpace();

            if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<?xml"), 5) == 0)
            {
                auto headerEnd = CharacterFunctions::find (input, CharPointer_ASCII ("?>"));

                if (headerEnd.isEmpty())
                    return false;

                input = headerEnd + 2;
                skipNextWhiteSpace();
            }

            return true;
        }

        bool walkDoctype()
        {
            if (CharacterFunctions::compareUpTo (input, CharPointer_ASCII ("<!DOCTYPE"), 9) == 0)
            {
                input += 9;

                // Counts '<' and '>' until the opening '<!DOCTYPE' is closed, so nested
                // declarations are passed over whole. Example: '<!DOCTYPE a [<!ELEMENT a ANY>]>'
                // sets internalSubset at '[', goes up to 2 at '<' and back to 0 at the last '>'.
                for (int open = 1; open > 0;)
                {
                    auto c = readNextChar();

                    // An unclosed doctype ends the walk with no flag set.
                    if (outOfData)
                        return false;

                    if (c == '<')
                        ++open;
                    else if (c == '>')
                        --open;
                    else if (c == '[')
                        internalSubset = true;
                }
            }

            return ! internalSubset;
        }

        void skipNextWhiteSpace()
        {
            // Passes any run of whitespace, '<!--...-->' comments and '<?...?>' instructions. It
            // sets outOfData at the end of the text, or when a comment or instruction never
            // closes.
            for (;;)
            {
                input.incrementToEndOfWhitespace();

                if (input.isEmpty())
                {
                    outOfData = true;
                    break;
                }

                if (*input == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        auto closeComment = input.indexOf (CharPointer_ASCII ("-->"));

                        if (closeComment < 0)
                        {
                            outOfData = true;
                            break;
                        }

                        input += closeComment + 3;
                        continue;
                    }

                    if (input[1] == '?')
                    {
                        input += 2;
                        auto closeBracket = input.indexOf (CharPointer_ASCII ("?>"));

                        if (closeBracket < 0)
                        {
                            outOfData = true;
                            break;
                        }

                        input += closeBracket + 2;
                        continue;
                    }
                }

                break;
            }
        }

        /** Returns true where the reader would have made an element. */
        bool walkElement (int parentDepth)
        {
            skipNextWhiteSpace();

            // Returns false only here and when no name follows the '<', and that ends the parent's
            // child list.
            if (outOfData || *input != '<')
                return false;

            ++input;
            auto endOfToken = findEndOfToken (input);

            // Whitespace or a comment between '<' and the name is skipped, so '< a>' still opens
            // an element named 'a'.
            if (endOfToken == input)
            {
                skipNextWhiteSpace();
                endOfToken = findEndOfToken (input);

                if (endOfToken == input)
                    return false;
            }

            // The level is counted before the limit test. Example: with limit 2,
            // <a><b><c/></b></a> enters c at level 3, which sets tooDeep, makes deepest 3 and
            // stops.
            const int depth = parentDepth + 1;
            deepest = juce::jmax (deepest, depth);

            if (depth > limit)
            {
                tooDeep = true;
                return true;
            }

            noteName (input, endOfToken);
            input = endOfToken;

            if (stopped())
                return true;

            // In the attribute loop, '/>' closes the element, '>' walks its children, and a name
            // with '=' and a quoted value is noted and stepped over; anything else ends the tag.
            for (;;)
            {
                skipNextWhiteSpace();
                auto c = *input;

                if (c == '/' && input[1] == '>')
                {
                    input += 2;
                    break;
                }

                if (c == '>')
                {
                    ++input;
                    walkChildren (depth);
                    break;
                }

                if (isIdentifierChar (c))
                {
                    const auto nameStart = input;
                    input = findEndOfToken (input);
                    const auto nameEnd = input;
                    skipNextWhiteSpace();

                    // readNextChar consumes the character even when it is not '='. An unquoted
                    // value falls through to the break below, and only attributes with quoted
                    // values have their names counted.
                    if (readNextChar() != '=')
                        return true;

                    skipNextWhiteSpace();
                    auto nextChar = *input;

                    if (nextChar == '"' || nextChar == '\'')
                    {
                        noteName (nameStart, nameEnd);
                        walkQuotedString();

                        if (stopped())
                            return true;

                        continue;
                    }
                }

                break;
            }

            return true;
        }

        void walkChildren (int depth)
        {
            for (;;)
            {
                // This is checked at every pass, so a flag set in a deeper element ends each
                // enclosing child list in turn.
                if (stopped())
                    return;

                // Text is walked from before the whitespace, and an unchanged position after
                // walkText means no progress was made.
                auto preWhitespaceInput = input;
                skipNextWhiteSpace();

                if (outOfData)
                    return;

                if (*input == '<')
                {
                    auto c1 = input[1];

                    if (c1 == '/')
                    {
                        // A closing tag is stepped over through its '>' whatever name it holds.
                        auto closeTag = input.indexOf ((juce_wchar) '>');

                        if (closeTag >= 0)
                            input += closeTag + 1;

                        return;
                    }

                    // CDATA content is passed over up to ']]>' without looking inside, so tags in
                    // it add no depth, and an unclosed section sets outOfData.
                    if (c1 == '!' && CharacterFunctions::compareUpTo (input + 2, CharPointer_ASCII ("[CDATA["), 7) == 0)
                    {
                        input += 9;

                        for (;;)
                        {
                            auto c0 = *input;

                            if (c0 == 0)
                            {
                                outOfData = true;
                                break;
                            }

                            if (c0 == ']' && input[1] == ']' && input[2] == '>')
                            {
                                input += 3;
                                break;
                            }

                            ++input;
                        }
                    }
                    else if (! walkElement (depth))
                    {
                        // This is also reached for a '<!' that is not CDATA, since '!' starts no
                        // name.
                        return;
                    }
                }
                else
                {
                    if (! walkText (preWhitespaceInput))
                        return;

                    // Text right after a processing instruction: the reader goes
                    // back to the instruction, skips it, finds the text, goes back...
                    if (input == preWhitespaceInput)
                    {
                        // Example: in <a><?p?>x</a>, whitespace skipping reaches 'x', but walkText
                        // restarts at '<?p?>', which it does not pass over, and returns at once.
                        endlessLoop = true;
                        return;
                    }
                }
            }
        }

        /** Returns false where the reader would stop reading the parent's children. */
        bool walkText (juce::String::CharPointerType start)
        {
            // Restarts from before the whitespace, so leading spaces count as text. Comments
            // inside text are stepped over, and any other '<' ends the text.
            input = start;

            for (;;)
            {
                auto c = *input;

                if (c == '<')
                {
                    if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                    {
                        input += 4;
                        auto closeComment = input.indexOf (CharPointer_ASCII ("-->"));

                        if (closeComment < 0)
                        {
                            outOfData = true;
                            return false;
                        }

                        input += closeComment + 3;
                        continue;
                    }

                    return true;
                }

                if (c == 0)
                {
                    // The text ends with the element still open, and the walk ends with no flag.
                    outOfData = true;
                    return false;
                }

                if (c == '&')
                {
                    // Receives the unknown name, or '&' for a known or numeric reference.
                    auto entity = walkEntity();

                    if (stopped())
                        return false;

                    // The reader searches the rest of the text for the ';' again at
                    // every further '&', and then fails anyway.
                    if (outOfData)
                    {
                        unterminatedEntity = true;
                        return false;
                    }

                    // The reader parses such an entity's text as elements of its own.
                    if (entity.startsWithChar ('<') && entity[1] != 0)
                    {
                        // Example: '&<b>;' yields the name '<b>' and is flagged, while '&<;'
                        // yields just '<' and passes.
                        markupEntity = true;
                        return false;
                    }
                }
                else
                {
                    // Plain text runs to the next '<' or '&'.
                    while (*input != '<' && *input != '&')
                    {
                        if (*input == 0)
                        {
                            outOfData = true;
                            return false;
                        }

                        ++input;
                    }
                }
            }
        }

        void walkQuotedString()
        {
            // The first character read is the quote, which may be either kind, and the value ends
            // at the same character.
            auto quote = readNextChar();

            while (! outOfData)
            {
                auto c = readNextChar();

                if (c == quote)
                    break;

                --input;

                if (c == '&')
                {
                    // Unlike in text, names are not tested for '<' here, and an entity with no ';'
                    // only sets outOfData, which ends the loop without a flag.
                    walkEntity();

                    if (stopped())
                        return;
                }
                else
                {
                    // Plain characters run to the closing quote, which ends the whole value, or to
                    // the next '&'.
                    for (;;)
                    {
                        auto character = *input;

                        if (character == quote)
                        {
                            ++input;
                            return;
                        }

                        if (character == '&')
                            break;

                        if (character == 0)
                        {
                            outOfData = true;
                            break;
                        }

                        ++input;
                    }
                }
            }
        }

        /** Steps over an entity reference as the reader does; returns what the
            reader makes of a name it does not know (the name itself), else a
            one-character stand-in. Declared entities never get here: they are
            refused before the walk. */
        juce::String walkEntity()
        {
            ++input;

            for (auto* known : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                const auto length = (int) strlen (known);

                // Case is ignored, so '&AMP;' is also taken as a known entity.
                if (input.compareIgnoreCaseUpTo (CharPointer_ASCII (known), length) == 0)
                {
                    input += length;
                    return "&";
                }
            }

            // A '&#' followed by neither 'x' nor a digit is left just after the '#', and its code
            // stays zero.
            if (*input == '#')
            {
                juce::int64 characterCode = 0;
                ++input;

                if (*input == 'x' || *input == 'X')
                {
                    ++input;
                    int numChars = 0;

                    while (input[0] != ';')
                    {
                        const auto digit = CharacterFunctions::getHexDigitValue (input[0]);

                        // A non-hex character or a ninth digit ends the number, and the step below
                        // passes over it unless it is the end of the text.
                        if (digit < 0 || ++numChars > 8)
                        {
                            // The reader steps over the offending character, even the end of the text.
                            if (input[0] == 0)
                                cutCharacterReference = true;

                            break;
                        }

                        // Example: '&#x41;' builds 0x4, then 0x41, which is 65, and stops at the
                        // ';', which is then stepped over.
                        characterCode = (characterCode << 4) | digit;
                        ++input;
                    }

                    if (! cutCharacterReference)
                        ++input;
                }
                else if (input[0] >= '0' && input[0] <= '9')
                {
                    int numChars = 0;

                    for (;;)
                    {
                        const auto firstChar = input[0];

                        // When the text ends inside a decimal reference, the walk returns with no
                        // flag and input on the terminating zero.
                        if (firstChar == 0)
                            return "&";

                        // A thirteenth character ends the number whatever it is, and the step
                        // below passes over it. Example: '&#65;' gives 6, then 65.
                        if (firstChar == ';' || ++numChars > 12)
                            break;

                        // The reader takes any character here as a digit.
                        characterCode = characterCode * 10 + ((int) firstChar - '0');
                        ++input;
                    }

                    ++input;
                }

                // The reader puts the code into the text as it stands (a zero adds
                // nothing), so a surrogate or a code above U+10FFFF would make a
                // text that is not Unicode.
                const auto codePoint = (juce::uint32) characterCode;

                // A code of zero is let through. Every other code must be a scalar value, so
                // '&#xD800;' or '&#x110000;' is flagged.
                if (codePoint != 0 && ! StrictUtf8::isScalarValue (codePoint))
                    invalidCharacterReference = true;

                return "&";
            }

            // Any other name runs to the next ';' anywhere later in the text, even across tags,
            // and with none outOfData is left for the caller to act on.
            auto closingSemiColon = input.indexOf ((juce_wchar) ';');

            if (closingSemiColon < 0)
            {
                outOfData = true;
                return "&";
            }

            // The name excludes the '&' and the ';'. Example: '&nbsp;' returns 'nbsp'.
            juce::String name (input, (size_t) closingSemiColon);
            input += closingSemiColon + 1;
            return name;
        }

        juce::String::CharPointerType input;
        const int limit;
        const int distinctNameLimit;
        std::unordered_set<std::string_view> names;   // views into the text
        // Set at the end of the text, or inside an unclosed comment, instruction, CDATA section or
        // entity reference, and never cleared.
        bool outOfData = false;
    };
}

// Returns 0 when the walk meets no element, since nothing ever raises deepest.
int XmlDocumentScreen::measureNesting (const juce::String& text, int limit)
{
    ReaderWalk walk (text.getCharPointer(), limit);
    walk.walkDocument();
    return walk.deepest;
}

juce::String XmlDocumentScreen::findHazard (const juce::String& text, int maxNestingDepth)
{
    // The reader expands declared entities by recursion with no end and no bound,
    // and a catalogue has no use for them.
    if (text.containsIgnoreCase ("<!ENTITY"))
        return "The targets file declares XML entities, which are not supported";

    // Unlike in measureNesting, the number of distinct names is limited here.
    ReaderWalk walk (text.getCharPointer(), maxNestingDepth, maxDistinctNames);
    walk.walkDocument();

    // The flags are tested in a fixed order, and the first one set gives the only message.
    if (walk.tooManyNames)
        return "The targets file uses more than " + juce::String (maxDistinctNames) + " different element and attribute names";

    if (walk.tooDeep)
        return "The targets file nests elements more than " + juce::String (maxNestingDepth) + " levels deep";

    if (walk.cutCharacterReference)
        return "The targets file ends inside a character reference";

    if (walk.invalidCharacterReference)
        return "The targets file contains a character reference to an invalid character";

    if (walk.markupEntity)
        return "The targets file contains an invalid entity reference";

    if (walk.internalSubset)
        return "The targets file declares its own document type definitions, which are not supported";

    if (walk.unterminatedEntity)
        return "The targets file contains an '&' that starts no entity reference";

    if (walk.endlessLoop)
        return "The targets file has text right after a processing instruction, which cannot be read";

    // Empty means the walk met none of the hazards.
    return {};
}
