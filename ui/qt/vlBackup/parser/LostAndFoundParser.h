#pragma once

#include <QSharedPointer>
#include <QString>

namespace vl::model {
class LostAndFoundModel;
}

namespace vl::parser {

// Reads the sync engine's lost-and-found answer into the owner details.
class LostAndFoundParser
{
public:
    LostAndFoundParser() = default;
    virtual ~LostAndFoundParser() = default;

    // Fields the answer does not carry keep their values.
    static void load(const QString& xml, QSharedPointer<vl::model::LostAndFoundModel> model);
};

} // namespace vl::parser
