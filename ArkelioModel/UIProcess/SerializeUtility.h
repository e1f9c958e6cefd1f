#pragma once

// Generic save and load of the library's archived classes: Boost XML archives
// with default flags, the object reached through a pointer under a root name.
// Include only from sources (it pulls in the Boost archives).

#include "ArkelioModel/Framework/CFileBase.h"
#include "ArkelioModel/Framework/CMemoryFile.h"
#include "ArkelioModel/Framework/SolvikException.h"

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/version.hpp>

#include <memory>
#include <sstream>
#include <string>
#include <sys/types.h>

namespace ArkelioNative::SerializeUtility {

// The file operations of a save, replaceable by tests to make a write or the
// rename fail. Null members (or SetFileOperationsForTesting(nullptr)) restore
// the POSIX calls.
struct FileOperations
{
    ssize_t (*write)(int fd, const void* data, size_t count) = nullptr;
    int (*rename)(const char* from, const char* to) = nullptr;
};
void SetFileOperationsForTesting(const FileOperations* operations);

// Writes `text` followed by one NUL byte to a new temporary file (mkstemp, mode
// 0600) in the folder of `fileName`, flushes it to disk and renames it over
// `fileName`. Any failure removes the temporary file, leaves `fileName` as it
// was and throws SolvikException "Error saving configuration".
void WriteFileReplacing(const std::string& fileName, const std::string& text);

// Reads what is left of the file, up to a NUL byte (a trailing NUL ends the text).
std::string ReadText(QuibFiles::CFileBase& file);

// Boost 1.74 believes the root element's class id and tracking level, and
// reads past the expected name when it compares end tags, so a damaged file or
// a hostile pipe reply could crash the host inside the loader. Every text is
// checked here first: the prolog and the root element must be exactly what
// the library's writer produces (a class version up to `classVersion`), and
// no element count may exceed what the text could hold. Throws
// boost::archive::archive_exception otherwise.
void CheckArchiveText(const std::string& text, const char* rootName, unsigned int classVersion);

// The whole XML text of `object` (header included).
template <class T>
std::string ToXML(const T& object, const char* rootName)
{
    std::ostringstream stream;
    {
        boost::archive::xml_oarchive archive(stream);
        T* pointer = const_cast<T*>(&object);
        archive << boost::serialization::make_nvp(rootName, pointer);
    }
    return stream.str();
}

// Writes the object's XML text to a file object with one Write, without a NUL.
template <class T>
void SerializeXML(QuibFiles::CFileBase& file, const T& object, const char* rootName)
{
    const std::string text = ToXML(object, rootName);
    file.Write(text.data(), static_cast<long long>(text.size()));
}

// Parses the XML text left in `file` into a new object. Boost's archive
// exceptions (and std::exception from the parse) reach the caller; the text's
// final closing tag is not required.
template <class T>
std::unique_ptr<T> DeSerializeXMLBuffer(const char* rootName, QuibFiles::CFileBase& file)
{
    const std::string text = ReadText(file);
    CheckArchiveText(text, rootName, boost::serialization::version<T>::value);
    std::istringstream stream(text);
    // End tags are not compared by name: Boost's comparison overreads.
    boost::archive::xml_iarchive archive(stream, boost::archive::no_xml_tag_checking);
    T* loaded = nullptr;
    T::Pending() = nullptr;
    try {
        archive >> boost::serialization::make_nvp(rootName, loaded);
    } catch (...) {
        // The object allocated before the failure (see LoadTracked).
        if (void* pending = T::Pending()) {
            T::Pending() = nullptr;
            delete static_cast<T*>(pending);
        }
        throw;
    }
    T::Pending() = nullptr;
    std::unique_ptr<T> result(loaded);
    // The archive's destructor reads the final closing tag unless the stream
    // has failed; mark it failed so that a missing tag is accepted.
    stream.setstate(std::ios::failbit);
    return result;
}

// Saves `object` to object.GetFilename() (WriteFileReplacing).
template <class T>
void Serialize(const T& object, const char* rootName)
{
    std::string text;
    try {
        text = ToXML(object, rootName);
    } catch (const std::exception&) {
        throw SolvikException("Error saving configuration");
    }
    WriteFileReplacing(object.GetFilename(), text);
}

// The file object of `fileName` opened for reading; throws FileNotFoundException
// when the file does not exist, SolvikException "Error opening file: ..." when
// it vanished since.
std::unique_ptr<QuibFiles::CFileBase> OpenForLoading(const std::string& fileName);

// Loads `target` from `fileName` (object.GetFilename() when empty). Failures
// leave the target unchanged.
template <class T>
void DeSerialize(T& target, const char* rootName, const std::string& fileName)
{
    std::unique_ptr<QuibFiles::CFileBase> file = OpenForLoading(fileName.empty() ? target.GetFilename() : fileName);
    std::unique_ptr<T> loaded;
    try {
        loaded = DeSerializeXMLBuffer<T>(rootName, *file);
    } catch (const std::exception&) {
        throw SolvikException("Error loading configuration");
    }
    target = *loaded;
}

} // namespace ArkelioNative::SerializeUtility
