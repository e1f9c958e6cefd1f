/*
 * Defines the archive layout of RuntimeConfiguration and passes whole-object saving and loading to
 * SerializeUtility. One serialize template serves both directions, so the order and names of its
 * fields are the file format.
 */
#include "ArkelioModel/UIProcess/RuntimeConfiguration.h"

#include "ArkelioModel/Framework/Path.h"
#include "ArkelioModel/UIProcess/ArchiveInstantiation.h"
#include "ArkelioModel/UIProcess/SerializeUtility.h"
#include "ArkelioModel/Utility/Environment.h"

#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

namespace ArkelioNative {

template <class Archive>
void RuntimeConfiguration::serialize(Archive& ar, unsigned int version)
{
    ar& boost::serialization::make_nvp("FoldersToBackup", FoldersToBackup)
        & boost::serialization::make_nvp("UserName", UserName);
    // Version 1 files end after UserName; loading one leaves StatusRunning at the value the object
    // already has, 0 in a new object.
    if (version >= 2)
        ar& boost::serialization::make_nvp("StatusRunning", StatusRunning);
}

ARKELIO_INSTANTIATE_SERIALIZE(RuntimeConfiguration)

std::string RuntimeConfiguration::GetFilename() const
{
    return Utility::Environment::GetUserDataFolder() + Solvik::Path::DirectorySeparator() + "runtimeConf.rvcfg";
}

void RuntimeConfiguration::Serialize() const
{
    SerializeUtility::Serialize(*this, "RuntimeConfiguration");
}

void RuntimeConfiguration::DeSerialize()
{
    SerializeUtility::DeSerialize(*this, "RuntimeConfiguration", std::string());
}

} // namespace ArkelioNative
