/*
 * Declares a small persistent record whose fields all pass through one serialize template, for
 * saving as well as loading.
 */
#pragma once

#include "ArkelioFacade/ArkelioExport.h"
#include "ArkelioModel/UIProcess/LoadTracked.h"

#include <boost/serialization/version.hpp>

#include <string>
#include <vector>

namespace ArkelioNative {

// State that survives a restart: "runtimeConf.rvcfg" (class version 2).
class ARKELIO_API RuntimeConfiguration : public LoadTracked<RuntimeConfiguration>
{
public:
    std::string GetFilename() const;
    void Serialize() const;
    void DeSerialize();

    std::vector<std::string> FoldersToBackup;
    std::string UserName;
    int StatusRunning = 0;

    template <class Archive>
    void serialize(Archive& archive, unsigned int version);
};

} // namespace ArkelioNative

// This number is written on saving; a new field needs a higher one and its own version test in
// serialize.
BOOST_CLASS_VERSION(ArkelioNative::RuntimeConfiguration, 2)
