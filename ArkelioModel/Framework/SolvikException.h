/*
 * Declares exception types that carry a readable text. SolvikException keeps it in a stream, so a
 * thrower can add to it through Stream() and a catcher reads it with GetText(). A macro produces
 * subclasses that differ only in type, which lets a handler choose by its catch clause.
 * NotImplementedException stands outside this hierarchy, so a handler for SolvikException does not
 * catch it.
 */
#pragma once

#include "ArkelioFacade/ArkelioExport.h"

#include <sstream>
#include <string>

// A failure inside the facade library, carrying a text. The subclasses add no
// fields, except Solvik::WebException.
class ARKELIO_API SolvikException
{
public:
    SolvikException();
    // A null text is accepted and leaves the message empty.
    explicit SolvikException(const char* text);
    explicit SolvikException(const std::string& text);
    // Written out because the stream member has no copy constructor; the implicit copies of the
    // subclasses rely on this one.
    SolvikException(const SolvikException& other);
    SolvikException& operator=(const SolvikException& other);
    // Not virtual, so a subclass object must not be deleted through a SolvikException pointer.
    // Catch by reference, since a copy to the base type would lose the kind of a WebException.
    ~SolvikException();

    // The text written into the exception's stream.
    std::string GetText() const { return message.str(); }
    // Further output lands behind the text given at construction, as that was written with << too.
    std::ostringstream& Stream() { return message; }

private:
    std::ostringstream message;
};

// Constructors are not inherited by themselves, so each subclass gets its own two text forms. The
// macro is undefined at the end to keep it out of including files.
#define SOLVIK_DECLARE_EXCEPTION(Name)                                                                                 \
    class ARKELIO_API Name : public SolvikException                                                                    \
    {                                                                                                                  \
    public:                                                                                                            \
        Name() = default;                                                                                              \
        explicit Name(const char* text)                                                                                \
            : SolvikException(text)                                                                                    \
        { }                                                                                                            \
        explicit Name(const std::string& text)                                                                         \
            : SolvikException(text)                                                                                    \
        { }                                                                                                            \
    };

namespace Solvik {
SOLVIK_DECLARE_EXCEPTION(FileNotFoundException)
SOLVIK_DECLARE_EXCEPTION(UnauthorizedAccessException)
SOLVIK_DECLARE_EXCEPTION(IOException)
SOLVIK_DECLARE_EXCEPTION(ArkelioFileAccessWhileReadingException)

// A failed web transfer. Kind 2: a general transfer failure; 3: a connection
// or certificate problem (the poster warns about kinds 3 and 4).
class ARKELIO_API WebException : public SolvikException
{
public:
    WebException() = default;
    explicit WebException(const char* text)
        : SolvikException(text)
    { }
    explicit WebException(const std::string& text)
        : SolvikException(text)
    { }
    WebException(const std::string& text, int kind)
        : SolvikException(text)
        , kind(kind)
    { }

    int GetKind() const { return kind; }
    const std::string& GetExtraText() const { return extraText; }

private:
    // Stays at the general transfer failure unless the two-argument constructor sets it.
    int kind = 2;
    std::string extraText;
};

// An operation that this platform does not provide; not a SolvikException.
class ARKELIO_API NotImplementedException
{
public:
    NotImplementedException() = default;
    // Null becomes an empty text, because building a std::string from a null pointer is undefined.
    explicit NotImplementedException(const char* text)
        : text(text ? text : "")
    { }
    const std::string& GetText() const { return text; }

private:
    std::string text;
};
} // namespace Solvik

namespace ArkelioNative {
SOLVIK_DECLARE_EXCEPTION(PipeExceptionNoProcessConnected)
} // namespace ArkelioNative

#undef SOLVIK_DECLARE_EXCEPTION
