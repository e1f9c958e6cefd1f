/*
 * Gives a test a private user data folder and simple whole-file reads and writes. The folder
 * object replaces a process-wide library setting while it lives and puts the old value back at its
 * end, so nested objects must end in reverse order.
 */
#pragma once

#include "ArkelioModel/Utility/Environment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A temporary folder, removed with its contents at the end of the test; also
// the library's user data folder while it lives.
class TempUserDataFolder
{
public:
    TempUserDataFolder()
    {
        // mkdtemp fills in the X characters within this string.
        std::string pattern = (std::filesystem::temp_directory_path() / "arkelio-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? pattern : std::string();
        previous = ArkelioNative::Utility::customUserDataFolder;
        ArkelioNative::Utility::customUserDataFolder = path;
    }
    ~TempUserDataFolder()
    {
        ArkelioNative::Utility::customUserDataFolder = previous;
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }

    std::string path;

private:
    std::string previous;
};

inline std::string ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::string& text)
{
    // Replaces earlier content; the stream closes on return, so the text can be read back at once.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
