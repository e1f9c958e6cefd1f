/*
 * Computes a file's fingerprint as a 40-character SHA-1 text. GetArkID checks and opens the file,
 * GetArkIDFromFile picks between hashing the whole range and hashing the tail with the size, and
 * both ways end in HashFromBuffer.
 */
#include "ArkelioModel/UIProcess/ArkID.h"

#include "ArkelioModel/Framework/CFile.h"
#include "ArkelioModel/Framework/FileNames.h"
#include "ArkelioModel/Framework/SHA1.h"
#include "ArkelioModel/Framework/SolvikException.h"
#include "ArkelioModel/Utility/FileSystemUtils.h"

#include <cstdio>
#include <vector>

namespace ArkelioNative::Model {

ArkID::ArkID(const std::string& path) : path(path) {}

std::string ArkID::GetArkID() const
{
    if (!Solvik::FileNames::CheckFileExists(path))
        throw Solvik::FileNotFoundException(path);
    Utility::FileInformation info;
    if (!Utility::FileSystemUtils::GetFileInformation(path, info))
        throw Solvik::IOException("Cannot read the size of " + path);
    QuibFiles::CFile file;
    try {
        file.Open(path, QuibFiles::GENERIC_READ, 0);
    } catch (const SolvikException& e) {
        // Turns whatever the open reports into an IOException, keeping its text, so callers see
        // one type for a file they cannot open.
        throw Solvik::IOException(e.GetText());
    }
    return GetArkIDFromFile(file, info.size, startPosition, length);
}

std::string ArkID::GetArkIDFromFile(QuibFiles::CFileBase& file, long long fileSize, long long start, long long length)
{
    if (file.Seek(start, 0) != start)
        throw Solvik::IOException("Cannot position the file");
    // A length of -1 means up to the end: size 100 and start 0 give 100 bytes.
    const long long count = length == -1 ? fileSize - start : length;
    if (count >= FastThreshold)
        return GetArkIDFast(file, fileSize);
    if (count < 0)
        throw Solvik::IOException("Negative length");
    std::vector<unsigned char> data(static_cast<size_t>(count));
    // A count of zero skips the read and gives the hash of no bytes. Anything short of the full
    // count is an error, never a hash of part of the data.
    if (count > 0 && file.Read(data.data(), count) != count)
        throw Solvik::IOException("Short read");
    return HashFromBuffer(data.data(), data.size());
}

std::string ArkID::GetArkIDFast(QuibFiles::CFileBase& file, long long fileSize)
{
    // For a file of 2,500,000 bytes this is 500,000. It is negative when the file is smaller than
    // the threshold, which is refused below.
    const long long start = fileSize - FastThreshold;
    std::vector<unsigned char> data(static_cast<size_t>(FastThreshold) + 30);
    if (start < 0 || file.Seek(start, 0) != start || file.Read(data.data(), FastThreshold) != FastThreshold)
        throw Solvik::ArkelioFileAccessWhileReadingException("The file changed while being read");
    // Thirty digits, padded with zeros on the left, and a terminator that is not hashed. The fixed
    // width keeps the hashed buffer at 2,000,030 bytes for every size, and changing it would
    // change the fingerprints.
    char size[31];
    std::snprintf(size, sizeof size, "%030lld", fileSize);
    std::copy(size, size + 30, data.begin() + FastThreshold);
    return HashFromBuffer(data.data(), data.size());
}

std::string ArkID::HashFromBuffer(const unsigned char* bytes, std::size_t count)
{
    SHA1Wrapper sha;
    sha.Update(bytes, count);
    sha.Final();
    char text[41];
    sha.ReportHash(text, sizeof text, 0);
    return std::string(text, 40);
}

} // namespace ArkelioNative::Model
