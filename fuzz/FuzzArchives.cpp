// The archive loaders: a backup-cycle reply from the pipe, and the stored
// configuration and run-time configuration files.
#include "ArkelioModel/Framework/CMemoryFile.h"
#include "ArkelioModel/UIProcess/BackupRecords.h"
#include "ArkelioModel/UIProcess/Configuration.h"
#include "ArkelioModel/UIProcess/RuntimeConfiguration.h"
#include "ArkelioModel/UIProcess/SerializeUtility.h"

#include <cstddef>
#include <cstdint>
#include <exception>

using namespace ArkelioNative;

namespace {

template <class T> void Load(const char* rootName, const std::uint8_t* data, std::size_t size)
{
    QuibFiles::CMemoryFile file(const_cast<char*>(reinterpret_cast<const char*>(data)), static_cast<long long>(size));
    try {
        SerializeUtility::DeSerializeXMLBuffer<T>(rootName, file);
    } catch (const std::exception&) {
    } catch (const SolvikException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the archive; the rest is its text.
    const std::uint8_t which = data[0] % 3;
    ++data;
    --size;
    if (which == 0) {
        Model::BackupCycle cycle;
        try {
            BackupCycleDeSerialize(reinterpret_cast<const char*>(data), static_cast<long long>(size), cycle);
        } catch (const std::exception&) {
        } catch (const SolvikException&) {
        }
    } else if (which == 1) {
        Load<Configuration>("Configuration", data, size);
    } else {
        Load<RuntimeConfiguration>("RuntimeConfiguration", data, size);
    }
    return 0;
}
