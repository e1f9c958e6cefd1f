#pragma once

// Included by the sources that define a class's serialize(): instantiates it
// for the two archives the library uses (Boost XML input and output).
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>

#define ARKELIO_INSTANTIATE_SERIALIZE(Class)                                                        \
    template void Class::serialize<boost::archive::xml_oarchive>(boost::archive::xml_oarchive&,     \
                                                                 unsigned int);                     \
    template void Class::serialize<boost::archive::xml_iarchive>(boost::archive::xml_iarchive&,     \
                                                                 unsigned int);
