/*
 * Builds and copies exceptions whose text lives in a string stream. Streams cannot be copied, so
 * copying and assignment carry over the text instead.
 */
#include "ArkelioModel/Framework/SolvikException.h"

SolvikException::SolvikException() = default;

SolvikException::SolvikException(const char* text)
{
    if (text)
        message << text;
}

SolvikException::SolvikException(const std::string& text)
{
    message << text;
}

SolvikException::SolvikException(const SolvikException& other)
{
    message << other.message.str();
}

SolvikException& SolvikException::operator=(const SolvikException& other)
{
    if (this != &other) {
        message.str(std::string());
        // str() leaves the error flags alone, and a failed stream would ignore the new text.
        message.clear();
        message << other.message.str();
    }
    return *this;
}

SolvikException::~SolvikException() = default;
