#pragma once

#include <exception>
#include <string>

/** The update catalogue could not be read. The text is shown to the user as it stands. */
class XmlParseException : public std::exception
{
public:
    /** Keeps its own copy of the UTF-8 text, so a caught copy stays readable. */
    explicit XmlParseException (std::string text)  : message (std::move (text)) {}
    ~XmlParseException() override = default;

    const char* what() const noexcept override    { return message.c_str(); }

private:
    std::string message;
};
